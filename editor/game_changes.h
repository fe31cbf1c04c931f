// The changes of the catalogue that konstiko makes, one code path each for its interactive run
// and its commands: the checks of a new tip path, and adding, removing, renaming and bringing
// back a game, each as one all-or-nothing update of the lists (and tip file) as read under the
// lock. A removed game's tip file goes to the Trash with what bringing it back needs.
#pragma once

#include <string>
#include <string_view>

#include "editor/catalogue_lists.h"
#include "editor/trash.h"

// The subdirectory of a new tip path: one existing directory of the program directory, short
// enough to leave room for a file name in the 14 characters of a tip path, and writable.
Refusal subdirectory_refusal(const std::string& subdirectory);
// The file name of a new tip path in `subdirectory`: one plain name, within the tip path's 14
// characters, not a list, not another game's tip file, and a file that can be written.
Refusal tip_file_refusal(const CatalogueLists& lists, const std::string& subdirectory,
                         const std::string& name);
// The tip path that the questions lead to for game `name`: the subdirectory of its first letter
// or digit (as it is spelt on disk), and its letters and digits as the file name (ä and å as A,
// ö as O), at most 8, numbered where another game has the name. Empty when there is no such
// subdirectory or no name is free.
std::string suggested_tip_path(const CatalogueLists& lists, const std::string& name);
// Tip text (UTF-8, or code page 437, any line ends) as a new tip file in `encoding` holds it,
// with CR LF line ends.
std::string tip_text_in(std::string_view text, TextEncoding encoding);
// Adds game `name` at its place in both lists with tip list line `tip_path`, and its tip file
// `tip_file` with `content`.
Refusal add_to_catalogue(const CatalogueLists& lists, const std::string& name,
                         const std::string& tip_path, const std::string& tip_file,
                         const std::string& content, const char* location);
// What a removal did with the game's tip file.
struct Removal {
    std::string tip_path;  // the game's tip list line
    bool trashed = false;  // its tip file went to the Trash (else no file of its own was there)
    TrashEntry entry;
};
// Removes the game on line `index` of both lists; its own tip file goes to the Trash, kept with
// its name and tip path. A tip file that another line names, that is one of the lists or that
// lies outside the subdirectories stays.
Refusal remove_from_catalogue(const CatalogueLists& lists, size_t index, const char* location,
                              Removal& removal);
// Renames the game on line `index` to `new_name`; it moves to its new place in both lists.
Refusal rename_in_catalogue(const CatalogueLists& lists, size_t index, const std::string& new_name,
                            const char* location);
// Brings back the game `name` last removed from this catalogue, from the Trash: its lines at
// their place in both lists and its tip file as it was. With `again` a game of that name in the
// list does not stop it.
Refusal restore_to_catalogue(const CatalogueLists& lists, const std::string& name, bool again,
                             const char* location);
