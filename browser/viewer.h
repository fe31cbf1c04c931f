// The tip viewer: finding the selected game's tip file through the tip list, loading it into
// TipLines, drawing its pages with the information lines highlighted, the key loop, and the
// way back to the list.
#pragma once

#include <cstdint>
#include <string>

struct ViewerState {
    std::string tip_full_path;   // start_dir, a backslash and the tip path
    int16_t tip_line_count = 0;  // lines of the tip file (at most 32 767)
    int16_t header_line_numbers[7] = {32003, 32001, 32004, 32001, 32005, 32006, 32007};
    int16_t top_line = 0;  // the line shown on row 2
    bool sball_viewed = false;
    int viewer_key = 0;                // the last key character read by the key loop
    int viewer_ext_code = 0;           // 256 + the scan code of this turn's extended key
    std::string search_text;           // the last text searched for, which "n" and "N" repeat
    bool search_match_marked = false;  // the match on row 2 stands in the information colour
    bool search_notice_shown = false;  // a search's notice stands on the menu line
};
extern ViewerState Viewer;

// Opens the selected game's tip, runs the viewer until Enter, and redraws the list.
void view_tip();
// True when line `index` is one of the information lines.
bool is_header_line(int index);
// The viewer's menu line on row 1, without the line counter.
void draw_viewer_menu();
// The product screen of the "|" key.
void show_product_screen();
// Reads the scan code of an extended key in the viewer and acts on it.
void viewer_extended_key();
// Redraws the line counter and rows 2 to 25 from top line `top` (0 if below 0).
void draw_page(int16_t top);
// Draws tip line `index` at column 2 of `row` in its colour, filled with blanks to column 79.
void draw_tip_line(int index, int row);
// Writes `count` blanks from column x of row 1 in the counter's colours, never past column 80.
void write_counter_blanks(int x, int count);
// Writes the line counter, `first` "/" tip_line_count and `trailing_blanks` blanks, on row 1.
void write_line_counter(int first, int trailing_blanks);
void scroll_line_up();
void scroll_line_down();
void page_up();
// The viewer's key help screen.
void show_viewer_key_help();
// "/": asks for a text on the menu line and shows the next line after the top line that holds it
// as the top line, going round to the first line.
void search_tip();
// "n" (forward) and "N" (backward): the last text again, from the top line.
void repeat_tip_search(bool forward);
// Before each key of the viewer: a search's notice gives way to the menu again and, when the key
// is an extended one, which moves or redraws the page, the marked match to its line's colours.
void forget_search_marks(int key);
