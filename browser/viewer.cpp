// The tip viewer's opening and closing: finding the selected game's tip file through the tip
// list, loading it into TipLines in one pass that counts the lines and fills the buffer, with
// the first page of a long tip shown as soon as its lines are read, the information lines among
// the lines stored, the first page with the menu line and the line counter, the key loop with its
// dispatch of the extended keys and the search keys "/", "n" and "N", the product screen of "|",
// and the way back to the list. The loading does not check each file operation: a failure is held
// and ends the program at the viewer's check before the screen is touched.
#include "browser/viewer.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "browser/game_lists.h"
#include "browser/list_screen.h"
#include "browser/printing.h"
#include "browser/settings.h"
#include "browser/tip_lines.h"
#include "catalogue/catalogue_path.h"
#include "catalogue/text_file.h"
#include "console/console.h"
#include "console/drawing.h"
#include "console/failure.h"
#include "console/glyphs.h"

namespace {

constexpr int header_scan_lines = 12;
constexpr int header_key_length = 7;
constexpr int alt_t_code = 256 + scan_alt_t;
constexpr int no_ext_code = 0;  // 256 + a scan code is never 0
// The range printing's second key, for terminals that keep Alt-T for their own menus.
constexpr int ctrl_t = 20;

// The header keys, in the order of header_line_numbers, and their values while absent.
constexpr const char* header_keys[7] = {"Versio:", "Pelityy", "Valmist", "Laittei",
                                        "Pisteet", "Muuta: ", "Testatt"};
constexpr int16_t absent_header_lines[7] = {32003, 32001, 32004, 32001, 32005, 32006, 32007};

// Makes tip_full_path of the selected game's line of the tip list; false when there is no game
// to open.
bool find_tip_file() {
    std::string tip_path;
    if (!read_selected_tip_path(tip_path)) return false;
    // Not cut to 255 characters: the program directory's own path may be longer.
    Viewer.tip_full_path = start_dir() + "\\" + tip_path;
    Viewer.sball_viewed = Viewer.tip_full_path == start_dir() + "\\S\\SBALL";
    return true;
}

// The information lines among the first twelve, found in TipLines; a key found twice keeps the
// later line.
void find_header_lines() {
    std::copy(std::begin(absent_header_lines), std::end(absent_header_lines),
              Viewer.header_line_numbers);
    std::string scratch;
    for (int i = 0; i < header_scan_lines; ++i) {
        std::string_view start = tip_line_cp437(i, scratch).substr(0, header_key_length);
        for (int k = 0; k < 7; ++k)
            if (start == header_keys[k]) Viewer.header_line_numbers[k] = static_cast<int16_t>(i);
    }
}

// The first rows of the tip on rows 2 to 25 (to the last row in the tall mode) of a cleared
// screen, each after a blank in column 1, or the continuation mark where a row continues a line.
void draw_first_page_lines() {
    find_header_lines();
    set_text_background(Settings.viewer_background);
    clear_screen();
    goto_xy(1, 2);
    std::vector<TipRow> rows;
    TipRowPosition at;
    lay_out_viewer_line(at.line, rows);
    for (int i = 0; i < Viewer.page_lines; ++i) {
        set_text_color(is_header_line(at.line) ? Settings.viewer_header_color
                                               : Settings.viewer_text_color);
        write_glyphs(at.row > 0 ? std::string(1, continuation_mark) : std::string(" "));
        write_tip_row(rows[static_cast<size_t>(at.row)]);
        // The last row gets no line break, which would scroll the screen.
        if (i < Viewer.page_lines - 1) write_line();
        step_to_next_row(at, rows);
    }
}

// The first page of a long tip as soon as its lines are read, with the menu but not yet the
// counter, whose count waits for the rest of the file.
void show_early_page() {
    draw_first_page_lines();
    draw_viewer_menu();
    show_screen();
}

// Reads the tip file into TipLines in one pass, showing the first page on the way where the file
// is long. The count of lines stops at the largest 16-bit count, which is also the most that
// TipLines holds, so the lines stored are the lines counted.
void load_tip() {
    TextFile f;
    Viewer.tip_line_count = 0;
    open_text_file_unread(f, Viewer.tip_full_path);
    // The report names the failed opening itself: closing the unopened file would turn it into
    // error 103.
    check_io("view_tip");
    static_assert(tip_line_capacity == INT16_MAX);
    Viewer.tip_line_count =
        static_cast<int16_t>(load_tip_text(f, Viewer.page_lines, show_early_page));
    close_text_file(f);
    check_io("view_tip");
}

// The first page in full: its lines (again, after an early page: the encoding that the whole
// file shows may differ from its start's), the menu and the counter.
void draw_first_page() {
    draw_first_page_lines();
    draw_viewer_menu();
    write_line_counter(1, 0);
}

// Blanks columns 1 and 80 of the text rows, which the page drawing never writes, after a dialog
// whose echo may have reached them (an empty entry's Enter, a long entry that wraps). The cell
// at column 80 of row 25 is not written: that would scroll the screen.
void blank_text_row_edges() {
    set_text_background(Settings.viewer_background);
    int last = screen_rows();
    for (int row = 2; row <= last; ++row) {
        goto_xy(1, row);
        write_text(" ");
        if (row == last) break;
        goto_xy(80, row);
        write_text(" ");
    }
}

// Reads the scan code of an extended key in the viewer and acts on it.
void viewer_extended_key() {
    int scan = read_key();
    Viewer.viewer_ext_code = 256 + scan;
    switch (scan) {
        case scan_alt_t:
            print_tip_range();
            break;
        case scan_f1:
            show_viewer_key_help();
            break;
        case scan_up:
            scroll_line_up();
            break;
        case scan_pgup:
            page_up();
            break;
        case scan_home:
            draw_page_from({});
            break;
        case scan_down:
            scroll_line_down();
            break;
        case scan_end:
            page_to_end();
            break;
        case scan_pgdn:
            page_down();
            break;
        default:
            break;
    }
}

// The mode chosen again for the window's size and, when it changed, the same top line drawn in
// it, on a screen cleared as the key help leaves it, so that the cells are those of every other
// drawing of the whole viewer screen.
void choose_mode_and_redraw() {
    if (!choose_viewer_mode()) return;
    set_text_background(Settings.screen_background);
    redraw_viewer_screen();
}

// After a resize while the viewer waits for a key.
void follow_window_size() {
    choose_mode_and_redraw();
    park_cursor_on(1, 1, 'f', Settings.viewer_menu_color);
}

// Runs the viewer's keys until a turn ends with Enter in viewer_key.
void run_viewer_keys() {
    for (;;) {
        // A resize during a dialog is followed once the viewer's own screen is back.
        choose_mode_and_redraw();
        park_cursor_on(1, 1, 'f', Settings.viewer_menu_color);
        Console.on_resize = follow_window_size;
        int key = read_key();
        Console.on_resize = nullptr;
        Viewer.viewer_key = key;
        forget_search_marks(key);
        // Each action answers the key read in this turn, not what a dialog left in viewer_key: a
        // "T" that confirmed the range printing must not start the whole printing as well.
        if (key == '|') {
            show_product_screen();
        } else if (key == '/') {
            search_tip();
        } else if (key == 'n' || key == 'N') {
            repeat_tip_search(key == 'n');
        } else if (key == 0) {
            viewer_extended_key();
        } else if (key == 'T' || key == 't') {
            print_whole_tip();
            draw_viewer_menu();
            draw_page();
        } else if (key == ctrl_t) {
            Viewer.viewer_ext_code = alt_t_code;
            print_tip_range();
        }
        if (Viewer.viewer_ext_code == alt_t_code) {
            draw_viewer_menu();
            draw_page();
            blank_text_row_edges();
            Viewer.viewer_key = '1';
        }
        Viewer.viewer_ext_code = no_ext_code;
        if (Viewer.viewer_key == 13) return;
    }
}

// The list screen again, with the selection on the viewed game ("+") or on the first game.
void return_to_list() {
    follow_catalogue_changes();
    bool keep_selection = Settings.selector_mode == '+';
    if (keep_selection) --List.selected_index;
    if (Console.tall_mode) set_color_mode();
    clear_for_list_screen();
    draw_list_screen();
    draw_selector_bar();
    if (keep_selection) {
        move_down();
    } else {
        show_list_top();
    }
    Viewer.sball_viewed = false;
}

// Opens the selected game's tip and draws its first page; false when there is no game to open.
bool open_viewer() {
    if (!find_tip_file()) return false;
    Viewer.top_line = 0;
    Viewer.top_row = 0;
    Viewer.viewer_ext_code = no_ext_code;
    Viewer.search_match_marked = false;
    Viewer.search_notice_shown = false;
    choose_viewer_mode();
    load_tip();
    draw_first_page();
    return true;
}

}  // namespace

void view_tip() {
    // A catalogue changed under the selection shows again, with nothing opened.
    if (!open_viewer()) {
        show_selected_game();
        return;
    }
    run_viewer_keys();
    return_to_list();
}

void view_tip_on_text(const std::string& text) {
    if (!open_viewer()) return;
    show_first_match(text);
    run_viewer_keys();
    if (Console.tall_mode) set_color_mode();
    Viewer.sball_viewed = false;
}

bool choose_viewer_mode() {
    int rows = terminal_rows() >= viewer_tall_mode_from ? tall_mode_rows(terminal_rows()) : 25;
    // The tall mode follows the terminal between its 43 and 50 rows by itself: its screen keeps
    // the cells, and only the page's lines change.
    bool switched = rows == 25 ? Console.tall_mode : !Console.tall_mode;
    if (switched && rows == 25) set_color_mode();
    if (switched && rows != 25) set_tall_mode();
    bool changed = switched || Viewer.page_lines != screen_rows() - 1;
    Viewer.page_lines = screen_rows() - 1;
    return changed;
}

bool is_header_line(int index) {
    // Only the first twelve lines can be information lines. The absent values lie among the
    // lines that a long file fills, so they must never match a line.
    if (index < 0 || index >= header_scan_lines) return false;
    return std::find(std::begin(Viewer.header_line_numbers), std::end(Viewer.header_line_numbers),
                     index) != std::end(Viewer.header_line_numbers);
}

void draw_viewer_menu() {
    set_text_background(Settings.viewer_menu_color);
    goto_xy(1, 1);
    write_text(repeated(' ', 80));
    set_text_color(Settings.viewer_menu_text_color);
    goto_xy(3, 1);
    write_text(repeated(glyph_arrow_down, 1));
    goto_xy(4, 1);
    write_text("=ALAS   =YL\x99S   T=TULOSTA   ENTER=PALUU VALIKKOON   F1=MUUT NAPIT");
    goto_xy(11, 1);
    write_text(repeated(glyph_arrow_up, 1));
}

void show_product_screen() {
    if (!Viewer.sball_viewed) return;
    set_text_background(2);
    set_text_color(0);
    clear_screen();
    goto_xy(1, 11);
    for (int i = 0; i < 5; ++i)
        write_line("  " + repeated(glyph_full_block, 76));
    set_text_color(15);
    set_text_background(0);
    goto_xy(20, 13);
    write_text("PELIKONSTI V3.5");
    set_text_color(2);
    set_text_background(2);
    for (int row = 1; row <= 6; ++row)
        write_at(1, row, repeated(glyph_full_block, 1));
    goto_xy(1, 1);
    for (int round = 0; round < 5; ++round) {
        for (int step = 0; step < 4; ++step) {
            delay_ms(1200);
            delete_line();
        }
        for (int step = 0; step < 4; ++step) {
            delay_ms(1200);
            insert_line();
        }
    }
    Viewer.viewer_key = 13;
}
