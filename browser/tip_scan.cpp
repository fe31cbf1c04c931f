// The scan of one tip file's bytes. A match has the same number of bytes whichever cases its
// characters take, so a place can begin one only when its first byte is the first byte of either
// case of the text's first character and the byte `bytes` - 1 further on the last byte of either
// case of its last character. Sixteen places are tested for that side by side in one vector of
// bytes, and only the rare places that pass are compared character by character. In UTF-8 the
// first byte of a character never stands inside another, so a match found in the bytes is a
// match of whole characters. After a match the scan goes on from the next line, which is how the
// lines that hold the text are counted.
#include "browser/tip_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "browser/byte_vector.h"
#include "catalogue/text_file.h"
#include "console/cp437.h"

namespace {

constexpr uint8_t ctrl_z = 26;
// Characters of the line shown before the text when the text lies too far in to show whole.
constexpr int excerpt_context = 8;

// Appends the character whose cases are the code page 437 bytes `a` and `b` to `p`.
void add_char(ScanPattern& p, uint8_t a, uint8_t b, bool utf8) {
    std::string forms[2];
    for (int c = 0; c < 2; ++c) {
        char byte = static_cast<char>(c == 0 ? a : b);
        if (utf8) {
            append_cp437_as_utf8(forms[c], std::string_view(&byte, 1));
        } else {
            forms[c] = std::string(1, byte);
        }
    }
    int k = p.chars++;
    p.offset[k] = static_cast<uint16_t>(p.bytes);
    p.length[k] = static_cast<uint8_t>(forms[0].size());
    for (int c = 0; c < 2; ++c)
        std::memcpy(p.cases[k][c], forms[c].data(), forms[c].size());
    p.bytes += static_cast<int>(forms[0].size());
}

// Two bytes of a match that the scan looks at first: where they stand in it, and the bytes
// they can be, as a vector of `bits` (the bits in which the two cases differ) and of `value`
// (both cases with those bits set). A byte x can be one of them when (x | bits) == value: the
// two cases pass, and a few other bytes where the cases differ in more than one bit, which the
// full comparison then turns away.
struct Probe {
    size_t at[2];
    ByteVector bits[2];
    ByteVector value[2];
};

// How common a character is in tip text, roughly, for choosing the probe: the blank and the
// common letters of Finnish and English score high, every other character 1.
int commonness(uint8_t c) {
    static constexpr char common[] = "aitnesloukrmvhjypdgcbf";
    uint8_t folded = cp437_fold_case(c);
    if (c == ' ') return 100;
    for (int i = 0; common[i] != 0; ++i)
        if (folded == cp437_fold_case(static_cast<uint8_t>(common[i]))) return 50 - i;
    return 1;
}

// The probe at the two least common characters of the text (the first and the last when they
// are as rare as any): of each, the last byte, which in UTF-8 tells the letters apart.
Probe probe_for(const ScanPattern& p, std::string_view text) {
    int pick[2] = {0, p.chars - 1};
    if (p.chars > 2) {
        auto rarer = [&](int a, int b) {
            return commonness(static_cast<uint8_t>(text[static_cast<size_t>(a)])) <
                   commonness(static_cast<uint8_t>(text[static_cast<size_t>(b)]));
        };
        for (int k = 0; k < p.chars; ++k)
            if (rarer(k, pick[0])) pick[0] = k;
        pick[1] = pick[0] == 0 ? p.chars - 1 : 0;
        for (int k = 0; k < p.chars; ++k)
            if (k != pick[0] && rarer(k, pick[1])) pick[1] = k;
    }
    Probe q;
    for (int i = 0; i < 2; ++i) {
        int k = pick[i];
        int last = p.length[k] - 1;
        uint8_t a = p.cases[k][0][last], b = p.cases[k][1][last];
        q.at[i] = p.offset[k] + static_cast<size_t>(last);
        q.bits[i] = repeated_byte(a ^ b);
        q.value[i] = repeated_byte(a | b);
    }
    return q;
}

// True when the text stands at `at`, each character in either of its cases.
bool matches_at(const ScanPattern& p, const uint8_t* at) {
    for (int k = 0; k < p.chars; ++k) {
        const uint8_t* s = at + p.offset[k];
        const uint8_t(&cases)[2][3] = p.cases[k];
        if (p.length[k] == 1) {
            if (s[0] != cases[0][0] && s[0] != cases[1][0]) return false;
        } else if (std::memcmp(s, cases[0], p.length[k]) != 0 &&
                   std::memcmp(s, cases[1], p.length[k]) != 0) {
            return false;
        }
    }
    return true;
}

// The places among the sixteen from `at` where a match can begin, as bytes all ones, else 0.
auto candidates_at(const Probe& q, const uint8_t* at) {
    ByteVector a = load_bytes(at + q.at[0]);
    ByteVector z = load_bytes(at + q.at[1]);
    return ((a | q.bits[0]) == q.value[0]) & ((z | q.bits[1]) == q.value[1]);
}

// Sixteen bytes that are each all ones or 0 as sixteen bits, the first byte the lowest bit.
template <class Vector>
uint32_t byte_mask(const Vector& v) {
    uint64_t halves[2];
    std::memcpy(halves, &v, sizeof halves);
    uint32_t mask = 0;
    for (int h = 0; h < 2; ++h) {
        // One bit of each byte, gathered into the top byte by the multiplication: bit k of the
        // result comes from byte k. Memory order is the order of the lanes.
        uint64_t bits = halves[h] & 0x0101010101010101ull;
        if (std::endian::native == std::endian::big) bits = __builtin_bswap64(bits);
        mask |= static_cast<uint32_t>((bits * 0x0102040810204080ull) >> 56) << (8 * h);
    }
    return mask;
}

// The first place among the `count` (at most sixteen) from `i` that begins a match, or -1.
int first_match_among(const ScanPattern& p, const Probe& q, const uint8_t* t, size_t i,
                      size_t count) {
    uint32_t mask = byte_mask(candidates_at(q, t + i));
    if (count < vector_width) mask &= (1u << count) - 1;
    while (mask != 0) {
        int k = std::countr_zero(mask);
        if (matches_at(p, t + i + static_cast<size_t>(k))) return k;
        mask &= mask - 1;
    }
    return -1;
}

// Where the first match at or after `from` that ends by `end` begins, or `end`. Thirty-two
// places are looked at a turn, and only a turn with a candidate is looked at closer. The vectors
// read up to 31 bytes past `end`.
size_t find_match(const ScanPattern& p, const Probe& q, const uint8_t* t, size_t from, size_t end) {
    size_t m = static_cast<size_t>(p.bytes);
    if (from > end || end - from < m) return end;
    size_t places = end - m + 1 - from;
    for (size_t i = from; i < from + places; i += 2 * vector_width) {
        if (all_clear(candidates_at(q, t + i) | candidates_at(q, t + i + vector_width))) continue;
        size_t left = from + places - i;
        for (size_t half = 0; half < 2 && half * vector_width < left; ++half) {
            size_t at = i + half * vector_width;
            int k = first_match_among(p, q, t, at,
                                      std::min<size_t>(vector_width, left - half * vector_width));
            if (k >= 0) return at + static_cast<size_t>(k);
        }
    }
    return end;
}

// The code page 437 character at `t[i]` (decoded from UTF-8 when `utf8`, "?" for a character
// that the code page lacks), and how many bytes it takes.
uint8_t char_at(const uint8_t* t, size_t i, size_t end, bool utf8, size_t& length) {
    length = 1;
    if (!utf8 || t[i] < 0x80) return t[i];
    long c = decode_utf8(t + i, end - i, length);
    int mapped = c < 0 ? -1 : unicode_to_cp437(static_cast<char32_t>(c));
    if (c < 0) length = 1;
    return mapped < 0 ? '?' : static_cast<uint8_t>(mapped);
}

// Where the line that holds byte `at` begins: after the CR before it and the LF that belongs to
// that line end.
size_t line_start(const uint8_t* t, size_t text_start, size_t at) {
    size_t i = at;
    while (i > text_start && t[i - 1] != '\r')
        --i;
    if (i > text_start && i < at && t[i] == '\n') ++i;
    return i;
}

// The excerpt of the line [start, end) whose match begins at byte `match`.
void make_excerpt(const ScanPattern& p, const uint8_t* t, size_t start, size_t end, size_t match,
                  bool utf8, int width, TipMatches& out) {
    int match_char = 0;
    size_t length = 0;
    for (size_t i = start; i < match; i += length) {
        char_at(t, i, end, utf8, length);
        ++match_char;
    }
    int first = match_char + p.chars <= width ? 0 : std::max(0, match_char - excerpt_context);
    out.first_line.clear();
    int index = 0;
    for (size_t i = start; i < end && static_cast<int>(out.first_line.size()) < width;
         i += length, ++index) {
        uint8_t c = char_at(t, i, end, utf8, length);
        if (index >= first) out.first_line += static_cast<char>(c);
    }
    out.mark_column = match_char - first;
    out.mark_length = std::clamp(width - out.mark_column, 0, p.chars);
}

}  // namespace

bool prepare_tip_pattern(std::string_view text, TipPattern& p) {
    p.cp437 = ScanPattern{};
    p.utf8 = ScanPattern{};
    p.text.clear();
    if (text.empty() || text.size() > static_cast<size_t>(tip_scan_max_chars)) return false;
    p.text = text;
    for (char ch : text) {
        uint8_t b = static_cast<uint8_t>(ch);
        uint8_t other = cp437_other_case(b);
        add_char(p.cp437, b, other, false);
        add_char(p.utf8, b, other, true);
    }
    return true;
}

void scan_tip_bytes(const TipPattern& p, const uint8_t* bytes, size_t n, int width,
                    TipMatches& out) {
    out.lines = 0;
    out.first_line.clear();
    out.mark_column = 0;
    out.mark_length = 0;
    if (p.cp437.chars == 0) return;
    const void* z = std::memchr(bytes, ctrl_z, n);
    size_t end = z != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(z) - bytes) : n;
    Utf8Check check;
    check_utf8(check, bytes, end, true);
    bool utf8 = is_utf8_text(check);
    size_t start = utf8 && end >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    const ScanPattern& sp = utf8 ? p.utf8 : p.cp437;
    Probe q = probe_for(sp, p.text);
    for (size_t pos = start;;) {
        size_t hit = find_match(sp, q, bytes, pos, end);
        if (hit >= end) return;
        const void* cr = std::memchr(bytes + hit, '\r', end - hit);
        size_t line_end =
            cr != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(cr) - bytes) : end;
        if (out.lines == 0)
            make_excerpt(sp, bytes, line_start(bytes, start, hit), line_end, hit, utf8, width, out);
        ++out.lines;
        if (line_end >= end) return;
        pos = line_end + 1;
    }
}
