// How the programs end, and the run-time error model they share. A program ends by throwing
// ProgramExit, which the program runner catches after the console has been given back, so a
// test can run a program in-process and see its exit code and report. A file operation that
// fails holds its error number; while one is held, file reads give nothing and console writes
// are skipped, until a checking operation ends the program with "Runtime error N at LOCATION."
// A second line, the failure's detail, says in the user's terms what failed and why; it
// belongs to the first failure, which is the cause of whatever is reported after it. The held
// error, the report and its detail are kept in failure.cpp and reached only through the
// functions below.
#pragma once

#include <string>
#include <string_view>

// Thrown to end the running program with `code` as its exit code.
struct ProgramExit {
    int code;
};

// Error numbers of the run-time error report.
enum : int {
    error_file_not_found = 2,
    error_path_not_found = 3,
    error_too_many_open_files = 4,
    error_access_denied = 5,
    error_disk_read = 100,
    error_disk_write = 101,
    error_file_not_open = 103,
    error_invalid_number = 106,
};

// The error of a failed file operation not yet reported; 0 when none is held.
int held_error();
// Records a failed file operation unless an error is already held.
void hold_error(int code);
// As hold_error, with the failure's detail when it is the first failure.
void hold_error(int code, std::string detail);
// Holds `code` in place of any error held.
void replace_held_error(int code);
// Forgets the held error and its detail, where a failed operation is an answer and not the
// program's end (a file that a search of many could not read).
void forget_held_error();
// Forgets the held error and the report, as a program run starts.
void clear_failure();
// The text for standard error once the terminal is given back; empty when there is none.
const std::string& failure_report();
// The report's second line: what failed and the system's reason; empty when there is none.
const std::string& failure_detail();
// Lines for standard error at the end that report no failure (a catalogue made, settings not
// saved), each ended by a line feed; written before the report.
const std::string& exit_notes();
// Adds `line` to the exit notes.
void add_exit_note(std::string_view line);
// The system's own words for errno value `err`, in the user's language where it has them.
std::string system_reason(int err);
// A short text for a run-time error number, for a failure whose system reason is unknown.
std::string error_number_reason(int code);
// Makes the report tell of an internal error, `what`, that ended the program.
void report_internal_error(std::string_view what);
// Ends the program at once with the run-time error report for `code`; `detail` is the second
// line unless an earlier failure has given one.
[[noreturn]] void runtime_error(int code, const char* location, std::string detail = {});
// A checking operation: ends the program if a file operation failed before it.
void check_io(const char* location);
// Ends the program with `code`.
[[noreturn]] void end_program(int code);
