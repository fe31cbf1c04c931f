// The PC text screen as plain data: 80 columns by 25, 43 or 50 rows of cells, each a code page 437
// character with a PC attribute, plus the cursor and the current colours. The console operations
// that draw (clear, position, colours, text with its control codes, single cells, inserting and
// deleting rows) act on a Screen and know nothing of terminals; the renderer turns two Screens
// into terminal output. A Screen also records which rows its drawing moved since it was last
// shown, a hint that the renderer checks before it uses it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

constexpr int screen_columns = 80;
constexpr int max_screen_rows = 50;

// One character cell. The attribute is laid out as on the PC: bits 0-3 the foreground colour,
// bits 4-6 the background colour, bit 7 blinking.
struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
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

// The rows that drawing has moved since the screen was last shown, as a hint for the renderer,
// which checks it against the frame shown: rows top..bottom hold what rows top + by to
// bottom + by held then (a negative `by`: the rows moved down). `by` is 0 when nothing moved;
// `unknown` once more than one move was made, or the rows were cleared, before the next frame.
struct RowsMoved {
    int top = 0;
    int bottom = 0;
    int by = 0;
    bool unknown = false;
};

// Whether rows top..bottom and the rows `by` from them all lie on a screen of `rows` rows.
constexpr bool rows_move_fits(int top, int bottom, int by, int rows) {
    return top >= 1 && top <= bottom && bottom <= rows && top + by >= 1 && bottom + by <= rows;
}

// A fresh mark for a row whose cells change: no row of any screen has had it before.
uint64_t new_row_mark();

// Row y of a screen in its own order: 0 to max_screen_rows - 1.
constexpr std::array<uint8_t, max_screen_rows> rows_in_order() {
    std::array<uint8_t, max_screen_rows> slots{};
    for (int i = 0; i < max_screen_rows; ++i)
        slots[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return slots;
}

struct Screen {
    int rows = 25;
    // Row y's cells are cells[row_slots[y - 1]]: rows move by swapping their slots, so that a
    // row that moves is not copied.
    Cell cells[max_screen_rows][screen_columns];
    std::array<uint8_t, max_screen_rows> row_slots = rows_in_order();
    // A mark for each row, new whenever its cells change and carried along when the row moves:
    // two rows of any screens with the same mark hold the same cells. Not compared.
    uint64_t row_marks[max_screen_rows] = {};
    int cursor_x = 1;     // 1-based column
    int cursor_y = 1;     // 1-based row
    uint8_t attr = 0x07;  // colours of the following output
    int bells = 0;        // beeps sounded so far; the renderer rings the new ones
    RowsMoved moved;      // not compared: it tells how the cells came about, not what they are
    // Any key ends the notice that stands for this screen in a window too small for it (the
    // key is the program's to read), and the notice says so.
    bool notice_ends_on_key = false;
    // The cells of the rows in use compare row by row, where their marks differ: every wait
    // presents the screen, and most find it unchanged. The rows kept unseen past them are shown
    // only after a resize, which draws the whole terminal anew.
    bool operator==(const Screen& o) const {
        if (rows != o.rows || cursor_x != o.cursor_x || cursor_y != o.cursor_y || attr != o.attr ||
            bells != o.bells || notice_ends_on_key != o.notice_ends_on_key)
            return false;
        for (int row = 0; row < rows; ++row) {
            if (row_marks[row] != o.row_marks[row] &&
                std::memcmp(cells[row_slots[static_cast<size_t>(row)]],
                            o.cells[o.row_slots[static_cast<size_t>(row)]], sizeof cells[0]) != 0)
                return false;
        }
        return true;
    }
};

// The 80 cells of 1-based row y.
inline const Cell* screen_row_cells(const Screen& s, int y) {
    return s.cells[s.row_slots[static_cast<size_t>(y - 1)]];
}

// The cell at 1-based column x, row y; a cell that may be written gives its row a new mark.
inline Cell& cell_at(Screen& s, int x, int y) {
    s.row_marks[y - 1] = new_row_mark();
    return s.cells[s.row_slots[static_cast<size_t>(y - 1)]][x - 1];
}
inline const Cell& cell_at(const Screen& s, int x, int y) {
    return screen_row_cells(s, y)[x - 1];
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
// Text at the cursor with the PC's control codes 7, 8, 10 and 13, wrapping and scrolling. With
// `controls` false every code shows its glyph.
void screen_write(Screen& s, std::string_view text, bool controls = true);
// A character into one cell, keeping its colours; no cursor move, no scroll.
void screen_put_cell(Screen& s, int x, int y, uint8_t ch);
// A blank row at the cursor row; the rows below move down, the last one is dropped.
void screen_insert_line(Screen& s);
// The cursor row removed; the rows below move up, a blank row at the bottom.
void screen_delete_line(Screen& s);
// Records that rows top..bottom now hold what rows top + by .. bottom + by held when the screen
// was last shown: drawing that rewrites rows a row further on says so for the renderer.
void screen_note_rows_moved(Screen& s, int top, int bottom, int by);
// The screen has been shown: no rows have moved since.
void screen_forget_moves(Screen& s);
// Makes `to` show what `from` shows: its state and the cells of its rows in use; the rows kept
// unseen past them are not copied.
void copy_shown_screen(Screen& to, const Screen& from);
// Rows top..bottom take the cells of rows top + by .. bottom + by, which must be on the screen,
// and the move is recorded as one of RowsMoved.
void screen_move_rows(Screen& s, int top, int bottom, int by);
