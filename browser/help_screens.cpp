// The key help and the information screen. The key help covers only the list window, the F1
// item of the hint bar and the counter, and repairs them; the information screen switches to
// the tall mode and has the whole list screen drawn again when it closes.
#include "browser/help_screens.h"

#include <algorithm>
#include <string>

#include "browser/game_lists.h"
#include "browser/list_screen.h"
#include "browser/settings.h"
#include "console/console.h"
#include "console/drawing.h"
#include "console/glyphs.h"

namespace {

struct HelpLine {
    int row;
    int column;
    const char* text;
};

const HelpLine key_help_lines[] = {
    {7, 26, "= Yl\x94s / Alas"},
    {8, 15, "Enter      = N\x84ytt\x84\x84 vinkin"},
    {9, 15, "Page Up    = Yksi sivu yl\x94sp\x84in"},
    {10, 15, "Page Down  = Yksi sivu alasp\x84in"},
    {11, 15, "Home       = Listan alkuun"},
    {12, 15, "End        = Listan loppuun"},
    {13, 15, "Alt-L/Esc  = Paluu DOSiin"},
    {14, 15, "Alt-M      = Kaikenlaista muuta infoa"},
    {15, 15, "F1         = N\x84m\x84 tekstit"},
    {16, 15, "+          = Valitsin j\x84\x84 katsomasi vinkin kohdalle"},
    {17, 15, "-          = Valitsin palaa aina listan alkuun"},
    {20, 15, "Jokin kirjain tai numero = Vie valitsimen kyseisell\x84"},
    {21, 15, "kirjaimella tai numerolla alkavan pelin kohdalle"},
};

const HelpLine info_lines[] = {
    {11, 3, "- HUIJAUKSET YLI 700 PELIIN SUOMEKSI"},
    {12, 1, "  - VOIT LIS\x8ET\x8E/POISTAA VINKKEJ\x8E OHJELMAAN (AJA TIEDOSTO KONSTIKO.EXE)"},
    {13, 1, "  - HELPPOK\x8EYTT\x99INEN JA HELPOSTI MUOKATTAVA (KATSO TIEDOSTO CFG)"},
    {14, 1, "  - L\x99YD\x8ET NOPEASTI HALUAMASI VINKIN"},
    {33, 1, "  T\x8EM\x8E VERSIO SIS\x8ELT\x8E\x8E L\x8EPIPELUUOHJEET SEURAAVIIN PELEIHIN:"},
    {35, 1, "  ALONE IN THE DARK 2, ALONE IN THE DARK 3, BEAVIS AND BUTT-HEAD IN VIRTUAL"},
    {36, 1, "  STUPIDITY, BENEATH A STEEL SKY, BIOFORGE, BROKEN SWORD, DAY OF THE TENTACLE,"},
    {37, 1, "  DEATH GATE, DISCWORLD, DRACULA UNLEASHED, ECSTATICA, FABLE, GABRIEL KNIGHT,"},
    {38, 1, "  GABRIEL KINGHT 2: THE BEAST WITHIN, NOCTROPOLIS, NORMALITY, SHANNARA, ZORK"},
    {39, 1, "  NEMESIS: FORBIDDEN LANDS + MONIA PIKAL\x8EPP\x8EREIT\x8E (ESIM. ZORROON)."},
};

constexpr int info_prompt_row = 49;

}  // namespace

void show_list_key_help() {
    const SettingsRecord& s = Settings;
    set_text_background(s.selected_menu_background);
    set_text_color(s.border_color);
    write_at(32, 1, "  F1=Napit  ");
    set_text_color(s.border_color);
    set_text_background(s.list_background);
    // The frame's top edge over the counter, from the column before it to the corner.
    write_at(counter_x - 1, counter_y, repeated(glyph_double_horizontal, 12));
    for (int row = window_top; row <= window_bottom; ++row)
        write_at(window_left, row, repeated(' ', window_width));
    set_text_color(s.list_text_color);
    for (const HelpLine& line : key_help_lines)
        write_at(line.column, line.row, line.text);
    write_at(15, 7, repeated(glyph_arrow_up, 1) + " / " + repeated(glyph_arrow_down, 1));

    poll_clock_until_key();
    if (read_key() == 0) read_key();

    set_text_color(s.selector_color);
    // The names are drawn again from column 16; before them, full blocks paint the selector
    // bar's colour back on its row and the window's colour over the help's column 15.
    write_at(window_left, window_top, repeated(glyph_full_block, 2));
    set_text_color(s.list_background);
    for (int row = window_top + 1; row <= window_bottom; ++row)
        write_at(window_left + 1, row, repeated(glyph_full_block, 1));
    set_text_color(s.border_color);
    write_at(32, 1, "  F1");
    set_text_color(s.list_text_color);
    write_at(36, 1, "=Napit  ");
    --List.selected_index;
    move_down();
}

void show_info_screen() {
    set_text_background(0);
    set_tall_mode();
    let_any_key_end_notice();
    set_text_background(0);
    set_text_color(9);
    std::string block = repeated(glyph_full_block, 1);
    write_at(31, 3, block + repeated(' ', 17) + block);
    write_at(31, 5, block + repeated(' ', 17) + block);
    write_at(32, 3, repeated(glyph_upper_half_block, 17));
    write_at(32, 5, repeated(glyph_lower_half_block, 17));
    set_text_color(15);
    write_at(33, 4, "PELIKONSTI V3.5");
    set_text_color(3);
    for (const HelpLine& line : info_lines)
        write_at(line.column, line.row, line.text);
    // The tall mode of a terminal of 43 to 49 rows has 43: the prompt then takes the last one.
    int prompt_row = std::min(info_prompt_row, screen_rows());
    set_text_color(47);
    write_at(3, prompt_row, "PAINA <ENTER> JATKAAKSESI");
    // Enter ends the screen; in a window too low for it, any key ends the notice shown instead.
    for (;;) {
        goto_xy(33, 5);
        int code = read_key();
        if (window_too_small()) {
            if (code == 0) read_key();
            break;
        }
        if (code == 13) break;
    }

    set_color_mode();
    follow_catalogue_changes();
    clear_for_list_screen();
    draw_list_screen();
    --List.selected_index;
    move_down();
}
