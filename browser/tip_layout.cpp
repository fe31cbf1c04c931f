// The line is first turned into characters with their widths, then cut into rows greedily: a row
// takes characters while they fit; the first that does not ends it. A blank that does not fit is
// dropped at the break; otherwise the row goes back to just after its last blank, and a row
// without one is cut at the edge, where a wide character that would straddle it shows as the
// replacement glyph in the last column, so that nothing after it moves.
#include "browser/tip_layout.h"

#include "console/cp437.h"
#include "console/unicode_text.h"

namespace {

constexpr int tab_stop = 8;

struct LineChar {
    char32_t ch;
    int width;  // 0 for a character the cells cannot hold: it is left out
};

// The characters of the line and their widths.
std::vector<LineChar> line_characters(std::string_view held, bool utf8) {
    std::vector<LineChar> chars;
    if (!utf8) {
        chars.reserve(held.size());
        // The PC shows every byte as its glyph; only the tab moves to its stop.
        for (char b : held)
            chars.push_back(b == '\t' ? LineChar{U'\t', 1}
                                      : LineChar{cp437_to_unicode(static_cast<uint8_t>(b)), 1});
        return chars;
    }
    std::u32string text = composed_text(held);
    chars.reserve(text.size());
    for (char32_t c : text) {
        if (c == U'\t') {
            chars.push_back({c, 1});
        } else if (is_unshowable(c)) {
            chars.push_back({replacement_char, 1});
        } else {
            chars.push_back({c, character_columns(c)});
        }
    }
    return chars;
}

bool is_blank(char32_t c) {
    return c == U' ' || c == U'\t';
}

}  // namespace

void lay_out_tip_line(std::string_view held, bool utf8, int columns, std::vector<TipRow>& rows) {
    rows.clear();
    // Most lines of a code page 437 tip are one row of one cell a byte: they take no search for
    // breaks.
    if (!utf8 && held.size() <= static_cast<size_t>(columns) &&
        held.find('\t') == std::string_view::npos) {
        TipRow& row = rows.emplace_back();
        row.cells.resize(held.size());
        for (size_t i = 0; i < held.size(); ++i)
            row.cells[i] =
                RowCell{cp437_to_unicode(static_cast<uint8_t>(held[i])), 1, static_cast<int>(i)};
        return;
    }
    const std::vector<LineChar> chars = line_characters(held, utf8);
    const int n = static_cast<int>(chars.size());
    int p = 0;
    do {
        TipRow row;
        row.cells.reserve(static_cast<size_t>(columns) + 1);
        int column = 0;
        // Where the row may be cut: the cells up to its last blank, and the character after it.
        size_t blank_cells = 0;
        int after_blank = -1;
        while (p < n) {
            const LineChar& c = chars[static_cast<size_t>(p)];
            if (c.width == 0) {
                ++p;
                continue;
            }
            int width = c.ch == U'\t' ? tab_stop - column % tab_stop : c.width;
            if (column + width <= columns) {
                if (c.ch == U'\t') {
                    for (int k = 0; k < width; ++k)
                        row.cells.push_back({U' ', 1, p});
                } else {
                    row.cells.push_back({c.ch, static_cast<uint8_t>(width), p});
                    if (width == 2) row.cells.push_back({0, 0, p});
                }
                column += width;
                ++p;
                if (is_blank(c.ch)) {
                    blank_cells = row.cells.size();
                    after_blank = p;
                }
                continue;
            }
            if (is_blank(c.ch)) {
                ++p;
            } else if (after_blank >= 0) {
                row.cells.resize(blank_cells);
                p = after_blank;
            } else if (width == 2 && column < columns) {
                row.cells.push_back({replacement_char, 1, p});
                ++p;
            }
            break;
        }
        rows.push_back(std::move(row));
    } while (p < n);
}
