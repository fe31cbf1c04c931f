// Code page 437, the PC character set, as one table of 256 Unicode code points used both ways:
// glyphs out to the terminal, typed characters and UTF-8 files in; and its letter case, as a
// second table, for comparing text without regard to case.
#pragma once

#include <cstdint>
#include <string>

// The Unicode code point of the glyph that the PC shows for code page 437 byte `b` (the symbols
// of 1-31 and 127 included; 0 and 255 show as a blank).
char32_t cp437_to_unicode(uint8_t b);
// The code page 437 byte for code point `c`, or -1 when the code page lacks the character.
int unicode_to_cp437(char32_t c);
// Byte `b` with its letter case folded away: the capital form where code page 437 has one (ä gives
// Ä, é É, z Z), else `b` itself. Two bytes are the same letter but for case exactly when their
// folds are equal.
uint8_t cp437_fold_case(uint8_t b);
// Appends the UTF-8 form of code point `c`.
void append_utf8(std::string& out, char32_t c);
// Code page 437 text as UTF-8, each byte by its glyph; 0 and 255 become blanks. Control codes
// turn into their glyphs too, so this is for showing text, not for files with line ends.
std::string cp437_to_utf8(const std::string& text);
