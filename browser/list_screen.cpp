// The game list screen and its navigation. The names live in TipLines, which the viewer also
// uses, so every full drawing puts them there again from the game list's snapshot
// (game_lists.h); the first-character jump looks through the snapshot's names after following
// any change of the catalogue, so that it selects a game that the list shows.
#include "browser/list_screen.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

#include "browser/game_lists.h"
#include "browser/settings.h"
#include "browser/tip_lines.h"
#include "catalogue/catalogue_path.h"
#include "console/console.h"
#include "console/drawing.h"
#include "console/failure.h"
#include "console/glyphs.h"

namespace {

constexpr int name_x = 16;                                             // names start two columns in
constexpr int name_field_width = window_left + window_width - name_x;  // columns 16 to 68
constexpr int frame_right = window_left + window_width;                // the frame's right edge

// The name of game i as the window shows it, or nothing for a game that is not there.
std::string_view game_name(int i) {
    if (i < 0 || i > last_shown_game()) return {};
    return tip_line(i);
}

// Writes a name at column 16 of `row` with the filler that covers the rest of the field. A name
// longer than the field is cut at the window's right edge.
void write_name(int row, std::string_view name) {
    name = name.substr(0, name_field_width);
    static const std::string filler(name_field_width, glyph_blank);
    goto_xy(name_x, row);
    write_glyphs(name);
    write_glyphs(std::string_view(filler).substr(0, name_field_width - name.size()));
}

// The position counter's text, " 7/712 ", built without the heap: it is drawn at every key.
struct CounterText {
    char text[16];  // two 16-bit numbers with their signs, a slash and two blanks
    size_t length = 0;
    std::string_view view() const { return {text, length}; }
};

CounterText position_counter() {
    CounterText c;
    char* end = c.text + sizeof c.text;
    char* p = c.text;
    *p++ = ' ';
    p = std::to_chars(p, end, List.selected_index + 1).ptr;
    *p++ = '/';
    p = std::to_chars(p, end, Browser.last_game_index + 1).ptr;
    *p++ = ' ';
    c.length = static_cast<size_t>(p - c.text);
    return c;
}

// The window with game selected_index on its top row, and the counter.
void draw_window() {
    check_io("draw_window");
    for (int k = 0; k < window_rows; ++k) {
        set_text_background(k == 0 ? Settings.selector_color : Settings.list_background);
        set_text_color(k == 0 ? Settings.selected_game_color : Settings.list_text_color);
        write_name(window_top + k, game_name(List.selected_index + k));
    }
    List.last_jump_key = '0';
    // The edge behind the counter is mended where a longer counter stood before; its place
    // follows the counter's own length, so a short list's frame is mended as well. The mend
    // stops before the corner at column 69, which a list of 1000 games or more would reach.
    set_text_color(Settings.border_color);
    int edge = counter_x + static_cast<int>(position_counter().length);
    write_at(edge, counter_y,
             repeated(glyph_double_horizontal, std::clamp(frame_right - edge, 0, 3)));
    write_position_counter();
}

}  // namespace

int16_t last_shown_game() {
    return std::min<int16_t>(Browser.last_game_index, catalogue_capacity - 1);
}

void write_position_counter() {
    set_text_color(Settings.border_color);
    set_text_background(Settings.list_background);
    write_at(counter_x, counter_y, position_counter().view());
}

void draw_selector_bar() {
    set_text_background(Settings.selector_color);
    write_at(window_left, window_top, repeated(' ', window_width));
}

void clear_for_list_screen() {
    set_text_background(Settings.screen_background);
    set_text_color(Settings.list_background);
    clear_screen();
    put_cell(80, 25, glyph_full_block);
}

void draw_hint_bar_keys() {
    const SettingsRecord& s = Settings;
    // The blanks in the background's own colour, as the cleared screen has them.
    set_text_color(s.list_background);
    set_text_background(s.list_background);
    goto_xy(1, 1);
    write_text(repeated(' ', hint_bar_keys_width));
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
}

void draw_hint_bar_clock() {
    const SettingsRecord& s = Settings;
    // The blanks in the background's own colour, as the cleared screen has them.
    set_text_color(s.list_background);
    set_text_background(s.list_background);
    write_at(hint_bar_keys_width + 1, 1, repeated(' ', 80 - hint_bar_keys_width));
    set_text_color(s.list_text_color);
    write_at(hint_bar_keys_width + 1, 1, "Kello: ");
    set_text_color(s.border_color);
    write_time();
    set_text_color(s.list_background);
    write_at(80, 1, "k");
}

void draw_shadowed_frame(int x, int top, int bottom, int inner) {
    set_text_color(Settings.border_color);
    set_text_background(Settings.list_background);
    draw_frame(x, top, bottom, inner);
    set_text_color(0);
    set_text_background(Settings.screen_background);
    for (int row = top + 1; row <= bottom; ++row)
        write_at(x + inner + 2, row, repeated(glyph_full_block, 1));
    write_at(x + 1, bottom + 1, repeated(glyph_upper_half_block, inner + 2));
}

void draw_list_screen() {
    const SettingsRecord& s = Settings;
    draw_hint_bar_keys();
    draw_hint_bar_clock();
    draw_shadowed_frame(window_left - 1, window_top - 1, window_bottom + 1, window_width);
    draw_selector_bar();

    // The title bar stops at column 79: a character in the last cell would scroll the screen.
    std::string bar = "[ ]" + repeated(' ', 76);
    bar.replace(33, 15, "PELIKONSTI V3.5");
    set_text_color(s.list_text_color);
    set_text_background(s.list_background);
    goto_xy(1, 25);
    write_text(bar);
    set_text_color(s.border_color);
    write_at(15, 25, repeated(glyph_diamond, 1));
    write_at(67, 25, repeated(glyph_diamond, 1));

    show_game_names();
}

void show_list_top() {
    List.last_jump_key = '0';
    set_text_background(Settings.list_background);
    set_text_color(Settings.list_text_color);
    for (int k = 0; k < window_rows; ++k)
        write_name(window_top + k, game_name(k));
    draw_selector_bar();
    set_text_color(Settings.selected_game_color);
    write_name(window_top, game_name(0));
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

void move_selection(int scan) {
    int16_t last = last_shown_game();
    switch (scan) {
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

void show_selected_game() {
    // Drawn from a cleared screen: no row of the window still shows what it drew before.
    clear_for_list_screen();
    draw_list_screen();
    if (Browser.last_game_index < 0) {
        show_list_top();
        return;
    }
    --List.selected_index;
    move_down();
}

void jump_to_initial(char key) {
    if (key == List.last_jump_key) return;
    // The names looked through are those that the list shows, of the catalogue as it is now.
    if (follow_catalogue_changes() != CatalogueChange::none) show_selected_game();
    char c = key >= 'a' && key <= 'z' ? static_cast<char>(key - 32) : key;
    int16_t last = last_shown_game();
    for (int i = 0; i <= last; ++i) {
        const std::string& name = List.names[static_cast<size_t>(i)];
        if (!name.empty() && name[0] == c) {
            List.selected_index = static_cast<int16_t>(i - 1);
            move_down();
            List.last_jump_key = key;
            return;
        }
    }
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
    // The wait itself takes in a key that the terminal holds: one poll a wake-up, not two.
    for (;;) {
        refresh_clock();
        if (key_queued()) return;
        wait_for_key_or_next_second();
    }
}

void write_time() {
    TimeOfDay t = get_time();
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d:%02d", t.hours, t.minutes, t.seconds);
    write_text(text);
}
