// The viewer's key help: three framed boxes with shadows (the title, the keys, the prompt to
// press Enter) on the screen background, shown until Enter, after which the viewer screen is
// rebuilt on the same page, every cell back in the viewer's colours.
#include <string>

#include "browser/settings.h"
#include "browser/viewer.h"
#include "console/console.h"
#include "console/drawing.h"
#include "console/glyphs.h"

namespace {

constexpr int blinking_white = 47;  // above 15: colour 15, blinking

void draw_key_help() {
    const SettingsRecord& s = Settings;
    set_text_background(s.screen_background);
    clear_screen();

    set_text_background(s.viewer_background);
    set_text_color(s.border_color);
    draw_frame(19, 6, 19, 41);
    draw_frame(19, 21, 23, 41);
    draw_frame(27, 2, 4, 26);

    set_text_color(s.viewer_text_color);
    write_at(36, 3, "N\x8EPP\x8EIMET");

    set_text_background(s.screen_background);
    write_at(28, 5, repeated(glyph_upper_half_block, 28));
    write_at(55, 4, repeated(glyph_full_block, 1));
    write_at(55, 3, repeated(glyph_full_block, 1));

    set_text_color(0);
    write_at(20, 20, repeated(glyph_upper_half_block, 43));
    write_at(20, 24, repeated(glyph_upper_half_block, 43));
    write_at(62, 22, repeated(glyph_full_block, 1));
    write_at(62, 23, repeated(glyph_full_block, 1));
    for (int row = 7; row <= 19; ++row)
        write_at(62, row, repeated(glyph_full_block, 1));

    set_text_background(s.viewer_background);
    write_at(36, 8, "Yl\x94s");
    write_at(36, 9, "Alas");
    const char* key_rows[] = {
        "Enter        Paluu valikkoon",        "Page Up      Yksi sivu yl\x94sp\x84in",
        "Page Down    Yksi sivu alasp\x84in",  "Home         Tekstin alkuun",
        "End          Tekstin loppuun",        "T            Tulosta",
        "Alt-T        Tulostaa halutut rivit", "F1           T\x84m\x84 ruutu",
    };
    for (int k = 0; k < 8; ++k)
        write_at(23, 10 + k, key_rows[k]);

    set_text_color(blinking_white);
    write_at(28, 22, "PAINA <ENTER> JATKAAKSESI");

    set_text_color(s.viewer_text_color);
    write_at(23, 8, repeated(glyph_arrow_up, 1));
    write_at(23, 9, repeated(glyph_arrow_down, 1));

    set_text_color(s.screen_background);
    set_text_background(s.screen_background);
    write_at(1, 1, " ");
    goto_xy(1, 1);
}

}  // namespace

// The screen may have been cleared in another background (the key help's), so columns 1 and 80
// and the bottom-right cell are repainted in the viewer's background.
void redraw_viewer_screen() {
    int last = screen_rows();
    set_text_color(Settings.viewer_background);
    clear_screen();
    put_cell(80, last, glyph_full_block);
    draw_page();
    set_text_background(Settings.viewer_background);
    for (int row = 1; row <= last; ++row)
        write_at(1, row, " ");
    // Column 80 of the last row is left to the full block: writing there would scroll the screen.
    for (int row = 1; row < last; ++row)
        write_at(80, row, " ");
    draw_viewer_menu();
    write_counter_blanks(76, 4);
    write_line_counter(Viewer.top_line + 1, 0);
}

void show_viewer_key_help() {
    draw_key_help();
    while (read_key() != 13) {
    }
    Viewer.viewer_key = '5';
    redraw_viewer_screen();
}
