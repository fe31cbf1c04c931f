// The code page 437 table, the UTF-8 codec, and the conversions built on them.
#include "console/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Glyph of each code page 437 byte. 0 and 255 are blanks; 1-31 and 127 are the PC's symbols.
constexpr char32_t glyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0-7
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 8-15
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16-23
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 24-31
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 32-39
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 40-47
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 48-55
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 56-63
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 64-71
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 72-79
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 80-87
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 88-95
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 96-103
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 104-111
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 112-119
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 120-127
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128-135
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136-143
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144-151
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 152-159
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160-167
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168-175
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176-183
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 184-191
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192-199
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 200-207
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208-215
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 216-223
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224-231
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 232-239
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240-247
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,  // 248-255
};

// The capital of each code page 437 byte, where the code page has both forms of the letter: a-z,
// the accented pairs (ü Ü, é É, ä Ä, å Å, ç Ç, æ Æ, ö Ö, ñ Ñ) and the Greek pairs σ Σ and φ Φ.
// Every other byte, a small letter without a capital in the code page among them (à, ß, ÿ, α),
// is its own capital.
constexpr uint8_t capitals[256] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,   // 0-15
    16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,   // 16-31
    32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,   // 32-47
    48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,   // 48-63
    64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,   // 64-79
    80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,   // 80-95
    96,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,   // 96-111
    80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  123, 124, 125, 126, 127,  // 112-127
    128, 154, 144, 131, 142, 133, 143, 128, 136, 137, 138, 139, 140, 141, 142, 143,  // 128-143
    144, 146, 146, 147, 153, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159,  // 144-159
    160, 161, 162, 163, 165, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175,  // 160-175
    176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191,  // 176-191
    192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207,  // 192-207
    208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223,  // 208-223
    224, 225, 226, 227, 228, 228, 230, 231, 232, 233, 234, 235, 236, 232, 238, 239,  // 224-239
    240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255,  // 240-255
};

// (code point, byte) pairs sorted by code point, for the reverse look-up.
struct ReverseTable {
    // Each code point occurs once after the constructor's overrides: bytes 0, 32 and 255 all share
    // U+0020 in `glyphs`, and moving 0 and 255 elsewhere leaves the space to byte 32 alone.
    std::array<std::pair<char32_t, uint8_t>, 256> entries;
    // The overrides find their entries by index, which equals the byte only until the sort, so the
    // sort has to stay last. The symbols they replace then have no entry: U+263A, U+00B6 and
    // U+00A7 look up as -1, although bytes 1, 20 and 21 show them.
    ReverseTable() {
        for (int b = 0; b < 256; ++b)
            entries[b] = {glyphs[b], static_cast<uint8_t>(b)};
        // Characters typed or read from files are the plain ones: control codes and the blank
        // stand for themselves, never for the PC's picture of them.
        for (int b = 0; b < 32; ++b)
            entries[b] = {static_cast<char32_t>(b), static_cast<uint8_t>(b)};
        entries[127] = {0x7F, 127};
        entries[255] = {0xA0, 255};
        // Pairs compare by code point first, the order that the binary search in unicode_to_cp437
        // depends on.
        std::sort(entries.begin(), entries.end());
    }
};

// The table is built and sorted on the first call and only read afterwards; the language makes
// that first construction happen once even when threads race to it.
const ReverseTable& reverse_table() {
    static const ReverseTable table;
    return table;
}

}  // namespace

char32_t cp437_to_unicode(uint8_t b) {
    return glyphs[b];
}

uint8_t cp437_fold_case(uint8_t b) {
    return capitals[b];
}

// Searches the fold table for another byte with the same fold: 'a' (97) folds to 65 and finds 65,
// while 'A' (65) passes over itself and finds 97. The first match is the answer only because no
// fold is shared by more than two bytes.
uint8_t cp437_other_case(uint8_t b) {
    for (int x = 0; x < 256; ++x)
        if (x != b && capitals[x] == capitals[b]) return static_cast<uint8_t>(x);
    return b;
}

int unicode_to_cp437(char32_t c) {
    const auto& e = reverse_table().entries;
    // Byte 0 is the lowest second member, so the search cannot step past an entry for `c`. U+00E9
    // lands on {0xE9, 130} and gives 130; U+20AC lands on the next higher entry, U+2219, and gives
    // -1.
    auto it = std::lower_bound(e.begin(), e.end(), std::pair<char32_t, uint8_t>{c, 0});
    // The end is reached for code points above the table's highest, U+25A0, and must be ruled out
    // before `it` is read.
    if (it == e.end() || it->first != c) return -1;
    return it->second;
}

// The size of `c` picks one to four bytes; the lead byte takes the top bits and each later byte
// six more. U+2551 gives E2 95 91. The value is not checked, so the caller must pass a valid code
// point.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The lead byte sets the length and the first payload bits, then each continuation byte adds six
// bits: E2 82 AC goes 0x2, 0x82, 0x20AC. `length` is set before the continuation bytes are
// checked, so it counts as the size of a character only when the result is not negative.
long decode_utf8(const uint8_t* p, size_t n, size_t& length) {
    uint8_t lead = p[0];
    uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    long c;
    if (lead < 0x80) {
        length = 1;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // C0 and C1 are left out of this range because they could only encode values below 0x80,
        // which take one byte.
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        // E0 A0 80 is U+0800, the first value that needs three bytes.
        if (lead == 0xE0) low = 0xA0;   // overlong
        // ED 9F BF is U+D7FF, the last value before the surrogates.
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        // F0 90 80 80 is U+10000, the first value that needs four bytes.
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        // Lead bytes 80-C1 and F5-FF end here, with `length` left untouched.
        return -1;
    }
    for (size_t i = 1; i < length; ++i) {
        // Tested before the byte is read, and only after all earlier bytes have passed, so a wrong
        // byte wins over a short buffer. The key decoder relies on this when it offers a character
        // one byte at a time.
        if (i >= n) return utf8_incomplete;
        uint8_t b = p[i];
        if (i == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return -1;
        c = (c << 6) | (b & 0x3F);
    }
    return c;
}

// `text` must not view `out`, which is cleared before the reading starts. After a false result
// caused by bad bytes, `out` holds just the part decoded so far.
bool utf8_to_cp437(std::string_view text, std::string& out) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
    bool any = false;
    out.clear();
    for (size_t i = 0; i < text.size();) {
        if (bytes[i] < 0x80) {
            out += text[i++];
            continue;
        }
        size_t length = 0;
        long c = decode_utf8(bytes + i, text.size() - i, length);
        // This takes in utf8_incomplete too: a character cut off at the end of the text makes the
        // whole text count as not UTF-8.
        if (c < 0) return false;
        int cp = unicode_to_cp437(static_cast<char32_t>(c));
        out += cp < 0 ? '?' : static_cast<char>(cp);
        // Set even when the character became "?", since a valid multi-byte sequence is what marks
        // the text as UTF-8.
        any = true;
        i += length;
    }
    return any;
}

std::string cp437_to_utf8(const std::string& text) {
    std::string out;
    // Two bytes per character is a starting guess; box-drawing glyphs take three, and the string
    // grows as needed.
    out.reserve(text.size() * 2);
    // The unsigned type keeps bytes from 128 up from becoming negative indexes where char is
    // signed.
    for (unsigned char b : text)
        append_utf8(out, glyphs[b]);
    return out;
}

// utf8_to_cp437 turns the bytes from 128 up back into themselves, 255 by way of U+00A0. `text`
// must not view `out`, whose storage may move as it grows.
void append_cp437_as_utf8(std::string& out, std::string_view text) {
    for (char c : text) {
        uint8_t b = static_cast<uint8_t>(c);
        if (b < 0x80) {
            out += c;
        } else {
            // 255 is the no-break space in text; as a glyph it would be a plain blank.
            append_utf8(out, b == 255 ? U'\u00A0' : glyphs[b]);
        }
    }
}

std::string cp437_as_utf8(std::string_view text) {
    std::string out;
    append_cp437_as_utf8(out, text);
    return out;
}

std::string as_cp437(std::string_view text) {
    std::string decoded;
    // The bytes C3 A9 decode to the single byte 130 (é), while a lone byte 130 cannot lead a UTF-8
    // character, so that text is returned unchanged.
    return utf8_to_cp437(text, decoded) ? decoded : std::string(text);
}
