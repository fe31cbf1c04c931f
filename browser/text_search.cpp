// The search over TipLines, each line whole in its code page 437 form. A line is
// looked at 16 columns at a time: a column can begin a match only when the text's first and last
// characters, each in either case, stand where the pattern would put them, and the 16 columns are
// tested for that side by side in one vector of bytes; only the rare columns that pass are compared
// in full. This costs the same for every text, short or long, found or not: a search through all 32
// 767 lines of the longest tip takes about as long as drawing one page.
#include "browser/text_search.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "browser/byte_vector.h"
#include "browser/tip_lines.h"
#include "console/cp437.h"

namespace {

// A text prepared for the search.
struct Pattern {
    uint8_t fold[256];               // each byte's case fold, at hand for the inner loop
    uint8_t folded[tip_line_width];  // the text, folded
    int length = 0;
    // The two bytes of each case of the first and the last character (the same byte twice for a
    // character without cases), each repeated over a vector.
    ByteVector first[2];
    ByteVector last[2];
};

// The two cases of the character whose fold is `folded` (the same byte twice for a character
// without cases), each repeated over a vector.
void set_cases(uint8_t folded, ByteVector cases[2]) {
    cases[0] = repeated_byte(folded);
    cases[1] = repeated_byte(cp437_other_case(folded));
}

// Prepares `text`, which is not empty and no longer than a line.
void prepare_pattern(Pattern& p, std::string_view text) {
    for (int b = 0; b < 256; ++b)
        p.fold[b] = cp437_fold_case(static_cast<uint8_t>(b));
    p.length = static_cast<int>(text.size());
    for (int j = 0; j < p.length; ++j)
        p.folded[j] = p.fold[static_cast<uint8_t>(text[static_cast<size_t>(j)])];
    set_cases(p.folded[0], p.first);
    set_cases(p.folded[p.length - 1], p.last);
}

// True when the pattern stands at column i of `t`; its first and last characters are known to.
bool matches_at(const Pattern& p, const uint8_t* t, int i) {
    for (int j = 1; j < p.length - 1; ++j)
        if (p.fold[t[i + j]] != p.folded[j]) return false;
    return true;
}

// The column of the first match in a line of `n` characters at `t`, or -1. The vectors read up to
// 15 bytes past the line's end (from the last column where a match can begin, 16 bytes and
// 16 bytes from m - 1 further on): the caller provides them.
int find_in_text(const Pattern& p, const uint8_t* t, int n) {
    const int m = p.length;
    for (int i = 0; i <= n - m; i += vector_width) {
        ByteVector a = load_bytes(t + i);
        ByteVector z = load_bytes(t + i + m - 1);
        // Each byte all ones where a match can begin, else 0.
        auto candidates =
            ((a == p.first[0]) | (a == p.first[1])) & ((z == p.last[0]) | (z == p.last[1]));
        if (all_clear(candidates)) continue;
        for (int k = 0; k < vector_width && i + k <= n - m; ++k)
            if (candidates[k] && matches_at(p, t, i + k)) return i + k;
    }
    return -1;
}

// The character of the first match in line `index`, or -1. The vectors read the buffer's bytes
// across the end of the line into the next ones, or into the slack after the last; a line
// decoded from UTF-8 is searched in a copy with room behind it.
int find_in_line(const Pattern& p, int index, std::string& scratch) {
    std::string_view line = tip_line_cp437(index, scratch);
    int length = static_cast<int>(line.size());
    if (length < p.length) return -1;
    if (line.data() != scratch.data())
        return find_in_text(p, reinterpret_cast<const uint8_t*>(line.data()), length);
    scratch.resize(static_cast<size_t>(length) + 2 * vector_width, '\0');
    return find_in_text(p, reinterpret_cast<const uint8_t*>(scratch.data()), length);
}

// Searches lines `from` to `to` (inclusive, in either order), nearest to `from` first.
SearchHit find_in_range(const Pattern& p, int from, int to) {
    int step = from <= to ? 1 : -1;
    std::string scratch;
    for (int i = from; i != to + step; i += step) {
        int column = find_in_line(p, i, scratch);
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
