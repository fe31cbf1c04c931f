// The names of the game list and the selected game's tip path, read as one snapshot of the
// catalogue, and the following of a catalogue that has changed since.
#include "browser/game_lists.h"

#include <cstdint>
#include <string>
#include <utility>

#include "browser/tip_lines.h"
#include "catalogue/catalogue_path.h"
#include "catalogue/catalogue_snapshot.h"
#include "catalogue/text_file.h"
#include "console/failure.h"

namespace {

constexpr size_t tip_list_width = 255;
// Each try reads the tip list again after the catalogue changed between the names and it; a
// catalogue that changes at every try is taken as the last try found it.
constexpr int tip_path_attempts = 10;

// The names and the count of the game list as it is now.
void read_names_now() {
    TextFile f;
    open_text_file(f, game_list_path);
    List.names.clear();
    std::string line;
    while (List.names.size() < static_cast<size_t>(catalogue_capacity) && !text_file_at_end(f))
        List.names.emplace_back(read_text_line_view(f, tip_line_width, line));
    // A longer list would overflow the 16-bit index: counting stops at its largest value.
    int held = static_cast<int>(List.names.size());
    Browser.last_game_index =
        static_cast<int16_t>(held + skip_text_lines(f, INT16_MAX + 1 - held) - 1);
    close_text_file(f);
}

// Line `index` of the tip list as it is now, at most 255 characters of it.
std::string read_tip_path_now(int index) {
    TextFile f;
    open_text_file(f, start_dir() + "\\" + tip_list_path);
    std::string tip_path;
    for (int i = 0; i <= index; ++i)
        tip_path = read_text_line(f, tip_list_width);
    close_text_file(f);
    return tip_path;
}

}  // namespace

void read_game_names() {
    List.catalogue_stamp = read_catalogue_consistently(read_names_now);
    show_game_names();
}

void show_game_names() {
    // The buffer appends what it stores: emptied first, it holds the names and nothing more.
    clear_tip_lines();
    for (size_t i = 0; i < List.names.size(); ++i)
        set_tip_line(static_cast<int>(i), List.names[i]);
}

CatalogueChange follow_catalogue_changes() {
    if (held_error() != 0 || stamp_catalogue() == List.catalogue_stamp)
        return CatalogueChange::none;
    std::vector<std::string> old_names = std::move(List.names);
    read_game_names();
    SameGame game = find_same_game(old_names, List.selected_index, List.names);
    List.selected_index = game.index;
    return game.found ? CatalogueChange::selection_kept : CatalogueChange::selection_lost;
}

SameGame find_same_game(const std::vector<std::string>& old_names, int old_index,
                        const std::vector<std::string>& names) {
    if (names.empty()) return SameGame{};
    if (old_index < 0 || static_cast<size_t>(old_index) >= old_names.size()) return SameGame{};
    const std::string& name = old_names[static_cast<size_t>(old_index)];
    int places_down = 0;
    for (int i = 0; i < old_index; ++i)
        if (old_names[static_cast<size_t>(i)] == name) ++places_down;
    int last_same = -1;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] != name) continue;
        if (places_down-- == 0) return SameGame{static_cast<int16_t>(i), true};
        last_same = static_cast<int>(i);
    }
    if (last_same >= 0) return SameGame{static_cast<int16_t>(last_same), true};
    // std::string compares its bytes as unsigned char: the code page 437 byte order.
    for (size_t i = 0; i < names.size(); ++i)
        if (name < names[i]) return SameGame{static_cast<int16_t>(i), false};
    return SameGame{static_cast<int16_t>(names.size() - 1), false};
}

bool read_tip_list_with_names(const std::function<void()>& read) {
    bool changed = false;
    for (int attempt = 0; attempt < tip_path_attempts; ++attempt) {
        changed = follow_catalogue_changes() != CatalogueChange::none || changed;
        if (read_catalogue_consistently(read) == List.catalogue_stamp || held_error() != 0) break;
    }
    return changed;
}

bool read_selected_tip_path(std::string& path) {
    if (Browser.last_game_index < 0) {
        // A game added meanwhile is not opened, but shows in the list drawn again.
        follow_catalogue_changes();
        return false;
    }
    for (int attempt = 0; attempt < tip_path_attempts; ++attempt) {
        // One stamp after the read is enough: a list replaced before or while it was read is a
        // new file, which stamps otherwise than the catalogue that the names were read from.
        int hold = hold_catalogue_lock_shared();
        path = read_tip_path_now(List.selected_index);
        CatalogueStamp now = stamp_catalogue();
        release_catalogue_lock(hold);
        if (now == List.catalogue_stamp || held_error() != 0) return true;
        if (follow_catalogue_changes() == CatalogueChange::selection_lost) return false;
    }
    return true;
}
