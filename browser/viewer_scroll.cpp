// Moving through a tip in the viewer: single-row scrolling that shifts the text rows with
// insert_line and delete_line and draws only the row that comes into view, the page moves, the
// line counter on the menu row, and draw_page, the redraw of the whole text area with the line
// counter. The text moves by rows of the screen: a line longer than a row wraps onto the rows
// below it (tip_layout.h), and a position in the tip is a line and a row of it; the counter
// shows the line of the top row. Line arithmetic is done in int: top_line + 25 must not wrap
// around for a file of 32 767 lines.
#include <algorithm>
#include <string>

#include "browser/settings.h"
#include "browser/tip_lines.h"
#include "browser/viewer.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/glyphs.h"

namespace {

// The counter starts at column 72; a count of five digits makes it up to 11 characters long,
// which fit only from column 70.
int counter_column() {
    return Viewer.tip_line_count >= 10000 ? 70 : 72;
}

// Writes `text` from column x of row 1 in the counter's colours. It is cut at column 80: a write
// past it would wrap into the text rows.
void write_on_menu_row(int x, std::string text) {
    set_text_color(Settings.viewer_menu_text_color);
    set_text_background(Settings.viewer_menu_color);
    text.resize(std::min<size_t>(text.size(), static_cast<size_t>(81 - x)));
    goto_xy(x, 1);
    write_text(text);
}

// The rows that line `index` takes.
int tip_line_rows(int index) {
    std::vector<TipRow> rows;
    lay_out_viewer_line(index, rows);
    return static_cast<int>(rows.size());
}

// The row shown on row 2.
TipRowPosition top_position() {
    return TipRowPosition{Viewer.top_line, Viewer.top_row};
}

// True when row `a` comes before row `b`.
bool comes_before(TipRowPosition a, TipRowPosition b) {
    return a.line < b.line || (a.line == b.line && a.row < b.row);
}

// The last row of the file, or the first row of an empty file.
TipRowPosition last_tip_row() {
    if (Viewer.tip_line_count <= 0) return {};
    int last = Viewer.tip_line_count - 1;
    return TipRowPosition{last, tip_line_rows(last) - 1};
}

// The row `n` rows after `p`; past the end of the file each line is one empty row.
TipRowPosition rows_after(TipRowPosition p, int n) {
    std::vector<TipRow> rows;
    lay_out_viewer_line(p.line, rows);
    for (; n > 0; --n)
        step_to_next_row(p, rows);
    return p;
}

// The row `n` rows before `p`, at the first row of the file at the most.
TipRowPosition rows_before(TipRowPosition p, int n) {
    for (; n > 0 && (p.line > 0 || p.row > 0); --n) {
        if (p.row > 0) {
            --p.row;
        } else {
            --p.line;
            p.row = tip_line_rows(p.line) - 1;
        }
    }
    return p;
}

// Sets the top row.
void set_top(TipRowPosition p) {
    Viewer.top_line = static_cast<int16_t>(p.line);
    Viewer.top_row = p.row;
}

// Draws row `r` of `rows`, the layout of line `index`, on screen row `row`.
void draw_laid_out_row(int index, const std::vector<TipRow>& rows, int r, int row) {
    const TipRow* shown =
        r < static_cast<int>(rows.size()) ? &rows[static_cast<size_t>(r)] : nullptr;
    set_text_background(Settings.viewer_background);
    set_text_color(is_header_line(index) ? Settings.viewer_header_color
                                         : Settings.viewer_text_color);
    // Column 1 is written only where a row continues a line, or did before.
    if (r > 0) {
        goto_xy(1, row);
        write_glyphs(std::string(1, continuation_mark));
    } else if (screen_cell(1, row).ch ==
               cp437_to_unicode(static_cast<uint8_t>(continuation_mark))) {
        goto_xy(1, row);
        write_text(" ");
    }
    goto_xy(2, row);
    size_t columns = 0;
    if (shown != nullptr) {
        write_tip_row(*shown);
        columns = shown->cells.size();
    }
    set_text_color(Settings.viewer_text_color);
    write_glyphs(std::string(tip_line_width - columns, glyph_blank));
}

}  // namespace

void write_counter_blanks(int x, int count) {
    write_on_menu_row(x, std::string(count, ' '));
}

void write_line_counter(int first, int trailing_blanks) {
    std::string text = std::to_string(first) + "/" + std::to_string(Viewer.tip_line_count);
    text.append(static_cast<size_t>(trailing_blanks), ' ');
    int x = counter_column();
    // A counter that can reach column 80 (a count of four digits or more) is padded to it, so a
    // number that lost digits leaves nothing behind.
    if (Viewer.tip_line_count >= 1000)
        text.resize(std::max<size_t>(text.size(), static_cast<size_t>(81 - x)), ' ');
    write_on_menu_row(x, text);
}

void lay_out_viewer_line(int index, std::vector<TipRow>& rows) {
    lay_out_tip_line(tip_line(index), TipLines.utf8, tip_line_width, rows);
}

void write_tip_row(const TipRow& r, int from, int to) {
    if (to < 0) to = static_cast<int>(r.cells.size()) - 1;
    for (int k = from; k <= to; ++k) {
        const RowCell& c = r.cells[static_cast<size_t>(k)];
        // The right half of a wide character comes with its left half.
        if (c.width != 0) write_char(c.ch, c.width);
    }
}

void draw_tip_row(TipRowPosition at, int row) {
    std::vector<TipRow> rows;
    lay_out_viewer_line(at.line, rows);
    draw_laid_out_row(at.line, rows, at.row, row);
}

void scroll_line_up() {
    if (Viewer.top_line <= 0 && Viewer.top_row <= 0) {
        set_top({});
        return;
    }
    TipRowPosition before = rows_before(top_position(), 1);
    set_text_color(Settings.viewer_background);
    set_text_background(Settings.viewer_background);
    goto_xy(1, 2);
    insert_line();
    draw_tip_row(before, 2);
    bool new_line = before.line != Viewer.top_line;
    set_top(before);
    // Blanks over the last character of the old counter when its first number loses a digit.
    if (new_line && Viewer.top_line == 8) write_counter_blanks(76, 3);
    if (new_line && Viewer.top_line == 98) write_counter_blanks(76, 4);
    if (new_line && Viewer.top_line == 998) write_counter_blanks(76, 5);
    write_line_counter(Viewer.top_line + 1, 0);
}

void scroll_line_down() {
    if (Viewer.tip_line_count <= 0 || !comes_before(top_position(), last_tip_row())) return;
    TipRowPosition next = rows_after(top_position(), 1);
    write_line_counter(next.line + 1, 0);
    set_text_color(Settings.viewer_background);
    set_text_background(Settings.viewer_background);
    goto_xy(1, 2);
    delete_line();
    set_top(next);
    draw_tip_row(rows_after(next, Viewer.page_lines - 1), Viewer.page_lines + 1);
}

void page_up() {
    if (Viewer.top_line <= 0 && Viewer.top_row <= 0) {
        set_top({});
        return;
    }
    draw_page_from(rows_before(top_position(), Viewer.page_lines));
}

void page_down() {
    // Only where a row of the file lies below the page.
    TipRowPosition below = rows_after(top_position(), Viewer.page_lines);
    if (!comes_before(last_tip_row(), below)) draw_page_from(below);
}

void page_to_end() {
    TipRowPosition last = last_tip_row();
    if (!comes_before(last, rows_after(top_position(), Viewer.page_lines)))
        draw_page_from(rows_before(last, Viewer.page_lines - 1));
}

void draw_page() {
    draw_page_from(top_position());
}

void draw_page_from(TipRowPosition top) {
    set_top(top);
    write_counter_blanks(72, 4);
    write_line_counter(Viewer.top_line + 1, 2);
    std::vector<TipRow> rows;
    TipRowPosition at = top;
    lay_out_viewer_line(at.line, rows);
    for (int row = 2; row <= Viewer.page_lines + 1; ++row) {
        draw_laid_out_row(at.line, rows, at.row, row);
        step_to_next_row(at, rows);
    }
}

void step_to_next_row(TipRowPosition& at, std::vector<TipRow>& rows) {
    if (at.row + 1 < static_cast<int>(rows.size())) {
        ++at.row;
        return;
    }
    ++at.line;
    at.row = 0;
    lay_out_viewer_line(at.line, rows);
}
