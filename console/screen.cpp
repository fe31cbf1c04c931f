// The console's drawing operations on the plain Screen record, exactly as the PC text console
// behaves: a write past column 80 wraps, a line feed on the last row scrolls the whole screen up
// with the new row blank in the current colours, and only write operations move the cursor. A
// wide character takes two cells, and whatever overwrites one of them blanks the other.
#include "console/screen.h"

#include <algorithm>
#include <cstring>

#include "console/cp437.h"

namespace {

// Every cell, of the rows in use and of those kept unseen, the same.
void fill_all_rows(Screen& s, Cell c) {
    std::fill(&s.cells[0][0], &s.cells[0][0] + max_screen_rows * screen_columns, c);
}

// 0-based row `row` blank in the current colours.
void blank_row(Screen& s, int row) {
    std::fill_n(s.cells[row], screen_columns, Cell{U' ', s.attr});
}

// The 0-based rows first to last - 1 take the cells of the rows `by` further down (a negative
// `by`: further up).
void shift_rows(Screen& s, int first, int last, int by) {
    if (first >= last) return;
    std::memmove(s.cells[first], s.cells[first + by],
                 sizeof s.cells[0] * static_cast<size_t>(last - first));
}

// Moves the screen up one row; the new bottom row is blank in the current colours.
void scroll_up(Screen& s) {
    shift_rows(s, 0, s.rows - 1, 1);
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

// Blanks, in its own colours, the other half of a wide character that columns first to last of
// row y cut through: a character inside them is overwritten whole.
void break_wide_characters(Screen& s, int first, int last, int y) {
    Cell* row = s.cells[y - 1];
    if (row[first - 1].width == 0 && first > 1) row[first - 2] = Cell{U' ', row[first - 2].attr};
    if (row[last - 1].width == 2 && last < screen_columns) row[last] = Cell{U' ', row[last].attr};
}

// Writes a character of `width` columns at the cursor in the current colours and steps the
// cursor over it, wrapping and scrolling past column 80.
void put_char(Screen& s, char32_t ch, int width) {
    if (width == 2 && s.cursor_x == screen_columns) {
        ch = replacement_char;
        width = 1;
    }
    break_wide_characters(s, s.cursor_x, s.cursor_x + width - 1, s.cursor_y);
    Cell* cell = &cell_at(s, s.cursor_x, s.cursor_y);
    cell[0] = Cell{ch, s.attr, static_cast<uint8_t>(width)};
    if (width == 2) cell[1] = Cell{0, s.attr, 0};
    s.cursor_x += width;
    if (s.cursor_x > screen_columns) {
        s.cursor_x = 1;
        line_feed(s);
    }
}

}  // namespace

bool Screen::operator==(const Screen& o) const {
    return rows == o.rows && cursor_x == o.cursor_x && cursor_y == o.cursor_y && attr == o.attr &&
           bells == o.bells && notice_ends_on_key == o.notice_ends_on_key &&
           std::memcmp(cells, o.cells, sizeof cells[0] * static_cast<size_t>(rows)) == 0;
}

void reset_screen(Screen& s, int rows, uint8_t attr) {
    s.rows = std::clamp(rows, 1, max_screen_rows);
    s.attr = attr;
    fill_all_rows(s, Cell{U' ', attr});
    s.cursor_x = 1;
    s.cursor_y = 1;
    s.notice_ends_on_key = false;
}

void resize_screen(Screen& s, int rows) {
    s.rows = std::clamp(rows, 1, max_screen_rows);
    s.cursor_y = std::min(s.cursor_y, s.rows);
}

void screen_clear(Screen& s) {
    // The rows kept unseen past the last one are cleared too, so that a resize to more rows
    // shows them in the colours of the screen.
    fill_all_rows(s, Cell{U' ', s.attr});
    s.cursor_x = 1;
    s.cursor_y = 1;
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
    for (char c : text) {
        auto code = static_cast<uint8_t>(c);
        switch (controls ? code : 0x20) {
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
                put_char(s, cp437_to_unicode(code), 1);
        }
    }
}

void screen_write_char(Screen& s, char32_t ch, int width) {
    put_char(s, ch, width == 2 ? 2 : 1);
}

void screen_put_cell(Screen& s, int x, int y, uint8_t ch) {
    if (x < 1 || x > screen_columns || y < 1 || y > s.rows) return;
    break_wide_characters(s, x, x, y);
    Cell& c = cell_at(s, x, y);
    c = Cell{cp437_to_unicode(ch), c.attr};
}

void screen_insert_line(Screen& s) {
    int row = s.cursor_y - 1;
    shift_rows(s, row + 1, s.rows, -1);
    blank_row(s, row);
}

void screen_delete_line(Screen& s) {
    int row = s.cursor_y - 1;
    shift_rows(s, row, s.rows - 1, 1);
    blank_row(s, s.rows - 1);
}
