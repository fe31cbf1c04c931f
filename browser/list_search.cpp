// Finding a game by a part of its name: "/" in the list asks for the text on the hint bar, in
// place of the bar's keys, while the clock goes on beside it, and selects the next game whose
// name holds it as a jump does. What the search has to say stays on the hint bar until the next
// key. The prompt and the notices serve the search of every tip (F3) as well.
#include <string>
#include <string_view>

#include "browser/list_screen.h"
#include "browser/settings.h"
#include "browser/text_search.h"
#include "console/console.h"
#include "console/drawing.h"

namespace {

constexpr int prompt_column = 3;
constexpr const char* prompt = "HAKU: ";
constexpr int prompt_length = 6;
// The entry runs from after the prompt to column 63, a blank short of the clock.
constexpr int entry_length = hint_bar_keys_width - (prompt_column + prompt_length);
// What a notice may take of the bar: from column 3 to where the keys end.
constexpr int notice_width = hint_bar_keys_width - prompt_column;

}  // namespace

void write_on_hint_bar(std::string_view text) {
    set_text_background(Settings.list_background);
    set_text_color(Settings.list_text_color);
    write_at(1, 1, repeated(' ', hint_bar_keys_width));
    write_at(prompt_column, 1, text.substr(0, notice_width));
}

void show_hint_bar_notice(std::string_view text) {
    if (text.size() > static_cast<size_t>(notice_width)) {
        write_on_hint_bar(std::string(text.substr(0, notice_width - 3)) + "...");
    } else {
        write_on_hint_bar(text);
    }
    List.search_notice_shown = true;
}

bool ask_search_text(std::string& last) {
    write_on_hint_bar(prompt);
    FieldInput entry = read_field(entry_length, last, refresh_clock);
    draw_hint_bar_keys();
    if (entry.cancelled) return false;
    if (!entry.text.empty()) last = entry.text;
    return !last.empty();
}

void search_list() {
    if (!ask_search_text(List.search_text)) return;
    SearchHit hit =
        find_in_tip_lines(List.search_text, last_shown_game() + 1, List.selected_index, true);
    if (hit.line < 0) {
        show_hint_bar_notice("EI L\x99YTYNYT");
        return;
    }
    List.selected_index = static_cast<int16_t>(hit.line - 1);
    move_down();
    if (hit.wrapped) show_hint_bar_notice("HAKU JATKUI ALUSTA");
}

void forget_list_search_notice() {
    if (!List.search_notice_shown) return;
    draw_hint_bar_keys();
    List.search_notice_shown = false;
}
