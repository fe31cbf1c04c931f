// Code page 437, the PC character set, as one table of 256 Unicode code points used both ways:
// glyphs out to the terminal, typed characters and UTF-8 files in.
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
// Decodes the UTF-8 sequence at the start of `s` (its first byte 0x80 or above) into a code
// point and its length in bytes; -1 when it is none (cut off, overlong, a surrogate, above
// U+10FFFF).
long decode_utf8(std::string_view s, size_t& length);
// Appends the UTF-8 form of code point `c`.
void append_utf8(std::string& out, char32_t c);
// Code page 437 text as UTF-8, each byte by its glyph; 0 and 255 become blanks. Control codes
// turn into their glyphs too, so this is for showing text, not for files with line ends.
std::string cp437_to_utf8(const std::string& text);
