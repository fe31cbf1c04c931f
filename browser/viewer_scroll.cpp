// Moving through a tip in the viewer: single-line scrolling that shifts the text rows with
// insert_line and delete_line and draws only the row that comes into view, the page moves, the
// line counter on the menu row, and draw_page, the redraw of the whole text area with the line
// counter. Line arithmetic is done in int: top_line + 25 must not wrap around for a file of
// 32 767 lines.
#include <algorithm>
#include <string>

#include "browser/settings.h"
#include "browser/tip_lines.h"
#include "browser/viewer.h"
#include "console/console.h"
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

// True when at least one line of the file lies below the last row.
bool lines_below_page() {
    return Viewer.top_line + Viewer.page_lines + 1 <= Viewer.tip_line_count;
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

void draw_tip_line(int index, int row) {
    std::string_view text = tip_line(index);
    set_text_background(Settings.viewer_background);
    set_text_color(is_header_line(index) ? Settings.viewer_header_color
                                         : Settings.viewer_text_color);
    goto_xy(2, row);
    write_glyphs(text);
    set_text_color(Settings.viewer_text_color);
    write_glyphs(std::string(tip_line_width - text.size(), glyph_blank));
}

void scroll_line_up() {
    if (Viewer.top_line <= 0) {
        Viewer.top_line = 0;
        return;
    }
    set_text_color(Settings.viewer_background);
    set_text_background(Settings.viewer_background);
    goto_xy(1, 2);
    insert_line();
    draw_tip_line(Viewer.top_line - 1, 2);
    --Viewer.top_line;
    // Blanks over the last character of the old counter when its first number loses a digit.
    if (Viewer.top_line == 8) write_counter_blanks(76, 3);
    if (Viewer.top_line == 98) write_counter_blanks(76, 4);
    if (Viewer.top_line == 998) write_counter_blanks(76, 5);
    write_line_counter(Viewer.top_line + 1, 0);
}

void scroll_line_down() {
    if (Viewer.top_line + 1 >= Viewer.tip_line_count) return;
    write_line_counter(Viewer.top_line + 2, 0);
    set_text_color(Settings.viewer_background);
    set_text_background(Settings.viewer_background);
    goto_xy(1, 2);
    delete_line();
    ++Viewer.top_line;
    draw_tip_line(Viewer.top_line + Viewer.page_lines - 1, Viewer.page_lines + 1);
}

void page_up() {
    if (Viewer.top_line <= 0) {
        Viewer.top_line = 0;
        return;
    }
    draw_page(static_cast<int16_t>(Viewer.top_line - Viewer.page_lines));
}

void page_down() {
    if (lines_below_page()) draw_page(static_cast<int16_t>(Viewer.top_line + Viewer.page_lines));
}

void page_to_end() {
    if (lines_below_page())
        draw_page(static_cast<int16_t>(Viewer.tip_line_count - Viewer.page_lines));
}

void draw_page(int16_t top) {
    Viewer.top_line = std::max<int16_t>(top, 0);
    write_counter_blanks(72, 4);
    write_line_counter(Viewer.top_line + 1, 2);
    for (int row = 2; row <= Viewer.page_lines + 1; ++row)
        draw_tip_line(Viewer.top_line + row - 2, row);
}
