// The browser program: its start-up, the main key loop that dispatches every key of the list,
// and its shutdown. Its state is in browser_state.h.
#pragma once

#include <string>

#include "browser/browser_state.h"

// What --help says.
std::string pelikonsti_help();
// The whole run of the browser, from start-up to the closing screen; ends the program.
void run_pelikonsti();
