// The code page 437 glyphs that the screens are drawn with, by name: blocks, the double-line
// frame, the blank of character 255, the arrows and the diamond.
#pragma once

constexpr char glyph_diamond = '\x04';
constexpr char glyph_arrow_up = '\x18';
constexpr char glyph_arrow_down = '\x19';
constexpr char glyph_double_vertical = '\xBA';
constexpr char glyph_double_top_right = '\xBB';
constexpr char glyph_double_bottom_right = '\xBC';
constexpr char glyph_double_bottom_left = '\xC8';
constexpr char glyph_double_top_left = '\xC9';
constexpr char glyph_double_horizontal = '\xCD';
constexpr char glyph_full_block = '\xDB';
constexpr char glyph_lower_half_block = '\xDC';
constexpr char glyph_upper_half_block = '\xDF';
constexpr char glyph_blank = '\xFF';  // shows as a blank, but is not one to the programs
