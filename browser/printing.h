// Printing a tip: the whole file or a range of its lines, after the timed printer prompt and a
// confirmation, as code page 437 lines with CR LF to the printer channel.
#pragma once

// "T" in the viewer: the whole tip file.
void print_whole_tip();
// Alt-T in the viewer: a range of lines asked for first.
void print_tip_range();
// The blinking prompt to switch the printer on, 12 seconds.
void show_printer_prompt();
