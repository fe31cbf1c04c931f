// konstiko's commands, run without a terminal: adding, removing, editing, renaming, listing and
// checking games, and bringing a removed game back, each through the same lock, journal and
// update as the interactive run. Each says what failed on standard error, in Finnish, and ends
// with one of the exit codes below (or, after a failed file operation, the run-time error
// number, as the interactive run does).
#pragma once

#include <string>

constexpr int command_refused = 1;  // nothing was changed (check: the catalogue has problems)
constexpr int command_usage = 2;    // the command line was wrong
constexpr int command_busy = 75;    // another konstiko holds the catalogue

// Runs the command that argv[1] names, with the arguments after it, and returns its exit code;
// -1 when argv[1] names no command.
int run_konstiko_command(int argc, const char* const argv[]);
// The lines of konstiko's --help that list the commands.
std::string commands_help();
