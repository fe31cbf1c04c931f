// The browser's state: the records that its screens share for the whole run (the program's
// own, the list's and the viewer's), in a header of their own so that no screen has to include
// another to reach them. The browser's start_dir is the catalogue's program directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/catalogue_path.h"
#include "catalogue/catalogue_snapshot.h"
#include "catalogue/text_file.h"

struct BrowserState {
    int16_t last_game_index = -1;  // lines of the game list minus one
    std::string end_word;          // "LOPPU" once the user has confirmed quitting
    TextEncoding cfg_encoding = TextEncoding::cp437;  // CFG is written back as it was read
};
extern BrowserState Browser;

struct ListState {
    int16_t selected_index = 0;
    char last_jump_key = '0';  // the key of the last successful first-character jump
    int clock_minute = -1;     // the minute and second that the clock last drew
    int clock_second = -1;
    std::string search_text;           // the last text searched for, which an empty entry repeats
    bool search_notice_shown = false;  // a search's notice stands on the hint bar
    // The first 786 names of the game list, which TipLines holds while the list is shown, and
    // the catalogue as it was when they were read (see game_lists.h).
    std::vector<std::string> names;
    CatalogueStamp catalogue_stamp;
};
extern ListState List;

struct ViewerState {
    std::string tip_full_path;   // start_dir, a backslash and the tip path
    int16_t tip_line_count = 0;  // lines of the tip file (at most 32 767)
    int16_t header_line_numbers[7] = {32003, 32001, 32004, 32001, 32005, 32006, 32007};
    int16_t top_line = 0;  // the line shown on row 2
    int top_row = 0;       // which row of it, where a long line wraps onto several
    int page_lines = 24;   // tip lines on a page: the text rows, row 2 to the last
    bool sball_viewed = false;
    int viewer_key = 0;                // the last key character read by the key loop
    int viewer_ext_code = 0;           // 256 + the scan code of this turn's extended key
    std::string search_text;           // the last text searched for, which "n" and "N" repeat
    bool search_match_marked = false;  // the match stands in the information colour
    int search_mark_rows = 0;          // on rows 2 to 1 + this
    bool search_notice_shown = false;  // a search's notice stands on the menu line
};
extern ViewerState Viewer;

// Every record of the browser as it is when the program starts (Settings, TipSearch, TipLines and
// PrinterChannel too): a run in the same process starts from nothing that an earlier one left.
void reset_browser_state();

// The catalogue's directory: the program directory, which the browser records at start.
inline const std::string& start_dir() {
    return Catalogue.program_dir;
}
