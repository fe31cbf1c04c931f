// The browser program: its shared state, its start-up, main key loop and shutdown.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/text_file.h"

struct BrowserState {
    std::string start_dir;         // the catalogue's directory (see catalogue_location.h)
    int16_t last_game_index = -1;  // lines of the game list minus one
    std::string end_word;          // "LOPPU" once the user has confirmed quitting
    TextEncoding cfg_encoding = TextEncoding::cp437;  // CFG is written back as it was read
};
extern BrowserState Browser;

// What --help says.
std::string pelikonsti_help();
// The whole run of the browser, from start-up to the closing screen; ends the program.
void run_pelikonsti();
// Counts the lines of the game list into last_game_index.
void count_games();
