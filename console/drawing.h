// Drawing that the screens of both programs repeat, built on the console operations: text at a
// place, the rows of a double-line frame, and the cursor parked out of sight.
#pragma once

#include <string_view>

// `text` from column x of row y.
void write_at(int x, int y, std::string_view text);
// The top edge of a double-line frame from column x of row y, `inner` columns between corners.
void write_frame_top(int x, int y, int inner);
// A side row of a double-line frame: its two edges and `inner` blanks between them.
void write_frame_side(int x, int y, int inner);
// The bottom edge of a double-line frame.
void write_frame_bottom(int x, int y, int inner);
// A whole double-line frame from column x, its top edge on row `top` and its bottom edge on row
// `bottom`, `inner` columns wide inside, in the current colours.
void draw_frame(int x, int top, int bottom, int inner);
// Writes `c` at column x of row y in `color` on `color`, so that it does not show, and leaves
// the cursor on it.
void park_cursor_on(int x, int y, char c, int color);
