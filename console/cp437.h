// Code page 437, the PC character set, as one table of 256 Unicode code points used both ways:
// glyphs out to the terminal, typed characters and UTF-8 files in; the one UTF-8 codec that the
// terminal, the file reader and the editor's hand-over share; and the letter case of the code
// page, as a second table, for comparing text without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The Unicode code point of the glyph that the PC shows for code page 437 byte `b` (the symbols
// of 1-31 and 127 included; 0 and 255 show as a blank).
char32_t cp437_to_unicode(uint8_t b);
// The code page 437 byte for code point `c`, or -1 when the code page lacks the character.
int unicode_to_cp437(char32_t c);
// Byte `b` with its letter case folded away: the capital form where code page 437 has one (ä gives
// Ä, é É, z Z), else `b` itself. Two bytes are the same letter but for case exactly when their
// folds are equal.
uint8_t cp437_fold_case(uint8_t b);
// The other case of byte `b`: the one other byte that folds as it does (the fold pairs each
// capital with at most one small letter), or `b` itself.
uint8_t cp437_other_case(uint8_t b);
// Appends the UTF-8 form of code point `c`.
void append_utf8(std::string& out, char32_t c);
// What decode_utf8 gives for bytes that begin a valid sequence but end before it does.
constexpr long utf8_incomplete = -2;
// Decodes the UTF-8 character at `p` (`n` bytes available, at least one) into its code point,
// its length in bytes in `length`. -1 when the bytes are no character (a byte that cannot lead,
// a wrong continuation byte, an overlong form, a surrogate, a value above U+10FFFF), as soon as
// the first wrong byte shows; utf8_incomplete when all `n` bytes fit but the character goes on.
long decode_utf8(const uint8_t* p, size_t n, size_t& length);
// `text` decoded from UTF-8 into code page 437, a byte order mark at its start skipped and a
// character that the code page lacks as "?"; false when `text` is not UTF-8 or holds no
// multi-byte sequence, and so is code page 437 already.
bool utf8_to_cp437(std::string_view text, std::string& out);
// Code page 437 text as UTF-8, each byte by its glyph; 0 and 255 become blanks. Control codes
// turn into their glyphs too, so this is for showing text, not for files with line ends.
std::string cp437_to_utf8(const std::string& text);
// Appends code page 437 text as a file holds it in UTF-8: the bytes below 128 (line ends and
// other controls too) as they are, 255 as the no-break space, every other byte by its glyph.
void append_cp437_as_utf8(std::string& out, std::string_view text);
// Code page 437 text as a file holds it in UTF-8 (see append_cp437_as_utf8).
std::string cp437_as_utf8(std::string_view text);
// `text` in code page 437: decoded when it is UTF-8 (see utf8_to_cp437), else as it is.
std::string as_cp437(std::string_view text);
