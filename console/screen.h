// The PC text screen as plain data: 80 columns by 25, 43 or 50 rows of cells, each a Unicode
// character with a PC attribute and the columns it takes, plus the cursor and the current
// colours. The console operations that draw (clear, position, colours, code page 437 text with
// its control codes, single characters, single cells, inserting and deleting rows) act on a
// Screen and know nothing of terminals; the renderer turns two Screens into terminal output.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

constexpr int screen_columns = 80;
constexpr int max_screen_rows = 50;

// What a character that cannot be shown where it stands is shown as: a wide character that
// would not fit before the right edge.
constexpr char32_t replacement_char = U'\uFFFD';

// One character cell. `ch` is a Unicode character; the code page 437 text of the console's
// operations is stored as the characters of its glyphs. `width` is 1 for an ordinary cell, 2 for
// the left half of a character that the terminal draws two columns wide and 0 for its right half,
// whose `ch` is 0 and whose colours are the left half's. The attribute is laid out as on the PC:
// bits 0-3 the foreground colour, bits 4-6 the background colour, bit 7 blinking.
struct Cell {
    char32_t ch = U' ';
    uint8_t attr = 0x07;
    uint8_t width = 1;
    uint16_t unused = 0;  // always 0, so that cells compare as bytes
    bool operator==(const Cell&) const = default;
};
static_assert(std::has_unique_object_representations_v<Cell>, "cells compare as bytes");

constexpr int cell_foreground(uint8_t attr) {
    return attr & 0x0F;
}
constexpr int cell_background(uint8_t attr) {
    return (attr >> 4) & 0x07;
}
constexpr bool cell_blinks(uint8_t attr) {
    return (attr & 0x80) != 0;
}
constexpr uint8_t make_attr(int fg, int bg, bool blink = false) {
    return static_cast<uint8_t>((fg & 0x0F) | ((bg & 0x07) << 4) | (blink ? 0x80 : 0));
}

struct Screen {
    int rows = 25;
    // Row y, column x is cells[y - 1][x - 1]. The rows past the last one in use are kept unseen:
    // a resize to more rows shows them again.
    Cell cells[max_screen_rows][screen_columns];
    int cursor_x = 1;     // 1-based column
    int cursor_y = 1;     // 1-based row
    uint8_t attr = 0x07;  // colours of the following output
    int bells = 0;        // beeps sounded so far; the renderer rings the new ones
    // Any key ends the notice that stands for this screen in a window too small for it (the
    // key is the program's to read), and the notice says so.
    bool notice_ends_on_key = false;
    // The state and the cells of the rows in use; the rows kept unseen are shown only after a
    // resize, which draws the whole terminal anew.
    bool operator==(const Screen& o) const;
};

// The cell at 1-based column x, row y.
inline Cell& cell_at(Screen& s, int x, int y) {
    return s.cells[y - 1][x - 1];
}
inline const Cell& cell_at(const Screen& s, int x, int y) {
    return s.cells[y - 1][x - 1];
}

// A mode switch: the given number of rows, all blank in black, cursor home, colours reset, and
// a notice for it that takes no key.
void reset_screen(Screen& s, int rows, uint8_t attr);
// The same mode with another number of rows, as the tall mode is chosen again when the terminal
// is resized: the cells stay, rows past the new last one are kept unseen, the cursor stays on
// the screen.
void resize_screen(Screen& s, int rows);
// Every cell blank in the current colours; cursor to 1,1.
void screen_clear(Screen& s);
// Cursor to column x, row y; a position off the screen is ignored.
void screen_goto(Screen& s, int x, int y);
// Foreground for following output; above 15 gives its low four bits, blinking.
void screen_set_text_color(Screen& s, int color);
// Background for following output.
void screen_set_text_background(Screen& s, int color);
// Code page 437 text at the cursor with the PC's control codes 7, 8, 10 and 13, wrapping and
// scrolling. With `controls` false every code shows its glyph.
void screen_write(Screen& s, std::string_view text, bool controls = true);
// One character, already measured as `width` columns (1 or 2), at the cursor in the current
// colours; the cursor moves by its width, wrapping and scrolling as screen_write does. A wide
// character that would not fit before the right edge is written as replacement_char, one cell.
void screen_write_char(Screen& s, char32_t ch, int width);
// A code page 437 character into one cell, keeping its colours; no cursor move, no scroll.
void screen_put_cell(Screen& s, int x, int y, uint8_t ch);
// A blank row at the cursor row; the rows below move down, the last one is dropped.
void screen_insert_line(Screen& s);
// The cursor row removed; the rows below move up, a blank row at the bottom.
void screen_delete_line(Screen& s);
