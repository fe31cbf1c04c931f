// The results screen of the search in every tip, in the list's colours: the hint bar with its
// keys and the clock, a framed window of nine results of two rows each (the game's name and how
// many lines of its tip hold the text; below it the first such line, the text in the frame's
// colour), the position counter on the frame and, on the bottom bar, the text searched for and
// the tips that could not be read. Enter opens the selected game's tip in the viewer on its first
// match, and the screen comes back on the same game after it; Esc brings back the list on the
// game that was selected before the search.
#include <algorithm>
#include <string>

#include "browser/list_screen.h"
#include "browser/settings.h"
#include "browser/tip_search.h"
#include "browser/viewer.h"
#include "console/console.h"
#include "console/drawing.h"
#include "console/glyphs.h"

namespace {

constexpr int frame_left = 2;  // the frame's left edge; its inside runs from column 3 to 78
constexpr int inner_width = 76;
constexpr int frame_top = 3;
constexpr int frame_bottom = 22;
constexpr int results_top = frame_top + 1;
constexpr int results_per_page = 9;  // two rows each, rows 4 to 21
constexpr int name_column = 4;
constexpr int name_width = 56;
constexpr int line_column = 6;
constexpr int count_end = 78;  // the line count ends a column short of the frame
constexpr int bar_width = 79;  // row 25 up to column 79: the last cell would scroll

int result_count() {
    return static_cast<int>(TipSearch.results.size());
}

// "1 RIVI", "12 RIVIÄ".
std::string line_count_text(int lines) {
    return std::to_string(lines) + (lines == 1 ? " RIVI" : " RIVI\x8E");
}

// Result `index` on the window's slot `slot`, or blank rows where there is none.
void draw_result(int slot, int index) {
    int row = results_top + 2 * slot;
    bool selected = index == TipSearch.selected;
    set_text_background(selected ? Settings.selector_color : Settings.list_background);
    set_text_color(selected ? Settings.selected_game_color : Settings.list_text_color);
    write_at(frame_left + 1, row, repeated(' ', inner_width));
    write_at(frame_left + 1, row + 1, repeated(' ', inner_width));
    if (index >= result_count()) return;
    const TipSearchResult& r = TipSearch.results[static_cast<size_t>(index)];
    goto_xy(name_column, row);
    write_glyphs(std::string_view(r.name).substr(0, name_width));
    std::string count = line_count_text(r.lines);
    write_at(count_end - static_cast<int>(count.size()), row, count);
    goto_xy(line_column, row + 1);
    write_glyphs(r.first_line);
    set_text_color(Settings.border_color);
    goto_xy(line_column + r.mark_column, row + 1);
    write_glyphs(
        std::string_view(r.first_line)
            .substr(static_cast<size_t>(r.mark_column), static_cast<size_t>(r.mark_length)));
}

// The position counter, " 3/12 ", on the frame's top edge, which is mended where a longer one
// stood.
void write_result_counter() {
    set_text_color(Settings.border_color);
    set_text_background(Settings.list_background);
    std::string counter =
        " " + std::to_string(TipSearch.selected + 1) + "/" + std::to_string(result_count()) + " ";
    int end = frame_left + inner_width - 1;
    int start = end - static_cast<int>(counter.size());
    write_at(start - 4, frame_top, repeated(glyph_double_horizontal, 4));
    write_at(start, frame_top, counter);
}

// The window's nine slots from the first result shown, and the counter.
void draw_results() {
    for (int slot = 0; slot < results_per_page; ++slot)
        draw_result(slot, TipSearch.first_shown + slot);
    write_result_counter();
}

// The bottom bar: the text searched for, how many games hold it, the tips that could not be
// read (as many as fit, and how many more).
void draw_results_bar() {
    std::string bar =
        " HAKU: " + TipSearch.text + "   " + std::to_string(result_count()) + " PELISS\x8E";
    const std::vector<std::string>& unread = TipSearch.unreadable;
    for (size_t i = 0; i < unread.size(); ++i) {
        std::string more = " +" + std::to_string(unread.size() - i);
        std::string next = (i == 0 ? "   LUKEMATTA: " : ", ") + unread[i];
        bool last = i + 1 == unread.size();
        if (bar.size() + next.size() + (last ? 0 : more.size()) > static_cast<size_t>(bar_width)) {
            bar += i == 0 ? "   LUKEMATTA:" + more : more;
            break;
        }
        bar += next;
    }
    bar.resize(bar_width, ' ');
    set_text_color(Settings.list_text_color);
    set_text_background(Settings.list_background);
    goto_xy(1, 25);
    write_glyphs(bar.substr(0, bar_width));
}

// The hint bar: the screen's keys, then the clock as the list has it.
void draw_results_hint_bar() {
    const SettingsRecord& s = Settings;
    set_text_color(s.list_background);
    set_text_background(s.list_background);
    write_at(1, 1, repeated(' ', hint_bar_keys_width));
    set_text_color(s.border_color);
    write_at(3, 1, "Enter");
    set_text_color(s.list_text_color);
    write_text("=Vinkki");
    set_text_color(s.border_color);
    write_at(16, 1, "Esc");
    set_text_color(s.list_text_color);
    write_text("=Takaisin listaan");
    draw_hint_bar_clock();
}

// The whole results screen.
void draw_results_screen() {
    if (Console.tall_mode) set_color_mode();
    clear_for_list_screen();
    draw_results_hint_bar();
    draw_shadowed_frame(frame_left, frame_top, frame_bottom, inner_width);
    draw_results_bar();
    draw_results();
}

// Moves the selection for the scan code of an extended key and keeps it in the window.
void move_result_selection(int scan) {
    int last = result_count() - 1;
    int& selected = TipSearch.selected;
    switch (scan) {
        case scan_up:
            selected = std::max(selected - 1, 0);
            break;
        case scan_down:
            selected = std::min(selected + 1, last);
            break;
        case scan_pgup:
            selected = std::max(selected - results_per_page, 0);
            break;
        case scan_pgdn:
            selected = std::min(selected + results_per_page, last);
            break;
        case scan_home:
            selected = 0;
            break;
        case scan_end:
            selected = last;
            break;
        default:
            return;
    }
    int& first = TipSearch.first_shown;
    first = std::clamp(first, selected - results_per_page + 1, selected);
    draw_results();
}

// The list screen again, on the game that was selected before the search.
void return_to_list_from_results() {
    List.selected_index = static_cast<int16_t>(TipSearch.list_game - 1);
    clear_for_list_screen();
    draw_list_screen();
    draw_selector_bar();
    move_down();
}

}  // namespace

void show_search_results() {
    draw_results_screen();
    for (;;) {
        park_cursor_on(80, 1, 'k', Settings.list_background);
        poll_clock_until_key();
        int key = read_key();
        if (key == 27) {
            return_to_list_from_results();
            return;
        }
        if (key == 13) {
            const TipSearchResult& r = TipSearch.results[static_cast<size_t>(TipSearch.selected)];
            List.selected_index = r.game;
            view_tip_on_text(TipSearch.text);
            draw_results_screen();
        } else if (key == 0) {
            move_result_selection(read_key());
        }
    }
}
