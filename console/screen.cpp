// The console's drawing operations on the plain Screen record, exactly as the PC text console
// behaves: a write past column 80 wraps, a line feed on the last row scrolls the whole screen up
// with the new row blank in the current colours, and only write operations move the cursor.
// Operations that move rows record the move until the next frame, for the renderer.
#include "console/screen.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// The first cell of 0-based row `row`; row s.rows is the end of the screen.
Cell* row_start(Screen& s, int row) {
    return &s.cells[0][0] + row * screen_columns;
}
const Cell* row_start(const Screen& s, int row) {
    return &s.cells[0][0] + row * screen_columns;
}

// New marks for the 0-based rows first to last - 1, whose cells are changing.
void mark_rows(Screen& s, int first, int last) {
    for (int row = first; row < last; ++row)
        s.row_marks[row] = new_row_mark();
}

// A blank cell in the current colours.
Cell blank_cell(const Screen& s) {
    return Cell{' ', s.attr};
}

// Cells from `glyphs`, `n` of them, in colours `attr`. Where a cell is a little-endian 16-bit
// word, glyph low, four glyphs are spread into four cells at a time.
void fill_cells(Cell* cells, const char* glyphs, size_t n, uint8_t attr) {
    size_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t colours = 0x0100010001000100u * attr;
        for (; k + 4 <= n; k += 4) {
            uint32_t four;
            std::memcpy(&four, glyphs + k, sizeof four);
            uint64_t word = four;
            word = (word | word << 16) & 0x0000FFFF0000FFFFu;
            word = (word | word << 8) & 0x00FF00FF00FF00FFu;
            word |= colours;
            std::memcpy(static_cast<void*>(cells + k), &word, sizeof word);
        }
    }
    for (; k < n; ++k)
        cells[k] = Cell{static_cast<uint8_t>(glyphs[k]), attr};
}

// The moves of rows are no longer known: the rows were cleared or the mode changed.
void lose_moves(Screen& s) {
    s.moved = RowsMoved{0, 0, 0, true};
}

// Moves the screen up one row; the new bottom row is blank in the current colours.
void scroll_up(Screen& s) {
    screen_note_rows_moved(s, 1, s.rows - 1, 1);
    std::copy(row_start(s, 1), row_start(s, s.rows), row_start(s, 0));
    std::copy(s.row_marks + 1, s.row_marks + s.rows, s.row_marks);
    std::fill(row_start(s, s.rows - 1), row_start(s, s.rows), blank_cell(s));
    mark_rows(s, s.rows - 1, s.rows);
}

// The cursor to the next row, scrolling when it leaves the last one.
void line_feed(Screen& s) {
    if (s.cursor_y < s.rows) {
        ++s.cursor_y;
    } else {
        scroll_up(s);
    }
}

// Writes one character at the cursor as screen_write does: a control code's action, or the
// glyph and the cursor's step, wrapping and scrolling past column 80.
void write_char(Screen& s, unsigned char ch, bool controls) {
    switch (controls ? ch : 0x20) {
        case 7:
            ++s.bells;
            break;
        case 8:
            if (s.cursor_x > 1) --s.cursor_x;
            break;
        case 10:
            line_feed(s);
            break;
        case 13:
            s.cursor_x = 1;
            break;
        default:
            cell_at(s, s.cursor_x, s.cursor_y) = Cell{ch, s.attr};
            if (++s.cursor_x > screen_columns) {
                s.cursor_x = 1;
                line_feed(s);
            }
    }
}

}  // namespace

void reset_screen(Screen& s, int rows, uint8_t attr) {
    s.rows = std::clamp(rows, 1, max_screen_rows);
    s.attr = attr;
    std::fill(row_start(s, 0), row_start(s, max_screen_rows), Cell{' ', attr});
    mark_rows(s, 0, max_screen_rows);
    s.cursor_x = 1;
    s.cursor_y = 1;
    lose_moves(s);
}

void resize_screen(Screen& s, int rows) {
    lose_moves(s);
    s.rows = std::clamp(rows, 1, max_screen_rows);
    s.cursor_y = std::min(s.cursor_y, s.rows);
}

void screen_clear(Screen& s) {
    // The rows kept unseen past the last one are cleared too, so that a resize to more rows
    // shows them in the colours of the screen.
    std::fill(row_start(s, 0), row_start(s, max_screen_rows), blank_cell(s));
    mark_rows(s, 0, max_screen_rows);
    s.cursor_x = 1;
    s.cursor_y = 1;
    lose_moves(s);
}

void screen_goto(Screen& s, int x, int y) {
    if (x < 1 || x > screen_columns || y < 1 || y > s.rows) return;
    s.cursor_x = x;
    s.cursor_y = y;
}

void screen_set_text_color(Screen& s, int color) {
    bool blink = color > 15;
    s.attr = static_cast<uint8_t>((s.attr & 0x70) | (color & 0x0F) | (blink ? 0x80 : 0));
}

void screen_set_text_background(Screen& s, int color) {
    s.attr = static_cast<uint8_t>((s.attr & 0x8F) | ((color & 0x07) << 4));
}

void screen_write(Screen& s, std::string_view text, bool controls) {
    size_t i = 0;
    while (i < text.size()) {
        // The glyphs that end before column 80 go in at once; a control code and the glyph in
        // the last column, which wraps, go through write_char.
        size_t run = std::min(text.size() - i, static_cast<size_t>(screen_columns - s.cursor_x));
        Cell* cells = &cell_at(s, s.cursor_x, s.cursor_y);
        size_t k = 0;
        if (controls) {
            for (; k < run; ++k) {
                auto ch = static_cast<unsigned char>(text[i + k]);
                if (ch == 7 || ch == 8 || ch == 10 || ch == 13) break;
                cells[k] = Cell{ch, s.attr};
            }
        } else {
            fill_cells(cells, text.data() + i, run, s.attr);
            k = run;
        }
        s.cursor_x += static_cast<int>(k);
        i += k;
        if (i < text.size()) write_char(s, static_cast<unsigned char>(text[i++]), controls);
    }
}

void screen_put_cell(Screen& s, int x, int y, uint8_t ch) {
    if (x < 1 || x > screen_columns || y < 1 || y > s.rows) return;
    cell_at(s, x, y).ch = ch;  // a new mark for the row
}

void screen_insert_line(Screen& s) {
    screen_note_rows_moved(s, s.cursor_y + 1, s.rows, -1);
    int row = s.cursor_y - 1;
    std::copy_backward(row_start(s, row), row_start(s, s.rows - 1), row_start(s, s.rows));
    std::copy_backward(s.row_marks + row, s.row_marks + s.rows - 1, s.row_marks + s.rows);
    std::fill(row_start(s, row), row_start(s, row + 1), blank_cell(s));
    mark_rows(s, row, row + 1);
}

void screen_delete_line(Screen& s) {
    screen_note_rows_moved(s, s.cursor_y, s.rows - 1, 1);
    int row = s.cursor_y - 1;
    std::copy(row_start(s, row + 1), row_start(s, s.rows), row_start(s, row));
    std::copy(s.row_marks + row + 1, s.row_marks + s.rows, s.row_marks + row);
    std::fill(row_start(s, s.rows - 1), row_start(s, s.rows), blank_cell(s));
    mark_rows(s, s.rows - 1, s.rows);
}

void screen_note_rows_moved(Screen& s, int top, int bottom, int by) {
    if (top > bottom) return;
    if (s.moved.by != 0 || s.moved.unknown) {
        lose_moves(s);
    } else {
        s.moved = RowsMoved{top, bottom, by, false};
    }
}

void copy_shown_screen(Screen& to, const Screen& from) {
    to.rows = from.rows;
    to.cursor_x = from.cursor_x;
    to.cursor_y = from.cursor_y;
    to.attr = from.attr;
    to.bells = from.bells;
    to.moved = from.moved;
    // A row of the same mark holds the same cells already.
    for (int row = 0; row < from.rows; ++row) {
        if (to.row_marks[row] == from.row_marks[row]) continue;
        std::copy(row_start(from, row), row_start(from, row + 1), row_start(to, row));
        to.row_marks[row] = from.row_marks[row];
    }
}

void screen_move_rows(Screen& s, int top, int bottom, int by) {
    if (top > bottom || top < 1 || bottom > s.rows || top + by < 1 || bottom + by > s.rows) return;
    screen_note_rows_moved(s, top, bottom, by);
    int first = top - 1, last = bottom;  // the 0-based rows that change, first to last - 1
    if (by > 0) {
        std::copy(row_start(s, first + by), row_start(s, last + by), row_start(s, first));
        std::copy(s.row_marks + first + by, s.row_marks + last + by, s.row_marks + first);
    } else {
        std::copy_backward(row_start(s, first + by), row_start(s, last + by), row_start(s, last));
        std::copy_backward(s.row_marks + first + by, s.row_marks + last + by, s.row_marks + last);
    }
}

uint64_t new_row_mark() {
    // Mark 0 is the rows of a screen not yet drawn, all of them blank in light grey.
    static uint64_t last_mark = 0;
    return ++last_mark;
}

void screen_forget_moves(Screen& s) {
    s.moved = RowsMoved{};
}
