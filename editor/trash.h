// The user's Trash, laid out as desktops' file managers share it, for the tip files of
// removed games: a copy of the tip in files/NAME and its info/NAME.trashinfo with the original
// Path and the DeletionDate, plus the game's name, its tip list line and its catalogue, so that
// the game can be brought back into both lists. The Trash is the home one
// ($XDG_DATA_HOME/Trash) where the catalogue lies on its file system; else the catalogue's own
// file system's ($topdir/.Trash/$uid, else $topdir/.Trash-$uid), and the home one (by copy)
// where neither can be used.
#pragma once

#include <string>
#include <vector>

struct TrashEntry {
    std::string info_file;     // the .trashinfo file
    std::string file;          // the tip file's copy in files/
    std::string original;      // the absolute path the tip file had
    std::string game_name;     // code page 437, as in the game list
    std::string tip_path;      // code page 437, the game's tip list line
    std::string catalogue;     // the catalogue's absolute path
    std::string deleted_at;    // DeletionDate: YYYY-MM-DDThh:mm:ss, local time
    long long removed_ns = 0;  // the time of the removal in nanoseconds, which orders removals
                               // within one second
};

// Puts a copy of tip file `file` (relative to the program directory, the current directory)
// into the Trash for game `game_name` with tip list line `tip_path`, flushed to disk. Returns 0
// or the run-time error number, with what failed in `detail`; nothing is left in the Trash on
// failure.
int put_in_trash(const std::string& file, const std::string& game_name, const std::string& tip_path,
                 TrashEntry& entry, std::string& detail);
// The Trash entries of removed games of this catalogue whose name is `game_name` into `found`,
// the newest first. Returns 0, or the run-time error number of a Trash that could not be read,
// with what failed in `detail`.
int removed_games(const std::string& game_name, std::vector<TrashEntry>& found,
                  std::string& detail);
// Takes `entry` out of the Trash: its copy, then its info file. Returns 0 or the run-time
// error number.
int remove_from_trash(const TrashEntry& entry);
