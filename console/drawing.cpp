// The shared drawing helpers: each one a few console operations, so that every screen draws its
// frames and text in the same way.
#include "console/drawing.h"

#include <string>

#include "console/console.h"
#include "console/glyphs.h"

namespace {

// One row of a frame: `left`, `inner` copies of `fill`, `right`.
void write_frame_row(int x, int y, char left, char fill, char right, int inner) {
    goto_xy(x, y);
    write_text(left + repeated(fill, inner) + right);
}

}  // namespace

void write_at(int x, int y, std::string_view text) {
    goto_xy(x, y);
    write_text(text);
}

void write_frame_top(int x, int y, int inner) {
    write_frame_row(x, y, glyph_double_top_left, glyph_double_horizontal, glyph_double_top_right,
                    inner);
}

void write_frame_side(int x, int y, int inner) {
    write_frame_row(x, y, glyph_double_vertical, ' ', glyph_double_vertical, inner);
}

void write_frame_bottom(int x, int y, int inner) {
    write_frame_row(x, y, glyph_double_bottom_left, glyph_double_horizontal,
                    glyph_double_bottom_right, inner);
}

void draw_frame(int x, int top, int bottom, int inner) {
    write_frame_top(x, top, inner);
    for (int row = top + 1; row < bottom; ++row)
        write_frame_side(x, row, inner);
    write_frame_bottom(x, bottom, inner);
}

void park_cursor_on(int x, int y, char c, int color) {
    set_text_background(color);
    set_text_color(color);
    goto_xy(x, y);
    write_text(std::string(1, c));
    goto_xy(x, y);
}
