// The printer channel: where print jobs go, set up once from the environment before the
// browser starts, and the sending of one whole job.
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
// Closes the device or file of the channel and sets it back to the spooler, as at start.
void close_printer_channel();
// Sends one whole job to the printer channel; a job that fails ends the program with the
// run-time error report at `location`.
void send_printer_job(std::string_view job, const char* location);
