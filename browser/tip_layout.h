// The layout of one tip line into the viewer's rows: its characters (code page 437 glyphs, or
// UTF-8 in composed form), each as wide as a terminal draws it, tabs to the next multiple of 8
// columns, a character that cannot be shown as one replacement glyph, and a line longer than a
// row wrapped onto the rows below at a blank where there is one, else at the edge.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// One cell of a row: a character and its width, 1, or 2 for a character drawn two columns wide,
// whose right half is the next cell, of width 0 and character 0. `source` is the character of
// the line that the cell shows, counted from 0 (a code page 437 byte, or a code point of the
// composed UTF-8 text); the blanks of a tab are all the tab's.
struct RowCell {
    char32_t ch = U' ';
    uint8_t width = 1;
    int source = 0;
    bool operator==(const RowCell&) const = default;
};

struct TipRow {
    std::vector<RowCell> cells;  // as many as the row has columns in use
};

// Lays out the line `held` (UTF-8 when `utf8`, else code page 437) into rows of at most
// `columns` columns, at least one row for an empty line.
void lay_out_tip_line(std::string_view held, bool utf8, int columns, std::vector<TipRow>& rows);
