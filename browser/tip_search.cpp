// The reading half of the search in every tip: the prompt on the hint bar, the tip list read once
// for the whole search, and each game's tip read whole into one buffer that the next tip reuses,
// so that memory holds one tip at a time whatever the catalogue's size. The lists and the tips are
// opened by the catalogue's own reader, as the viewer opens them (an unfinished update's new
// content included), except that a link leading out of the catalogue is not followed; a tip is
// read never further than its length or the bound below. One that cannot be read counts as not
// holding the text and is named on the results screen, never an error that ends the browser.
// Between the tips the keyboard is looked at now and then: Esc stops the search, and once it
// has taken a tenth of a second the hint bar shows how many tips it has read of all, beside the
// clock, which goes on.
#include "browser/tip_search.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "browser/game_lists.h"
#include "browser/list_screen.h"
#include "browser/tip_lines.h"
#include "browser/tip_scan.h"
#include "catalogue/catalogue_path.h"
#include "catalogue/text_file.h"
#include "console/console.h"
#include "console/failure.h"

namespace {

constexpr int tip_path_width = 255;
// The most of one tip that is read: far more than the viewer shows of any tip.
constexpr size_t max_tip_bytes = 16u << 20;
// How often the keyboard is looked at while the tips are read, and when the progress shows.
constexpr int64_t key_poll_ms = 20;
constexpr int64_t progress_after_ms = 100;

// The bytes of the tip being searched, with the scan's padding behind them.
struct TipBuffer {
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity = 0;
    size_t length = 0;
};

// Makes room for `n` bytes and the padding.
void reserve_tip_buffer(TipBuffer& b, size_t n) {
    if (b.capacity >= n + tip_scan_padding) return;
    b.capacity = n + tip_scan_padding;
    b.bytes.reset(new uint8_t[b.capacity]);
}

// Runs `read`, which opens and reads one catalogue file, and returns false when that failed: the
// failure is then forgotten, since a file that the search cannot read only counts as one that
// does not hold the text. An error held before is kept for the next check to report.
template <class Read>
bool read_or_forget(Read read) {
    if (held_error() != 0) return false;
    read();
    if (held_error() == 0) return true;
    forget_held_error();
    return false;
}

// The lines of the tip list, read as the viewer reads them (each cut to 255 characters); false
// when it cannot be read.
bool read_tip_paths(std::vector<std::string>& paths) {
    return read_or_forget([&] {
        TextFile f;
        open_text_file(f, start_dir() + "\\" + tip_list_path);
        while (!text_file_at_end(f))
            paths.push_back(read_text_line(f, tip_path_width));
    });
}

// Reads the tip at catalogue path `tip_path` into `b`, opened as the viewer opens it but for a
// link that leads out of the catalogue, which is not followed; false when it cannot be read.
bool read_tip(const std::string& tip_path, TipBuffer& b) {
    b.length = 0;
    bool read = read_or_forget([&] {
        TextFile f;
        open_text_file_unread(f, start_dir() + "\\" + tip_path, LinksOut::refused);
        size_t size = std::min(f.size, max_tip_bytes);
        reserve_tip_buffer(b, size);
        while (f.is_open && b.length < size) {
            size_t n = read_text_bytes(f, reinterpret_cast<char*>(b.bytes.get()) + b.length,
                                       size - b.length);
            if (n == 0) break;
            b.length += n;
        }
    });
    if (read) std::memset(b.bytes.get() + b.length, 0, tip_scan_padding);
    return read;
}

// "LUETTU 120/786 VINKKIÄ" on the hint bar.
void show_progress(int read, int all) {
    write_on_hint_bar("LUETTU " + std::to_string(read) + "/" + std::to_string(all) +
                      " VINKKI\x8E   ESC LOPETTAA");
}

// True when Esc has been typed; the other keys typed meanwhile are dropped.
bool escape_typed() {
    while (key_pressed()) {
        int key = read_key();
        if (key == 27) return true;
        if (key == 0) read_key();
    }
    return false;
}

// Reads every game's tip for `text` into TipSearch's results; false when Esc stopped it.
bool read_all_tips(const std::string& text) {
    TipSearch.results.clear();
    TipSearch.unreadable.clear();
    TipPattern pattern;
    prepare_tip_pattern(text, pattern);
    // The tip paths belong with the names that the results show: the list is drawn again on
    // names that the catalogue has changed since.
    std::vector<std::string> paths;
    bool paths_read = false;
    if (read_tip_list_with_names([&] {
            paths.clear();
            paths_read = read_tip_paths(paths);
        }))
        show_selected_game();
    int games = last_shown_game() + 1;
    if (!paths_read) {
        TipSearch.unreadable.push_back(tip_list_path);
        return true;
    }
    // A tip list shorter than the game list leaves the last games without a tip.
    if (static_cast<int>(paths.size()) < games) paths.resize(static_cast<size_t>(games));
    TipBuffer buffer;
    TipMatches found;
    int64_t started = elapsed_ms();
    int64_t next_poll = started + key_poll_ms;
    for (int game = 0; game < games; ++game) {
        int64_t now = elapsed_ms();
        if (now >= next_poll) {
            if (now - started >= progress_after_ms) show_progress(game, games);
            refresh_clock();
            if (escape_typed()) return false;
            next_poll = now + key_poll_ms;
        }
        const std::string& path = paths[static_cast<size_t>(game)];
        if (!read_tip(path, buffer)) {
            TipSearch.unreadable.push_back(path);
            continue;
        }
        scan_tip_bytes(pattern, buffer.bytes.get(), buffer.length, result_line_width, found);
        if (found.lines == 0) continue;
        TipSearch.results.push_back(
            TipSearchResult{static_cast<int16_t>(game), std::string(tip_line(game)), found.lines,
                            found.first_line, found.mark_column, found.mark_length});
    }
    return true;
}

// "EI LÖYTYNYT", with the tips that could not be read, until the next key.
void show_not_found() {
    std::string notice = "EI L\x99YTYNYT";
    for (size_t i = 0; i < TipSearch.unreadable.size(); ++i)
        notice += (i == 0 ? "; LUKEMATTA: " : ", ") + TipSearch.unreadable[i];
    show_hint_bar_notice(notice);
}

}  // namespace

void search_all_tips() {
    if (!ask_search_text(TipSearch.last_text)) return;
    bool finished = read_all_tips(TipSearch.last_text);
    draw_hint_bar_keys();
    if (!finished) return;
    if (TipSearch.results.empty()) {
        show_not_found();
        return;
    }
    TipSearch.text = TipSearch.last_text;
    TipSearch.selected = 0;
    TipSearch.first_shown = 0;
    TipSearch.list_game = List.selected_index;
    show_search_results();
}
