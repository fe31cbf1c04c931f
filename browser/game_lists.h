// The catalogue's two lists as the browser holds them: the names of the game list, read as one
// snapshot with the tip list (see catalogue/catalogue_snapshot.h) and kept in List with the
// stamp of the catalogue they came from; the lists read again once konstiko, or a hand, has
// changed the catalogue since, with the selection kept on the game of the same name; and the
// selected game's tip path, read from the same snapshot as its name, so that a name is never
// paired with another game's tip.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "browser/browser_state.h"

// Reads the game list: its first 786 names into List.names and TipLines, the count of its lines
// into last_game_index, and the stamp of the catalogue they were read from. The file operations
// are not checked: a failure is held.
void read_game_names();
// Puts List.names into TipLines, the entries past them empty.
void show_game_names();

enum class CatalogueChange { none, selection_kept, selection_lost };
// Reads the names again when the catalogue has changed since they were read, and moves
// selected_index to the same game by its name; where that game is gone, to the game that now
// stands in its place in the order. The caller draws the list again.
CatalogueChange follow_catalogue_changes();

// Where a game of one list stands in another.
struct SameGame {
    int16_t index = 0;
    bool found = false;
};
// The game of `names` that game `old_index` of `old_names` is: the one of the same name (of
// several, the one as many places down among them), else the first that comes after it in byte
// order, else the last; game 0 when there is none.
SameGame find_same_game(const std::vector<std::string>& old_names, int old_index,
                        const std::vector<std::string>& names);

// Runs `read`, which reads the tip list, so that what it reads belongs with List.names: where
// the catalogue has changed, the names are read again first (as follow_catalogue_changes does),
// and `read` runs again when the catalogue changed while it read. Returns whether the names
// changed, when the caller draws the list again.
bool read_tip_list_with_names(const std::function<void()>& read);
// The tip path of the selected game, its line of the tip list as read with the names shown.
// False when there is no game to open: the list is empty, or the catalogue has changed and the
// selected game is gone from it (selected_index then names the game in its place, and the
// caller draws the window again).
bool read_selected_tip_path(std::string& path);
