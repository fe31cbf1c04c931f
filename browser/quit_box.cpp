// The quit confirmation box. It opens with "KYLLÄ" chosen, moves the choice with the codes 72
// and 80 (Up and Down, and so also "H" and "P"), keeps the clock going while it waits, and on
// Enter gives the cells it covered back to the list screen.
#include "browser/quit_box.h"

#include "browser/browser_state.h"
#include "browser/list_screen.h"
#include "browser/settings.h"
#include "console/console.h"
#include "console/drawing.h"
#include "console/glyphs.h"

namespace {

const char option_yes[] = " KYLL\x8E  ";
const char option_no[] = " EI     ";

// Writes the two options, the chosen one in the selection colours.
void mark_choice(bool yes) {
    const SettingsRecord& s = Settings;
    goto_xy(2, 3);
    set_text_color(yes ? s.selected_game_color : s.list_text_color);
    set_text_background(yes ? s.selector_color : s.list_background);
    write_text(option_yes);
    goto_xy(2, 4);
    set_text_color(yes ? s.list_text_color : s.selected_game_color);
    set_text_background(yes ? s.list_background : s.selector_color);
    write_text(option_no);
}

void draw_quit_box() {
    const SettingsRecord& s = Settings;
    set_text_background(s.screen_background);
    set_text_color(0);
    for (int row = 3; row <= 5; ++row)
        write_at(11, row, repeated(glyph_full_block, 1));
    write_at(2, 6, repeated(glyph_upper_half_block, 10));
    set_text_background(s.list_background);
    set_text_color(s.border_color);
    draw_frame(1, 2, 5, 8);
    set_text_background(s.selected_menu_background);
    goto_xy(1, 1);
    write_text("  Lopeta  ");
    set_text_color(s.selected_game_color);
    set_text_background(s.selector_color);
    goto_xy(2, 3);
    write_text(option_yes);
    set_text_background(s.list_background);
    set_text_color(s.list_text_color);
    goto_xy(3, 4);
    write_text("EI");
}

void remove_quit_box() {
    const SettingsRecord& s = Settings;
    set_text_background(s.screen_background);
    for (int row = 2; row <= 6; ++row) {
        goto_xy(1, row);
        write_text("           ");
    }
    set_text_background(s.list_background);
    set_text_color(s.list_text_color);
    goto_xy(1, 1);
    write_text("   opeta  ");
    set_text_color(s.border_color);
    goto_xy(3, 1);
    write_text("L");
    set_text_background(s.selector_color);
    set_text_color(s.list_background);
    write_at(1, 1, repeated(glyph_full_block, 1));
    goto_xy(1, 1);
}

}  // namespace

void confirm_quit() {
    draw_quit_box();
    Browser.end_word = "LOPPU";
    for (;;) {
        poll_clock_until_key();
        int code = read_key();
        if (code == 13) break;
        if (code == 72) {
            mark_choice(true);
            Browser.end_word = "LOPPU";
        } else if (code == 80) {
            mark_choice(false);
            Browser.end_word = "0";
        }
    }
    remove_quit_box();
}
