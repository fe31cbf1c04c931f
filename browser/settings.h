// The browser's settings: the record Settings, read from the hand-edited file CFG at start,
// validated, and written back at the end in the file's 44-line form, which is also a short
// manual for the user who edits it.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/text_file.h"

struct SettingsRecord {
    char selector_mode = '+';
    int16_t list_text_color = 0;
    int16_t selected_game_color = 15;
    int16_t border_color = 15;
    int16_t list_background = 3;
    int16_t selected_menu_background = 5;
    int16_t screen_background = 1;
    int16_t selector_color = 1;
    int16_t viewer_menu_color = 1;
    int16_t viewer_menu_text_color = 15;
    int16_t viewer_background = 3;
    int16_t viewer_text_color = 0;
    int16_t viewer_header_color = 15;
    bool operator==(const SettingsRecord&) const = default;
};
extern SettingsRecord Settings;

// Reads Settings from the file `dos_path` by the reader's rules and returns the file's encoding;
// what the file lacks at its end takes the replacement values ("+" for the mode). A failure is
// held (103 for a missing file, 106 for a number that is not an integer).
TextEncoding read_settings(const char* dos_path);
// Replaces each colour outside its range by that field's replacement value.
void validate_settings();
// The 44 lines of CFG for the current Settings, in code page 437 with CR LF; a Ctrl-Z mode is
// written as "+", since the file would end before its first line.
std::string format_settings();
// Parses a number token of CFG: decimal or "$" and hexadecimal digits, an optional sign, within
// 32 bits; false when the token is no such number.
bool parse_settings_number(const std::string& token, int32_t& value);
