// The renderer: turns the frame that the terminal shows into the next one, giving the ECMA-48
// bytes (with the xterm extensions) that make the change. It knows the terminal's size but no
// file descriptor; the platform layer writes what it returns. Each backend keeps a Renderer
// beside the frame that the terminal shows: what the last frame left of the cursor and the
// colours, and the renderer's buffers.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "console/screen.h"

struct TerminalSize {
    int rows = 25;
    int cols = 80;
    bool operator==(const TerminalSize&) const = default;
};

// A cell as the terminal shows it: a character in ANSI colours (-1 the terminal's default) and
// the columns it takes, as in Cell.
struct TermCell {
    char32_t ch = U' ';
    int8_t fg = -1;
    int8_t bg = -1;
    uint8_t blink = 0;
    uint8_t width = 1;
    // Compared as one word: the renderer compares every cell of a frame.
    bool operator==(const TermCell& o) const {
        return std::bit_cast<uint64_t>(*this) == std::bit_cast<uint64_t>(o);
    }
};
static_assert(std::has_unique_object_representations_v<TermCell> &&
                  sizeof(TermCell) == sizeof(uint64_t),
              "cells compare and hash as one word");

// A frame laid out on the terminal: rows by cols cells, row by row, and a hash of each row.
struct TermGrid {
    int rows = 0;
    int cols = 0;
    int pc_rows = 0;  // the rows from the top that hold the PC screen's cells
    std::vector<TermCell> cells;
    std::vector<uint64_t> row_hash;  // row y at y - 1
};

// What sending a row of the next frame costs, in cells: where the terminal holds the row of the
// frame shown, and beyond that where a scroll has brought it in blank.
struct RowCost {
    int in_place = 0;
    int brought_in = 0;
};

struct Renderer {
    // Where the last frame left the terminal's cursor (0 while unknown) and the colours that
    // following output takes (unknown until a frame has set them).
    int cursor_x = 0;
    int cursor_y = 0;
    bool pen_known = false;
    TermCell pen;
    // The frame shown and the next one as the terminal shows them: after a frame, `next` holds
    // that frame, which the diff to the frame after it starts from.
    TermGrid shown;
    TermGrid next;
    std::vector<RowCost> row_costs;
    std::string draft;  // the frame's rows sent the other way round
};

// Appends to `out` the bytes that change the terminal from `last` to `next`, and notes in `r`
// where they leave the cursor and the colours. With `last` null the terminal's state is unknown
// (first frame, after a resize or after a child program): the whole terminal is drawn. The PC
// screen stands at the top-left corner, cells outside it are blank in the terminal's default
// colours, and a terminal smaller than the screen shows only a notice saying how large it must
// be. A diff starts from what `r` holds, which must be what drawing `last` with it left with
// nothing sent since: the cursor, the colours and `last` laid out (a fresh Renderer knows none).
void render_frame(const Screen* last, const Screen& next, TerminalSize size, std::string& out,
                  Renderer& r);

// True when the PC cursor would be seen at its cell of `s`: not when the cell's foreground equals
// its background, nor on a full block or a lower half block.
bool cursor_visible(const Screen& s);
// True when the terminal shows its cursor for frame `s` on a terminal of `size`: where the PC
// cursor would be seen (its shape is the backend's to set).
bool cursor_shown(const Screen& s, TerminalSize size);

// The rows 1 to `last_row` of `s` as text for the terminal's normal screen, where they stay
// above the shell prompt once the program has ended: blanks in light grey on black are written
// in the terminal's default colours (trailing ones not at all), rows end with CR LF.
std::string render_final_text(const Screen& s, int last_row);
