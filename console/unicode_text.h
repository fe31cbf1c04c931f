// Unicode text for the screen and for printers, over utf8proc's character data: the composed form
// (NFC) of a UTF-8 text, how many columns a terminal gives a character, which characters have no
// glyph to show, and the nearest code page 437 form of a text for a PC printer.
#pragma once

#include <string>
#include <string_view>

#include "console/screen.h"

// A UTF-8 text as code points in composed form (NFC); a byte that begins no character becomes
// replacement_char, and then the text is left as it is.
std::u32string composed_text(std::string_view utf8);
// Columns that a terminal gives `c`: 2 for East Asian wide characters and most emoji, 0 for a
// combining or zero-width character, which joins the one before it, else 1.
int character_columns(char32_t c);
// True for a character that has no glyph of its own: a control character, an unassigned, private
// use or surrogate code point.
bool is_unshowable(char32_t c);
// Appends the code page 437 form of the UTF-8 `text`, for a PC printer: each character as the
// code page has it, else its nearest form (“ ” as ", — as -, … as ..., a letter with a mark that
// the code page lacks as the plain letter), else "?"; a combining mark left over is dropped.
void append_nearest_cp437(std::string& out, std::string_view utf8);
