// The game list screen and its navigation. The names live in TipLines, which the viewer also
// uses, so every full drawing reads the game list again; the first-character jump reads the
// list file from the top each time instead of searching the names in memory.
#include "browser/list_screen.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "browser/help_screens.h"
#include "browser/pelikonsti.h"
#include "browser/quit_box.h"
#include "browser/settings.h"
#include "browser/tip_lines.h"
#include "catalogue/text_file.h"
#include "console/console.h"
#include "console/failure.h"

ListState List;

namespace {

constexpr int window_rows = 15;
constexpr int name_field_width = 53;  // columns 16 to 68
constexpr char blank_glyph = '\xFF';  // character 255 shows as a blank

// The name of game i as the window shows it, or nothing for a game that is not there.
std::string_view game_name(int i) {
    if (i < 0 || i > last_shown_game()) return {};
    return tip_line(i);
}

// Writes a name at column 16 of `row` with the filler that covers the rest of the field. A name
// longer than the field is cut at the window's right edge.
void write_name(int row, std::string_view name) {
    name = name.substr(0, name_field_width);
    goto_xy(16, row);
    std::string text(name);
    text.append(name_field_width - name.size(), blank_glyph);
    write_glyphs(text);
}

// The position counter, " 7/712 ".
std::string position_counter() {
    return " " + std::to_string(List.selected_index + 1) + "/" +
           std::to_string(Browser.last_game_index + 1) + " ";
}

// The position counter on the frame's top edge from column 57.
void write_position_counter() {
    set_text_color(Settings.border_color);
    set_text_background(Settings.list_background);
    goto_xy(57, 6);
    write_text(position_counter());
}

// The window with game selected_index on its top row, and the counter.
void draw_window() {
    check_io("draw_window");
    set_text_background(Settings.selector_color);
    set_text_color(Settings.selected_game_color);
    write_name(7, game_name(List.selected_index));
    set_text_background(Settings.list_background);
    set_text_color(Settings.list_text_color);
    for (int k = 0; k < window_rows - 1; ++k)
        write_name(8 + k, game_name(List.selected_index + 1 + k));
    List.last_jump_key = '0';
    // The edge behind the counter is mended where a longer counter stood before; its place
    // follows the counter's own length, so a short list's frame is mended as well. The mend
    // stops before the corner at column 69, which a list of 1000 games or more would reach.
    set_text_color(Settings.border_color);
    int edge = 57 + static_cast<int>(position_counter().size());
    goto_xy(edge, 6);
    write_text(repeated('\xCD', std::clamp(69 - edge, 0, 3)));
    write_position_counter();
}

// Reads the first 786 lines of the game list into TipLines.
void load_game_names() {
    static TextFile f;
    open_text_file(f, Browser.start_dir + "\\a\\AZLISTA");
    read_tip_lines(f, list_name_capacity);
    close_text_file(f);
}

}  // namespace

int16_t last_shown_game() {
    return std::min<int16_t>(Browser.last_game_index, list_name_capacity - 1);
}

void clear_for_list_screen() {
    set_text_background(Settings.screen_background);
    set_text_color(Settings.list_background);
    clear_screen();
    put_cell(80, 25, '\xDB');
}

void draw_list_screen() {
    const SettingsRecord& s = Settings;
    set_text_background(s.list_background);
    goto_xy(1, 1);
    write_text(repeated(' ', 80));
    goto_xy(3, 1);
    set_text_color(s.border_color);
    write_text("L");
    set_text_color(s.list_text_color);
    write_text("opeta");
    goto_xy(16, 1);
    set_text_color(s.border_color);
    write_text("M");
    set_text_color(s.list_text_color);
    write_text("uuta infoa");
    goto_xy(34, 1);
    set_text_color(s.border_color);
    write_text("F1");
    set_text_color(s.list_text_color);
    write_text("=Napit");
    goto_xy(65, 1);
    write_text("Kello: ");
    set_text_color(s.border_color);
    write_time();
    goto_xy(80, 1);
    set_text_color(s.list_background);
    write_text("k");

    set_text_color(s.border_color);
    goto_xy(13, 6);
    write_text("\xC9" + repeated('\xCD', 55) + "\xBB");
    for (int row = 7; row <= 21; ++row) {
        goto_xy(13, row);
        write_text("\xBA" + repeated(' ', 55) + "\xBA");
    }
    goto_xy(13, 22);
    write_text("\xC8" + repeated('\xCD', 55) + "\xBC");

    set_text_color(0);
    set_text_background(s.screen_background);
    for (int row = 7; row <= 22; ++row) {
        goto_xy(70, row);
        write_text("\xDB");
    }
    goto_xy(14, 23);
    write_text(repeated('\xDF', 57));

    set_text_background(s.selector_color);
    goto_xy(14, 7);
    write_text(repeated(' ', 55));

    // The title bar stops at column 79: a character in the last cell would scroll the screen.
    std::string bar = "[ ]" + repeated(' ', 76);
    bar.replace(33, 15, "PELIKONSTI V3.5");
    set_text_color(s.list_text_color);
    set_text_background(s.list_background);
    goto_xy(1, 25);
    write_text(bar);
    set_text_color(s.border_color);
    goto_xy(15, 25);
    write_text("\x04");
    goto_xy(67, 25);
    write_text("\x04");

    load_game_names();
}

void show_list_top() {
    List.last_jump_key = '0';
    set_text_background(Settings.list_background);
    set_text_color(Settings.list_text_color);
    for (int k = 0; k < window_rows; ++k)
        write_name(7 + k, game_name(k));
    set_text_background(Settings.selector_color);
    goto_xy(14, 7);
    write_text(repeated(' ', 55));
    set_text_color(Settings.selected_game_color);
    write_name(7, game_name(0));
    List.selected_index = 0;
    write_position_counter();
    goto_xy(80, 1);
}

void move_down() {
    int16_t last = last_shown_game();
    if (last < 0) {
        List.selected_index = 0;
        return;
    }
    if (List.selected_index >= last) {
        List.selected_index = last;
        return;
    }
    ++List.selected_index;
    draw_window();
}

void move_up() {
    if (List.selected_index <= 0) {
        List.selected_index = 0;
        return;
    }
    --List.selected_index;
    draw_window();
}

void list_extended_key() {
    int scan = read_key();
    int16_t last = last_shown_game();
    switch (scan) {
        case scan_f1:
            show_list_key_help();
            break;
        case scan_alt_m:
        case scan_f2:  // for terminals that keep Alt-M for their own menus
            show_info_screen();
            break;
        case scan_alt_l:
            confirm_quit();
            break;
        case scan_up:
            move_up();
            break;
        case scan_down:
            move_down();
            break;
        case scan_pgup:
            List.selected_index = List.selected_index >= 15 ? List.selected_index - 16 : -1;
            move_down();
            break;
        case scan_pgdn:
            List.selected_index =
                List.selected_index < last - 14 ? List.selected_index + 14 : last - 1;
            move_down();
            break;
        case scan_end:
            List.selected_index = last - 1;
            move_down();
            break;
        case scan_home:
            List.selected_index = -1;
            move_down();
            break;
        default:
            break;
    }
}

void jump_to_initial(char key) {
    if (key == List.last_jump_key) return;
    char c = key >= 'a' && key <= 'z' ? static_cast<char>(key - 32) : key;
    static TextFile f;
    open_text_file(f, Browser.start_dir + "\\A\\AZLISTA");
    int16_t last = last_shown_game();
    for (int i = 0; i <= last; ++i) {
        std::string first = read_text_line(f, 1);
        if (!first.empty() && first[0] == c) {
            close_text_file(f);
            List.selected_index = static_cast<int16_t>(i - 1);
            move_down();
            List.last_jump_key = key;
            return;
        }
    }
    close_text_file(f);
}

void draw_selector_mode_marker() {
    set_text_color(Settings.border_color);
    set_text_background(Settings.list_background);
    goto_xy(2, 25);
    write_text(Settings.selector_mode == '+' ? "+" : "-");
    goto_xy(1, 1);
}

void refresh_clock() {
    check_io("refresh_clock");
    set_text_color(Settings.border_color);
    set_text_background(Settings.list_background);
    TimeOfDay t = get_time();
    if (t.minutes != List.clock_minute) {
        goto_xy(72, 1);
        write_text(repeated(' ', 8));
    }
    if (t.seconds != List.clock_second || t.minutes != List.clock_minute) {
        goto_xy(72, 1);
        write_time();
    }
    List.clock_minute = t.minutes;
    List.clock_second = t.seconds;
    goto_xy(80, 1);
}

void poll_clock_until_key() {
    for (;;) {
        refresh_clock();
        if (key_pressed()) return;
        wait_for_key_or_next_second();
    }
}

void write_time() {
    TimeOfDay t = get_time();
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d:%02d", t.hours, t.minutes, t.seconds);
    write_text(text);
}
