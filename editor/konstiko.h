// konstiko, the catalogue editor: its start and first question and the addition of a game
// (three prompts, the update, the closing question). The deletion is in delete_game.h, the
// questions and bands that both share in prompts.h; the run's state is in editor_state.h.
#pragma once

#include <string>

// What --help says.
std::string konstiko_help();
// The whole run of the editor; ends the program.
void run_konstiko();
// restore_start_mode, then exit code 0.
[[noreturn]] void leave_editor();
// Asks for the new game, adds it to the catalogue and asks whether to write its tips now.
[[noreturn]] void add_game();
