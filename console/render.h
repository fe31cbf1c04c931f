// The renderer: a pure function from the frame that the terminal shows now to the next one,
// giving the ECMA-48 bytes (with the xterm extensions) that turn one into the other. It knows
// the terminal's size but no file descriptor; the platform layer writes what it returns.
#pragma once

#include <string>

#include "console/screen.h"

struct TerminalSize {
    int rows = 25;
    int cols = 80;
    bool operator==(const TerminalSize&) const = default;
};

// Where a frame left the terminal's cursor and the colours that following output takes, as far
// as the renderer knows them: what the next frame can start from.
struct FrameEnd {
    int cursor_x = 0;  // 0 while unknown
    int cursor_y = 0;
    bool pen_known = false;
    int fg = -1;  // ANSI colours, -1 being the terminal's default
    int bg = -1;
    bool blink = false;
};

// Appends to `out` the bytes that change the terminal from `last` to `next`. With `last` null the
// terminal's state is unknown (first frame, after a resize or after a child program): the whole
// terminal is drawn. The PC screen stands at the top-left corner, cells outside it are blank in
// the terminal's default colours, and a terminal smaller than the screen shows only a notice
// saying how large it must be. With `end`, a diff starts from the cursor and
// pen that it holds, which must be what the frame of `last` left with nothing sent since, and
// `end` is set to what this frame leaves.
void render_frame(const Screen* last, const Screen& next, TerminalSize size, std::string& out,
                  FrameEnd* end = nullptr);

// True when the PC cursor would be seen at its cell of `s`: not when the cell's foreground equals
// its background, nor on a full block (219) or a lower half block (220).
bool cursor_visible(const Screen& s);
// True when the terminal shows its cursor for frame `s` on a terminal of `size`: where the PC
// cursor would be seen (its shape is the backend's to set).
bool cursor_shown(const Screen& s, TerminalSize size);

// The rows 1 to `last_row` of `s` as text for the terminal's normal screen, where they stay
// above the shell prompt once the program has ended: blanks in light grey on black are written
// in the terminal's default colours (trailing ones not at all), rows end with CR LF.
std::string render_final_text(const Screen& s, int last_row);
