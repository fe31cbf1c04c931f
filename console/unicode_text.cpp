// Unicode text through utf8proc: its tables follow the Unicode version it was built with, which
// the system updates, so the widths and compositions agree with the terminals of the same
// system far better than tables of our own, and unlike wcwidth they do not hang on the locale.
#include "console/unicode_text.h"

#include <utf8proc.h>

#include <cstdint>

#include "console/cp437.h"

namespace {

// The code page 437 forms of the punctuation that today's editors write and the code page
// lacks, by code point.
struct NearForm {
    char32_t c;
    const char* cp437;
};
constexpr NearForm near_forms[] = {
    {0x2010, "-"},   {0x2011, "-"},  {0x2012, "-"},   {0x2013, "-"},   {0x2014, "-"},
    {0x2015, "-"},   {0x2018, "'"},  {0x2019, "'"},   {0x201A, "'"},   {0x201B, "'"},
    {0x201C, "\""},  {0x201D, "\""}, {0x201E, "\""},  {0x201F, "\""},  {0x2026, "..."},
    {0x2032, "'"},   {0x2033, "\""}, {0x2039, "<"},   {0x203A, ">"},   {0x2212, "-"},
    {0x20AC, "EUR"}, {0x2122, "TM"}, {0x00A9, "(C)"}, {0x00AE, "(R)"}, {0x00D7, "x"},
    {0x2022, "*"},
};

// The code page 437 form of `c` without marks or in its compatibility form (ő as o, ﬁ as fi),
// appended to `out`; false when that form holds a character that the code page lacks.
bool append_plain_form(std::string& out, char32_t c) {
    utf8proc_int32_t parts[18];
    utf8proc_ssize_t n = utf8proc_decompose_char(
        static_cast<utf8proc_int32_t>(c), parts, 18,
        static_cast<utf8proc_option_t>(UTF8PROC_COMPAT | UTF8PROC_STRIPMARK | UTF8PROC_DECOMPOSE),
        nullptr);
    if (n <= 0 || n > 18) return false;
    std::string form;
    for (utf8proc_ssize_t i = 0; i < n; ++i) {
        int b = unicode_to_cp437(static_cast<char32_t>(parts[i]));
        if (b < 0 || b < 32) return false;
        form += static_cast<char>(b);
    }
    out += form;
    return true;
}

}  // namespace

std::u32string composed_text(std::string_view utf8) {
    const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
    std::u32string points(utf8.size(), U'\0');
    auto options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE);
    if (!utf8.empty()) {
        // Decomposition never makes a text of n bytes longer than 3n code points or so; the
        // call says how much it needs where the buffer is short.
        for (int attempt = 0; attempt < 2; ++attempt) {
            utf8proc_ssize_t n =
                utf8proc_decompose(p, static_cast<utf8proc_ssize_t>(utf8.size()),
                                   reinterpret_cast<utf8proc_int32_t*>(points.data()),
                                   static_cast<utf8proc_ssize_t>(points.size()), options);
            if (n < 0) break;
            if (static_cast<size_t>(n) > points.size()) {
                points.resize(static_cast<size_t>(n));
                continue;
            }
            n = utf8proc_normalize_utf32(reinterpret_cast<utf8proc_int32_t*>(points.data()), n,
                                         options);
            points.resize(n < 0 ? 0 : static_cast<size_t>(n));
            return points;
        }
    }
    points.clear();
    size_t i = 0;
    while (i < utf8.size()) {
        size_t length;
        long c = decode_utf8(p + i, utf8.size() - i, length);
        points += c < 0 ? replacement_char : static_cast<char32_t>(c);
        i += c < 0 ? 1 : length;
    }
    return points;
}

int character_columns(char32_t c) {
    if (c < 0x20 || c > 0x10FFFF) return 1;
    int width = utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
    // Format characters (the zero-width joiner, the variation selectors) take no column of
    // their own either.
    if (utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_CF) return 0;
    return width < 0 ? 1 : width;
}

bool is_unshowable(char32_t c) {
    if (c > 0x10FFFF) return true;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
        case UTF8PROC_CATEGORY_CN:
        case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CO:
            return true;
        default:
            return false;
    }
}

void append_nearest_cp437(std::string& out, std::string_view utf8) {
    for (char32_t c : composed_text(utf8)) {
        int b = unicode_to_cp437(c);
        if (b >= 0) {
            out += static_cast<char>(b);
            continue;
        }
        const NearForm* near = nullptr;
        for (const NearForm& f : near_forms)
            if (f.c == c) near = &f;
        if (near != nullptr) {
            out += near->cp437;
        } else if (!append_plain_form(out, c) && character_columns(c) != 0) {
            out += '?';
        }
    }
}
