// The command line of both programs: --help, --version, and nothing else.
#pragma once

#include <string>

// Acts on the command line of `program`: --help writes `help` to standard output and --version
// the name and version, each with exit code 0; any other argument is named in one line on
// standard error, followed by the usage, with exit code 2. Returns the exit code, or -1 when
// there are no arguments and the program is to start.
int handle_command_line(int argc, const char* const argv[], const char* program,
                        const std::string& help);
