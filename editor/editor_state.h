// The editor's state for the one run: the answers typed, the paths made of them and both lists
// as read, in a header of its own so that the screens that share it need not include each
// other.
#pragma once

#include <string>

#include "editor/catalogue_update.h"

struct EditorState {
    std::string game_name;      // the typed name, normalized and cut to the width of a list line
    std::string subdirectory;   // the typed subdirectory answer, as typed
    std::string tip_file_name;  // the typed file name, as typed
    std::string tip_path;       // subdirectory + "\" + tip_file_name
    std::string tip_file;       // the tip file on this system, relative to the program directory
    CatalogueLists lists;       // ListLines: both lists as read under the lock
};
extern EditorState Editor;
