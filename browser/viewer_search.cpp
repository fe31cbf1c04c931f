// Finding a text in the tip: "/" asks for it on the menu line, "n" and "N" look for the last text
// again forward and backward. A line that holds it becomes the top line, with the text itself in
// the information lines' colour, on whichever of its rows it falls, until the page moves; a search
// that went round the end, or found nothing, says so on the menu line until the next key. The line
// counter stays where it is throughout, beside the prompt and the notices.
#include <string>
#include <vector>

#include "browser/settings.h"
#include "browser/text_search.h"
#include "browser/tip_lines.h"
#include "browser/viewer.h"
#include "console/console.h"
#include "console/drawing.h"

namespace {

constexpr int prompt_column = 3;
constexpr const char* prompt = "HAKU: ";
constexpr int prompt_length = 6;
// Prompt and notices cover columns 1 to 69; the counter starts at column 70 at the earliest.
constexpr int message_width = 69;
// The entry runs from after the prompt to column 68, a blank short of the counter.
constexpr int entry_length = message_width - (prompt_column + prompt_length);

// Writes `text` at column 3 of the menu line, over the menu but not the counter. The blanks
// after it take the text colour too: an entry typed there shows, with the cursor after it.
void write_on_menu_line(const char* text) {
    set_text_background(Settings.viewer_menu_color);
    set_text_color(Settings.viewer_menu_text_color);
    write_at(1, 1, repeated(' ', message_width));
    write_at(prompt_column, 1, text);
}

// The menu line and the counter, as a page redraw leaves them: the menu's blanks take the text
// colour that drawing the page leaves, so that the row comes back cell for cell as it was.
void restore_menu_line() {
    set_text_color(Settings.viewer_text_color);
    draw_viewer_menu();
    write_line_counter(Viewer.top_line + 1, 2);
}

// A notice on the menu line, until the next key.
void show_notice(const char* text) {
    write_on_menu_line(text);
    Viewer.search_notice_shown = true;
}

// Looks for the last text from the line after (or before) `after` on and shows what it found: the
// match's line from its first row, or from the row where the match begins if that would lie
// below the page, with the match's cells in the information lines' colour wherever its
// characters fall.
void show_search_result(int after, bool forward) {
    const std::string& text = Viewer.search_text;
    SearchHit hit = find_in_tip_lines(text, Viewer.tip_line_count, after, forward);
    if (hit.line < 0) {
        show_notice("EI L\x99YTYNYT");
        return;
    }
    std::vector<TipRow> rows;
    lay_out_viewer_line(hit.line, rows);
    int first = hit.column, last = hit.column + static_cast<int>(text.size()) - 1;
    int start_row = 0;
    for (int r = static_cast<int>(rows.size()) - 1; r >= 0; --r)
        for (const RowCell& c : rows[static_cast<size_t>(r)].cells)
            if (c.source >= first && c.source <= last) start_row = r;
    int top_row = start_row < Viewer.page_lines ? 0 : start_row;
    restore_menu_line();
    draw_page_from(TipRowPosition{hit.line, top_row});
    set_text_color(Settings.viewer_header_color);
    set_text_background(Settings.viewer_background);
    Viewer.search_mark_rows = 0;
    for (int r = top_row; r < static_cast<int>(rows.size()) && r - top_row < Viewer.page_lines;
         ++r) {
        const std::vector<RowCell>& cells = rows[static_cast<size_t>(r)].cells;
        int from = -1, to = -1;
        for (int k = 0; k < static_cast<int>(cells.size()); ++k) {
            int source = cells[static_cast<size_t>(k)].source;
            if (source < first || source > last) continue;
            if (from < 0) from = k;
            to = k;
        }
        if (from < 0) continue;
        goto_xy(2 + from, 2 + r - top_row);
        write_tip_row(rows[static_cast<size_t>(r)], from, to);
        Viewer.search_mark_rows = r - top_row + 1;
    }
    Viewer.search_match_marked = true;
    if (hit.wrapped) show_notice(forward ? "HAKU JATKUI ALUSTA" : "HAKU JATKUI LOPUSTA");
}

}  // namespace

void search_tip() {
    write_on_menu_line(prompt);
    FieldInput entry = read_field(entry_length, Viewer.search_text);
    if (entry.cancelled || entry.text.empty()) {
        restore_menu_line();
        return;
    }
    Viewer.search_text = entry.text;
    show_search_result(Viewer.top_line, true);
}

void show_first_match(const std::string& text) {
    Viewer.search_text = text;
    show_search_result(-1, true);
}

void repeat_tip_search(bool forward) {
    if (Viewer.search_text.empty()) return;
    show_search_result(Viewer.top_line, forward);
}

void forget_search_marks(int key) {
    if (Viewer.search_notice_shown) {
        restore_menu_line();
        Viewer.search_notice_shown = false;
    }
    if (key == 0 && Viewer.search_match_marked) {
        TipRowPosition at{Viewer.top_line, Viewer.top_row};
        std::vector<TipRow> rows;
        lay_out_viewer_line(at.line, rows);
        for (int k = 0; k < Viewer.search_mark_rows; ++k) {
            // The mark lies on the rows of one line.
            if (at.row + k < static_cast<int>(rows.size()))
                draw_tip_row(TipRowPosition{at.line, at.row + k}, 2 + k);
        }
        Viewer.search_match_marked = false;
    }
}
