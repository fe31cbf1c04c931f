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

// The cells of 0-based row `row`.
Cell* row_cells(Screen& s, int row) {
    return s.cells[s.row_slots[static_cast<size_t>(row)]];
}
const Cell* row_cells(const Screen& s, int row) {
    return screen_row_cells(s, row + 1);
}

// Every cell, of the rows in use and of those kept unseen, the same.
void fill_all_rows(Screen& s, Cell c) {
    std::fill(&s.cells[0][0], &s.cells[0][0] + max_screen_rows * screen_columns, c);
}

// 0-based row `row` blank in the current colours, with a new mark.
void blank_row(Screen& s, int row) {
    std::fill_n(row_cells(s, row), screen_columns, Cell{' ', s.attr});
    s.row_marks[row] = new_row_mark();
}

// 0-based row `to_row` of `to` takes the cells and mark of row `from_row` of `from`.
void copy_row(Screen& to, int to_row, const Screen& from, int from_row) {
    std::copy_n(row_cells(from, from_row), screen_columns, row_cells(to, to_row));
    to.row_marks[to_row] = from.row_marks[from_row];
}

// Turns the entries from `first` to before `last` round so that `middle` comes first: through a
// copy of the entries before it, as the rows of a screen are few (less code to run a key than
// std::rotate's).
template <typename T>
void rotate_entries(T* first, T* middle, T* last) {
    T held[max_screen_rows];
    auto ahead = static_cast<size_t>(middle - first);
    std::memcpy(held, first, ahead * sizeof(T));
    std::memmove(first, middle, static_cast<size_t>(last - middle) * sizeof(T));
    std::memcpy(last - ahead, held, ahead * sizeof(T));
}

// Rows first to last - 1 (0-based) take the slots and marks of the rows `by` further down (a
// negative `by`: up), and the rows that the block leaves take the slots of the rows that it
// covers: they hold the cells that the move wrote over. No cell is copied.
void rotate_rows(Screen& s, int first, int last, int by) {
    auto* slots = s.row_slots.data();
    uint64_t* marks = s.row_marks;
    if (by > 0) {
        rotate_entries(slots + first, slots + first + by, slots + last + by);
        rotate_entries(marks + first, marks + first + by, marks + last + by);
    } else {
        rotate_entries(slots + first + by, slots + last + by, slots + last);
        rotate_entries(marks + first + by, marks + last + by, marks + last);
    }
}

// New marks for the 0-based rows first to last - 1, whose cells are changing.
void mark_rows(Screen& s, int first, int last) {
    for (int row = first; row < last; ++row)
        s.row_marks[row] = new_row_mark();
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
    rotate_rows(s, 0, s.rows - 1, 1);
    blank_row(s, s.rows - 1);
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
    fill_all_rows(s, Cell{' ', attr});
    mark_rows(s, 0, max_screen_rows);
    s.cursor_x = 1;
    s.cursor_y = 1;
    s.notice_ends_on_key = false;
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
    fill_all_rows(s, Cell{' ', s.attr});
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
    rotate_rows(s, row + 1, s.rows, -1);
    blank_row(s, row);
}

void screen_delete_line(Screen& s) {
    screen_note_rows_moved(s, s.cursor_y, s.rows - 1, 1);
    int row = s.cursor_y - 1;
    rotate_rows(s, row, s.rows - 1, 1);
    blank_row(s, s.rows - 1);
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
    to.notice_ends_on_key = from.notice_ends_on_key;
    to.moved = from.moved;
    // Rows that `from` moved since `to` was its copy, where their marks bear it out, move in
    // `to` by their slots.
    const RowsMoved& m = from.moved;
    if (m.by != 0 && !m.unknown && rows_move_fits(m.top, m.bottom, m.by, from.rows)) {
        bool bears_out = true;
        for (int row = m.top - 1; row < m.bottom && bears_out; ++row)
            bears_out = to.row_marks[row + m.by] == from.row_marks[row];
        if (bears_out) rotate_rows(to, m.top - 1, m.bottom, m.by);
    }
    // A row of the same mark holds the same cells already.
    for (int row = 0; row < from.rows; ++row) {
        if (to.row_marks[row] != from.row_marks[row]) copy_row(to, row, from, row);
    }
}

void screen_move_rows(Screen& s, int top, int bottom, int by) {
    if (!rows_move_fits(top, bottom, by, s.rows)) return;
    screen_note_rows_moved(s, top, bottom, by);
    int first = top - 1, last = bottom;  // the 0-based rows that change, first to last - 1
    int shift = std::abs(by);
    if (last - first < shift) {
        // The block and the rows it comes from do not overlap.
        for (int row = first; row < last; ++row)
            copy_row(s, row, s, row + by);
        return;
    }
    rotate_rows(s, first, last, by);
    // The rows that the block left get back their own cells, which the block's end now holds.
    int left = by > 0 ? last : first + by;
    for (int row = left; row < left + shift; ++row)
        copy_row(s, row, s, row - by);
}

uint64_t new_row_mark() {
    // Mark 0 is the rows of a screen not yet drawn, all of them blank in light grey.
    static uint64_t last_mark = 0;
    return ++last_mark;
}

void screen_forget_moves(Screen& s) {
    s.moved = RowsMoved{};
}
