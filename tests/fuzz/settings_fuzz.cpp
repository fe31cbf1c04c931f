// Fuzzing the CFG reader. The input is a CFG file, read as the browser reads it at start: the
// only error it may hold is 106 (a number that is not one), and after validation every colour
// lies in its range. Settings read without an error, written as the browser writes CFG at its
// end, read back the same; so do settings made from the input's first bytes, with any selector
// mode (a Ctrl-Z one written as "+") and any colours in range. What a CFG lacks at its end
// reads as the replacement values, never as a Ctrl-Z mode.
#include <cstddef>
#include <cstdint>
#include <string>

#include "browser/settings.h"
#include "catalogue/catalogue_path.h"
#include "console/failure.h"
#include "fuzz/fuzz_support.h"

namespace {

// The colour fields and their ranges, all starting at 0.
struct ColourRange {
    int16_t SettingsRecord::*field;
    int16_t high;
};

const ColourRange colour_ranges[] = {
    {&SettingsRecord::list_text_color, 15},
    {&SettingsRecord::selected_game_color, 15},
    {&SettingsRecord::border_color, 15},
    {&SettingsRecord::list_background, 7},
    {&SettingsRecord::selected_menu_background, 7},
    {&SettingsRecord::screen_background, 7},
    {&SettingsRecord::selector_color, 7},
    {&SettingsRecord::viewer_menu_color, 7},
    {&SettingsRecord::viewer_menu_text_color, 15},
    {&SettingsRecord::viewer_background, 7},
    {&SettingsRecord::viewer_text_color, 15},
    {&SettingsRecord::viewer_header_color, 15},
};

constexpr char ctrl_z = 26;

// Settings as the browser has them after reading and validating `file` as its CFG; the error
// held, if any, in `error`.
SettingsRecord read_cfg(const std::string& file, int& error) {
    fuzz_write_file(fuzz_scratch_dir() + "/CFG", file);
    Catalogue.program_dir = fuzz_scratch_dir();
    clear_failure();
    Settings = SettingsRecord{};
    read_settings("CFG");
    error = held_error();
    clear_failure();
    validate_settings();
    return Settings;
}

// What the settings `s` read back as once the browser has written them.
void check_written_settings_read_back(const SettingsRecord& s) {
    Settings = s;
    std::string written = format_settings();
    int error = 0;
    SettingsRecord back = read_cfg(written, error);
    fuzz_check(error == 0, "a CFG as the browser writes it holds an error");
    // A mode of Ctrl-Z as the first byte would end the text before the colours: it is written
    // as "+".
    SettingsRecord expected = s;
    if (s.selector_mode == ctrl_z) expected.selector_mode = '+';
    fuzz_check(back == expected, "settings written and read back differ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int error = 0;
    SettingsRecord read = read_cfg(std::string(reinterpret_cast<const char*>(data), size), error);
    fuzz_check(error == 0 || error == error_invalid_number, "CFG gave an error other than 106");
    fuzz_check(read.selector_mode != ctrl_z, "a Ctrl-Z mode was read");
    for (const ColourRange& c : colour_ranges)
        fuzz_check(read.*c.field >= 0 && read.*c.field <= c.high, "a colour out of its range");
    if (error == 0) check_written_settings_read_back(read);

    FuzzInput in{data, size};
    SettingsRecord made;
    made.selector_mode = static_cast<char>(in.byte());
    for (const ColourRange& c : colour_ranges)
        made.*c.field = static_cast<int16_t>(in.pick(c.high + 1));
    check_written_settings_read_back(made);
    return 0;
}
