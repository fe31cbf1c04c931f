// Finding a game by a part of its name: "/" in the list asks for the text on the hint bar, in
// place of the bar's keys, while the clock goes on beside it, and selects the next game whose
// name holds it as a jump does. What the search has to say stays on the hint bar until the next
// key.
#include <string>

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

// Writes `text` at column 3 of the hint bar, over its keys. The blanks after it take the text
// colour too: an entry typed there shows, with the cursor after it.
void write_on_hint_bar(const char* text) {
    set_text_background(Settings.list_background);
    set_text_color(Settings.list_text_color);
    write_at(1, 1, repeated(' ', hint_bar_keys_width));
    write_at(prompt_column, 1, text);
}

// A notice on the hint bar, until the next key.
void show_notice(const char* text) {
    write_on_hint_bar(text);
    List.search_notice_shown = true;
}

}  // namespace

void search_list() {
    write_on_hint_bar(prompt);
    FieldInput entry = read_field(entry_length, List.search_text, refresh_clock);
    draw_hint_bar_keys();
    if (entry.cancelled) return;
    if (!entry.text.empty()) List.search_text = entry.text;
    if (List.search_text.empty()) return;
    SearchHit hit =
        find_in_tip_lines(List.search_text, last_shown_game() + 1, List.selected_index, true);
    if (hit.line < 0) {
        show_notice("EI L\x99YTYNYT");
        return;
    }
    List.selected_index = static_cast<int16_t>(hit.line - 1);
    move_down();
    if (hit.wrapped) show_notice("HAKU JATKUI ALUSTA");
}

void forget_list_search_notice() {
    if (!List.search_notice_shown) return;
    draw_hint_bar_keys();
    List.search_notice_shown = false;
}
