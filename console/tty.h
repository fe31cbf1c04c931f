// The real terminal as a console backend.
#pragma once

#include "console/console.h"

// The backend on standard input and output, or null when they are not a terminal (or TERM is
// dumb); `program` names the program in the one-line message written to standard error then.
ConsoleBackend* open_terminal_backend(const char* program);
