// The real terminal as a console backend.
#pragma once

#include "console/console.h"

// The backend on standard input and output, or null when they are not a terminal (or TERM is
// dumb); `program` names the program in the one-line message written to standard error then.
// With `meta_characters_as_alt`, xterm's meta characters for the letters the browser reads as
// Alt keys are those Alt keys (see KeyDecoder).
ConsoleBackend* open_terminal_backend(const char* program, bool meta_characters_as_alt);
