// The browser's start-up, main loop and shutdown. Start-up reads the catalogue and CFG without
// checking each file operation: a failure is held and ends the program at the first operation
// that checks, before the first key is read. The main loop hands each key to exactly one action
// (the screens it opens: the viewer, the key help, the information screen, the quit
// confirmation) and ends once the quit confirmation has set end_word to "LOPPU".
#include "browser/pelikonsti.h"

#include <unistd.h>

#include <cstdint>
#include <string>

#include "browser/game_lists.h"
#include "browser/help_screens.h"
#include "browser/list_screen.h"
#include "browser/printer_channel.h"
#include "browser/quit_box.h"
#include "browser/settings.h"
#include "browser/tip_search.h"
#include "browser/viewer.h"
#include "catalogue/catalogue_location.h"
#include "catalogue/catalogue_path.h"
#include "catalogue/file_io.h"
#include "catalogue/text_file.h"
#include "console/console.h"
#include "console/drawing.h"
#include "console/failure.h"

#ifndef PELIKONSTI_CONTACT_EMAIL
#define PELIKONSTI_CONTACT_EMAIL "pelikonsti@example.org"
#endif

namespace {

// Removes the temporary files that browsers killed as they saved CFG left beside it.
void remove_leftover_settings_files() {
    ResolvedPath cfg = resolve_catalogue_path("CFG");
    if (cfg.error != 0) return;
    size_t slash = cfg.path.rfind('/');
    std::string dir = cfg.path.substr(0, slash);
    std::string prefix = "." + cfg.path.substr(slash + 1) + temporary_infix;
    for (const std::string& name : leftovers_of_ended_processes(dir, prefix))
        unlink((dir + "/" + name).c_str());
}

void start_browser() {
    remove_leftover_settings_files();
    read_game_names();
    Browser.cfg_encoding = read_settings("CFG");
    validate_settings();
    set_color_mode();
    clear_for_list_screen();
    draw_list_screen();
    show_list_top();
    write_position_counter();
}

// Reads the scan code of an extended key of the list and acts on it.
void list_extended_key() {
    int scan = read_key();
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
        case scan_f3:
            search_all_tips();
            break;
        default:
            move_selection(scan);
            break;
    }
}

// Acts on one key of the list.
void act_on_key(int key) {
    if (key == 13) {
        view_tip();
    } else if (key == '+' || key == '-') {
        Settings.selector_mode = static_cast<char>(key);
    } else if (key == 0) {
        list_extended_key();
    } else if (key == 27) {
        confirm_quit();
    } else if (key == '/') {
        search_list();
    } else if ((key >= '1' && key <= '9') || (key >= 'A' && key <= 'Z') ||
               (key >= 'a' && key <= 'z')) {
        jump_to_initial(static_cast<char>(key));
    }
}

// CFG is written back whole, in the encoding it was read in; a failure loses only this run's
// settings and is said on standard error at the end, which stays a regular one. A CFG that may
// be written in a directory that takes no new file is rewritten in place.
void save_settings() {
    ResolvedPath cfg = resolve_catalogue_path(start_dir() + "\\CFG", true);
    std::string text = encode_catalogue_text(format_settings(), Browser.cfg_encoding);
    int error = cfg.error != 0 ? cfg.error : replace_file_atomically(cfg.path, text);
    if (error == error_access_denied && access(cfg.path.c_str(), W_OK) == 0)
        error = overwrite_file_in_place(cfg.path, text);
    if (error != 0)
        add_exit_note("pelikonsti: asetuksia ei tallennettu: " +
                      catalogue_file_detail("CFG", error_number_reason(error)));
}

void draw_closing_screen() {
    set_text_color(15);
    set_text_background(1);
    write_frame_top(1, 1, screen_columns - 2);
    for (int row = 2; row <= 8; ++row)
        write_frame_side(1, row, screen_columns - 2);
    goto_xy(5, 3);
    write_text("ENNEN KUIN K\x8EYT\x8ET HUIJAUKSIA, MUISTA OTTAA VARMUUSKOPIOT PELIST\x8E JA");
    goto_xy(5, 4);
    write_text("TALLENTEISTASI.");
    goto_xy(5, 6);
    write_text(
        "JOS SINULLA ON JOTAIN KOMMENTOITAVAA, NIIN L\x8EHET\x8E IHMEESS\x8E S\x8EHK\x99POSTIA.");
    goto_xy(5, 7);
    write_text("S\x8EHK\x99POSTIOSOITTEENI ON");
    set_text_color(3);
    write_text(" " PELIKONSTI_CONTACT_EMAIL);
    set_text_color(15);
    write_frame_bottom(1, 9, screen_columns - 2);
    set_text_color(14);
    set_text_background(0);
    write_line();
    write_line("Kiitos, kun k\x84ytit Divivedador!");
}

void shut_down_browser() {
    save_settings();
    restore_start_mode();
    draw_closing_screen();
    end_program(0);
}

}  // namespace

std::string pelikonsti_help() {
    return "Käyttö: pelikonsti [--help | --version]\n"
           "\n"
           "PELIKONSTI: vinkit, huijaukset ja läpipeluuohjeet tietokonepeleihin. Pelit\n"
           "ovat aakkosjärjestyksessä; Enter näyttää valitun pelin vinkit, F1 näppäimet,\n"
           "/ hakee tekstiä nimistä, F3 kaikista vinkeistä, Esc lopettaa. Jos pääte\n"
           "käyttää Alt-näppäimiä omiin valikkoihinsa, F2 avaa inforuudun (Alt-M) ja\n"
           "vinkissä Ctrl-T tulostaa rivejä (Alt-T).\n"
           "\n"
           "Pelejä lisää, poistaa, muokkaa ja tarkistaa konstiko, myös komentoriviltä\n"
           "(konstiko lisää, poista, muokkaa, nimeä, listaa, tarkista, palauta; konstiko\n"
           "--help kertoo lisää).\n"
           "\n" +
           catalogue_rule_help() +
           "\n"
           "Ympäristömuuttujat:\n"
           "  PELIKONSTI_DIR      luettelon hakemisto\n"
           "  PELIKONSTI_PRINTER  minne tulosteet menevät: laitteen tai tiedoston polku,\n"
           "                      tai |komento, jolle kukin tuloste annetaan syötteeksi;\n"
           "                      oletus on tulostusjono (lp, UTF-8-tekstinä), jonka tulostimen\n"
           "                      valitsee lpoptions -d TULOSTIN\n"
           "  XDG_DATA_HOME       oman luettelon paikka (oletus ~/.local/share)\n"
           "  ESCDELAY            millisekunnit Escin jälkeen, ennen kuin se on Esc\n"
           "                      (oletus 25)\n"
           "  TERM                päätteen tyyppi (dumb ei käy)\n"
           "\n"
           "Lisää: man pelikonsti (suomeksi man -L fi pelikonsti).\n";
}

void run_pelikonsti() {
    reset_browser_state();
    open_printer_channel();
    record_program_dir("pelikonsti", "start_dir");
    start_browser();
    while (Browser.end_word != "LOPPU") {
        draw_selector_mode_marker();
        poll_clock_until_key();
        int key = read_key();
        forget_list_search_notice();
        act_on_key(key);
    }
    shut_down_browser();
}
