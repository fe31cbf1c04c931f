// The tip viewer: finding the selected game's tip file through the tip list, loading it into
// TipLines, drawing its pages with the information lines highlighted, the key loop that
// dispatches every key of the viewer, and the way back to the list. Its state is in
// browser_state.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "browser/browser_state.h"
#include "browser/tip_layout.h"

// Column 1 of a row that continues a long line: », of the PC's set.
constexpr char continuation_mark = '\xAF';
// The window's rows from which the viewer takes the tall mode: below them its text has the 24
// rows of 80x25, from them every row of the tall mode below the menu line.
constexpr int viewer_tall_mode_from = 43;

// Opens the selected game's tip, runs the viewer until Enter, and redraws the list.
void view_tip();
// Opens the selected game's tip on the first line that holds `text`, marked as "/" marks it and
// with "n" and "N" going on from there, and runs the viewer until Enter; the caller redraws its
// own screen. Opens nothing when the catalogue has changed and the game is gone from it.
void view_tip_on_text(const std::string& text);
// True when line `index` is one of the information lines.
bool is_header_line(int index);
// The viewer's menu line on row 1, without the line counter.
void draw_viewer_menu();
// The product screen of the "|" key.
void show_product_screen();
// A row of the tip: a line, and which of the rows that it wraps onto, counted from 0.
struct TipRowPosition {
    int line = 0;
    int row = 0;
    bool operator==(const TipRowPosition&) const = default;
};

// Redraws the line counter and rows 2 to 25 from the row shown on row 2 now.
void draw_page();
// Redraws the line counter and rows 2 to 25 from the row `top`.
void draw_page_from(TipRowPosition top);
// The rows of line `index` as the viewer shows them, at least one.
void lay_out_viewer_line(int index, std::vector<TipRow>& rows);
// Moves `at` to the row after it, where `rows` is the layout of its line: the layout of the next
// line where `at` moves to it.
void step_to_next_row(TipRowPosition& at, std::vector<TipRow>& rows);
// Writes the cells of row `r` from the cursor in the current colours, or those from cell
// `from` to cell `to` (both included) where given: each character as wide as the layout made it.
void write_tip_row(const TipRow& r, int from = 0, int to = -1);
// Draws row `at` of the tip at column 2 of screen row `row` in its line's colour, filled with
// blanks to column 79; a row that continues a line has the continuation mark in column 1.
void draw_tip_row(TipRowPosition at, int row);
// Writes `count` blanks from column x of row 1 in the counter's colours, never past column 80.
void write_counter_blanks(int x, int count);
// Writes the line counter, `first` "/" tip_line_count and `trailing_blanks` blanks, on row 1.
void write_line_counter(int first, int trailing_blanks);
void scroll_line_up();
void scroll_line_down();
void page_up();
// The next page, when a line of the file lies below it.
void page_down();
// The last page, when a line of the file lies below this one.
void page_to_end();
// The viewer's key help screen.
void show_viewer_key_help();
// The viewer's whole screen anew on the same top line: the text rows, their edges, the menu
// line and the counter.
void redraw_viewer_screen();
// Takes the tall mode in a window of 43 rows or more, else 80x25, and sets the page's lines to
// the text rows; true when the mode or its rows changed (the screen is then blank).
bool choose_viewer_mode();
// "/": asks for a text on the menu line and shows the next line after the top line that holds it
// as the top line, going round to the first line.
void search_tip();
// Makes `text` the last text searched for and shows the first line that holds it as the top
// line, as "/" shows a match.
void show_first_match(const std::string& text);
// "n" (forward) and "N" (backward): the last text again, from the top line.
void repeat_tip_search(bool forward);
// Before each key of the viewer: a search's notice gives way to the menu again and, when the key
// is an extended one, which moves or redraws the page, the marked match to its line's colours.
void forget_search_marks(int key);
