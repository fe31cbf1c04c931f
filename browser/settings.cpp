// Reading, validating and writing the settings file CFG. The reader takes the file apart as a
// hand-edited file may come: the mode is the first byte, a number is the first token of the
// next line that has text (at most 32 characters), and only the low 16 bits of a 32-bit value
// are kept; a number missing at the end of the file takes its field's replacement value, and a
// missing mode is "+", so that what is written back reads back the same.
#include "browser/settings.h"

#include <cstdint>
#include <limits>

#include "catalogue/catalogue_path.h"
#include "catalogue/text_file.h"
#include "console/cp437.h"
#include "console/failure.h"

namespace {

constexpr size_t max_token_length = 32;

struct ColourField {
    int16_t SettingsRecord::*field;
    int16_t low;
    int16_t high;
    int16_t replacement;
    const char* label;  // written after the value, code page 437
};

// The colour fields in the order of CFG: lines 6 to 12, then 16 to 20.
const ColourField colour_fields[] = {
    {&SettingsRecord::list_text_color, 0, 15, 0, " Pelilistan tekstin v\x84ri (0-15)"},
    {&SettingsRecord::selected_game_color, 0, 15, 15, " Valittuna olevan pelin v\x84ri (0-15)"},
    {&SettingsRecord::border_color, 0, 15, 15, " Reunojen v\x84ri (0-15)"},
    {&SettingsRecord::list_background, 0, 7, 3, " Pelilistan taustav\x84ri (0-7)"},
    {&SettingsRecord::selected_menu_background, 0, 7, 5,
     " Valittuna olevan valikon taustav\x84ri (0-7)"},
    {&SettingsRecord::screen_background, 0, 7, 1, " Taustan v\x84ri (0-7)"},
    {&SettingsRecord::selector_color, 0, 7, 1, " Valitsimen v\x84ri (0-7)"},
    {&SettingsRecord::viewer_menu_color, 0, 7, 1, " Valikon v\x84ri (0-7)"},
    {&SettingsRecord::viewer_menu_text_color, 0, 15, 15, " Valikon tekstin v\x84ri (0-15)"},
    {&SettingsRecord::viewer_background, 0, 7, 3, " Tausta (0-7)"},
    {&SettingsRecord::viewer_text_color, 0, 15, 0, " Tekstiv\x84ri (0-15)"},
    {&SettingsRecord::viewer_header_color, 0, 15, 15,
     " Laitteistovaatimuksien, valmistajan yms. tekstiv\x84ri (0-15)"},
};
constexpr int list_colour_count = 7;

const char* const colour_legend[] = {
    " 0 = Musta",
    " 1 = Sininen",
    " 2 = Vihre\x84",
    " 3 = Syaani",
    " 4 = Punainen",
    " 5 = Violetinpunainen",
    " 6 = Ruskea",
    " 7 = Vaaleanharmaa",
    " 8 = Tummanruskea",
    " 9 = Vaaleansininen",
    "10 = Vaaleanvihre\x84",
    "11 = Vaalea syaani",
    "12 = Vaaleanpunainen",
    "13 = Vaalea violetinpunainen",
    "14 = Keltainen",
    "15 = Valkoinen",
};

// Reads the number of colour field `c`: blanks and line ends before it are passed over, the
// token is parsed, the rest of its line is skipped. A number missing at the end of the file is
// the field's replacement value. A token that is no integer holds error 106, with the token
// and the file `dos_path` in its detail.
void read_settings_number(TextFile& f, const ColourField& c, const char* dos_path) {
    int16_t& field = Settings.*c.field;
    while (!text_file_at_end(f) && peek_text_char(f) <= 32)
        read_text_char(f);
    if (text_file_at_end(f)) {
        field = c.replacement;
        return;
    }
    std::string token;
    while (token.size() < max_token_length && !text_file_at_end(f) && peek_text_char(f) > 32)
        token += static_cast<char>(read_text_char(f));
    int32_t value = 0;
    if (!parse_settings_number(token, value)) {
        hold_error(error_invalid_number,
                   catalogue_file_detail(dos_path,
                                         "\"" + cp437_to_utf8(token) + "\" ei ole kokonaisluku"));
        return;
    }
    field = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFF));
    skip_text_line(f);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool parse_settings_number(const std::string& token, int32_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    bool hex = i < token.size() && token[i] == '$';
    if (hex) ++i;
    if (i == token.size()) return false;
    // Hexadecimal numbers are 32-bit patterns ($FFFFFFFF is -1); decimal ones must lie within
    // the signed 32-bit range.
    uint64_t magnitude = 0;
    for (; i < token.size(); ++i) {
        int d =
            hex ? hex_digit(token[i]) : (token[i] >= '0' && token[i] <= '9' ? token[i] - '0' : -1);
        if (d < 0) return false;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(d);
        if (magnitude > 0xFFFFFFFFull) return false;
    }
    if (hex) {
        uint32_t bits = static_cast<uint32_t>(magnitude);
        value = static_cast<int32_t>(negative ? 0u - bits : bits);
        return true;
    }
    if (magnitude > (negative ? 2147483648ull : 2147483647ull)) return false;
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                     : static_cast<int32_t>(magnitude);
    return true;
}

TextEncoding read_settings(const char* dos_path) {
    TextFile f;
    open_text_file(f, dos_path);
    TextEncoding encoding = text_file_encoding(f);
    // A mode read at the end of the file (an empty CFG) would be a Ctrl-Z, which would end the
    // file written back before its first line: it is "+".
    char mode = static_cast<char>(read_text_char(f));
    Settings.selector_mode = mode == '\x1A' ? '+' : mode;
    skip_text_line(f);
    for (int skipped = 0; skipped < 4; ++skipped)
        skip_text_line(f);
    for (int i = 0; i < list_colour_count; ++i)
        read_settings_number(f, colour_fields[i], dos_path);
    for (int skipped = 0; skipped < 3; ++skipped)
        skip_text_line(f);
    for (const ColourField& c : colour_fields) {
        if (&c - colour_fields < list_colour_count) continue;
        read_settings_number(f, c, dos_path);
    }
    close_text_file(f);
    return encoding;
}

void validate_settings() {
    for (const ColourField& c : colour_fields) {
        int16_t& v = Settings.*c.field;
        if (v < c.low || v > c.high) v = c.replacement;
    }
}

std::string format_settings() {
    std::string out;
    auto line = [&out](const std::string& text) { out += text + "\r\n"; };
    auto colour_line = [&line](const ColourField& c) {
        line(std::to_string(Settings.*c.field) + c.label);
    };
    // A Ctrl-Z first would end the file before its first line: such a mode is written as "+".
    line(std::string(1, Settings.selector_mode == '\x1A' ? '+' : Settings.selector_mode) +
         " +=valitsin j\x84\x84 katsomasi vinkin kohdalle ja");
    line("  -=valitsin palaa aina pelilistan alkuun.");
    line("");
    line("Pelilistan v\x84rien m\x84\x84ritys:");
    line("");
    for (int i = 0; i < list_colour_count; ++i)
        colour_line(colour_fields[i]);
    line("");
    line("Vinkkien katsonnan v\x84rien m\x84\x84ritys:");
    line("");
    for (const ColourField& c : colour_fields) {
        if (&c - colour_fields >= list_colour_count) colour_line(c);
    }
    line("");
    line("");
    line("V\x84rien vaihtaminen vaikuttaa joissakin kohdissa muuhunkin kuin pelk\x84st\x84\x84n");
    line("siihen mit\x84 on ilmoitettu (esim. pelilistan taustav\x84rin vaihto vaikuttaa my\x94s");
    line("valikkojen v\x84riin).");
    line("");
    line("V\x84rien numerot:");
    line("");
    for (const char* legend : colour_legend)
        line(legend);
    return out;
}
