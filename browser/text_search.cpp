// The search over TipLines. Each line is searched with Horspool's method on case-folded bytes:
// the pattern is compared from its end, and a mismatch moves it on by as much as the byte under
// its last position allows, so that a search through all 32 767 lines of a long tip looks at a
// fraction of their bytes.
#include "browser/text_search.h"

#include <algorithm>
#include <cstdint>

#include "browser/tip_lines.h"
#include "console/cp437.h"

namespace {

// A text prepared for the search.
struct Pattern {
    uint8_t fold[256];  // each byte's case fold, copied here so that the inner loop has it at hand
    uint8_t folded[tip_line_width];  // the text, folded
    int length = 0;
    uint8_t shift[256];  // how far a byte under the pattern's last position moves it
};

// Prepares `text`, which is not empty and no longer than a line.
void prepare_pattern(Pattern& p, std::string_view text) {
    for (int b = 0; b < 256; ++b)
        p.fold[b] = cp437_fold_case(static_cast<uint8_t>(b));
    p.length = static_cast<int>(text.size());
    for (int j = 0; j < p.length; ++j)
        p.folded[j] = p.fold[static_cast<uint8_t>(text[static_cast<size_t>(j)])];
    uint8_t folded_shift[256];
    for (uint8_t& s : folded_shift)
        s = static_cast<uint8_t>(p.length);
    for (int j = 0; j < p.length - 1; ++j)
        folded_shift[p.folded[j]] = static_cast<uint8_t>(p.length - 1 - j);
    for (int b = 0; b < 256; ++b)
        p.shift[b] = folded_shift[p.fold[b]];
}

// The column of the first match in `line`, or -1.
int find_in_line(const Pattern& p, const TipLine& line) {
    const auto* t = reinterpret_cast<const uint8_t*>(line.text);
    const int n = line.length, m = p.length;
    for (int i = 0; i + m <= n; i += p.shift[t[i + m - 1]]) {
        int j = m - 1;
        while (j >= 0 && p.fold[t[i + j]] == p.folded[j])
            --j;
        if (j < 0) return i;
    }
    return -1;
}

// Searches lines `from` to `to` (inclusive, in either order), nearest to `from` first.
SearchHit find_in_range(const Pattern& p, int from, int to) {
    int step = from <= to ? 1 : -1;
    for (int i = from; i != to + step; i += step) {
        int column = find_in_line(p, TipLines.lines[i]);
        if (column >= 0) return SearchHit{i, column, false};
    }
    return SearchHit{};
}

}  // namespace

SearchHit find_in_tip_lines(std::string_view text, int count, int after, bool forward) {
    if (count > tip_line_capacity) count = tip_line_capacity;
    if (text.empty() || text.size() > tip_line_width || count <= 0) return SearchHit{};
    if (after < -1) after = -1;
    if (after > count) after = count;
    Pattern p;
    prepare_pattern(p, text);
    // Forward: the lines after `after` to the end, then from the start to `after`. Backward: the
    // lines before it to the start, then from the end back to it.
    SearchHit hit =
        forward ? (after + 1 <= count - 1 ? find_in_range(p, after + 1, count - 1) : SearchHit{})
                : (after - 1 >= 0 ? find_in_range(p, after - 1, 0) : SearchHit{});
    if (hit.line >= 0) return hit;
    int first = forward ? 0 : count - 1;
    int last = forward ? std::min(after, count - 1) : std::max(after, 0);
    if (forward ? first > last : first < last) return SearchHit{};
    hit = find_in_range(p, first, last);
    hit.wrapped = hit.line >= 0;
    return hit;
}
