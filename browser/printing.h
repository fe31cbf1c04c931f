// Printing a tip: the whole file or a range of its lines, after the timed printer prompt and a
// confirmation, as code page 437 lines with CR LF to the printer channel.
#pragma once

#include <string>
#include <string_view>

// Where print jobs go: a device or file that each job is appended to, a command that takes each
// job on its standard input, or the system's print spooler.
struct PrinterChannelState {
    enum Kind { spooler, device, command } kind = spooler;
    std::string target;  // the path or the command line
    int fd = -1;         // the device or file, open from start to end
};
extern PrinterChannelState PrinterChannel;

// Sets up the printer channel from the environment, before the browser's start-up.
void open_printer_channel();
// Sends one whole job to the printer channel; a job that fails ends the program with the
// run-time error report at `location`.
void send_printer_job(std::string_view job, const char* location);
// "T" in the viewer: the whole tip file.
void print_whole_tip();
// Alt-T in the viewer: a range of lines asked for first.
void print_tip_range();
// The blinking prompt to switch the printer on, 12 seconds.
void show_printer_prompt();
