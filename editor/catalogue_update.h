// Changing the catalogue safely: the list operations of the editor as pure functions (where a
// new name goes, which line a name is on, the lists and the new tip file as text, the journal
// as text), and the file work around them. An update is all or nothing: every new file is
// written beside its target and flushed, then a journal holding every new file and the file to
// erase is flushed (the commit point), then the new files are renamed over the old ones, the
// erased file goes and the journal is removed. Every start finishes a valid journal and throws
// away a torn one and any file left half written. The whole run holds an advisory lock on a
// lock file of its own, so that two editors never change the catalogue at the same time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_path.h"
#include "catalogue/journal.h"
#include "catalogue/text_file.h"

constexpr size_t list_line_width = 51;   // characters of a game name
constexpr size_t tip_path_width = 14;    // characters of a tip path
constexpr size_t typed_name_width = 52;  // characters of a typed game name that are kept

// Why a list could not be written back as it was read.
enum class ListFault {
    none,
    early_end,       // text after a Ctrl-Z, which a reader never reaches
    lone_line_feed,  // an LF without its CR, which a reader takes as part of a line
};

// The two lists as the editor reads them, each line whole.
struct CatalogueLists {
    std::vector<std::string> games;
    std::vector<std::string> tips;
    bool read_unknown = false;  // a character that code page 437 lacks was read as "?"
    TextEncoding games_encoding = TextEncoding::cp437;  // each list is written back as read
    TextEncoding tips_encoding = TextEncoding::cp437;
    std::string games_file;  // the lists on this system, relative to the program directory
    std::string tips_file;
    std::string games_base;  // the checksums of the lists as read (see content_checksum)
    std::string tips_base;
    ListFault games_fault = ListFault::none;
    ListFault tips_fault = ListFault::none;
};

// a-z to A-Z and, in code page 437, ä ö å to Ä Ö Å; every other character stays.
void normalize_game_name(std::string& name);
// Whether `text` is empty or blanks only.
inline bool is_blank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}
// Where a new name goes among `games`: before the first line that is not below it in byte
// order (so before the first equal one), or at the end. The other lines keep their order.
size_t insertion_index(const std::vector<std::string>& games, std::string_view name);
// The index of the first line equal to `name`, or -1.
int find_game(const std::vector<std::string>& games, std::string_view name);
// The lines as a list file: each followed by CR LF.
std::string list_text(const std::vector<std::string>& lines);
// A new tip file: two empty lines and the title "« NAME »" centred in 78 columns, with no line
// break after it.
std::string initial_tip_text(std::string_view name);
// Whether `directory` and `name` spell one of the two lists, in any case.
bool names_a_list(std::string_view directory, std::string_view name);
// Whether two tip paths are the same path, in any case.
bool same_tip_path(std::string_view a, std::string_view b);

// The files of the subdirectories whose names begin with a dot and end with `suffix`, each as
// "DIRECTORY/NAME": what an interrupted run left beside the catalogue's files. Returns 0 or
// the run-time error number.
int find_hidden_files(std::string_view suffix, std::vector<std::string>& files);
// Takes the catalogue's lock for the rest of the run; false when another editor holds it (a
// browser that holds it shared while it reads the lists is waited for, up to a second).
bool lock_catalogue();
// Lets the lock go (the end of the run does it too).
void unlock_catalogue();
// Finishes an update that a valid journal records, throws away a torn journal and one whose
// files have been changed by hand since, and removes every new file left beside its target. A
// step that cannot be finished for a lasting reason, or whose file cannot be checked, is left
// undone and reported once, after the rest is done and the journal is gone; a journal that no
// update wrote (see read_journal_file) is set aside and reported once. Every file is reached
// through its subdirectory opened without following a link.
void recover_catalogue();
// Reads list `dos_path` (see open_text_file) into `lines`, each line whole, and returns its
// encoding; `read_unknown` is set when a character that code page 437 lacks was read as "?". A
// failure is held, and the lines read before it are no list.
TextEncoding read_list_lines(const char* dos_path, std::vector<std::string>& lines,
                             bool& read_unknown);
// Reads both lists whole; a failure ends the program with the run-time error report.
void read_catalogue_lists(CatalogueLists& lists, const char* location);
// The path of catalogue file `dos_path` relative to the program directory; with `for_create`
// its last part need not exist. Empty, with `error` set, when it cannot be found.
std::string catalogue_file(std::string_view dos_path, bool for_create, int& error);
// Whether the step can be carried out: its directory takes a new file, and a file there that
// it replaces or erases is one that the user may write and, in a directory with the sticky bit,
// remove. Returns 0 or the run-time error number (5 access denied).
int check_update_step(const UpdateStep& s);
// check_update_step for every step: 0, or the first failing step's error with its file in
// `file`.
int check_update(const std::vector<UpdateStep>& steps, std::string& file);
// Carries out the update all or nothing; a failure ends the program with the run-time error
// report, leaving the catalogue as it was or, once the journal is written, for the next start
// to finish. Every step is checked before anything is written, so that no update is committed
// that cannot be finished. A write step without a base gets the file's checksum as it is now.
void commit_update(std::vector<UpdateStep> steps, const char* location);
// Replaces one catalogue file ("DIRECTORY/NAME") durably, its new content beside it where
// recovery finds it (see replace_file_durably), its directory reached without following a
// link; returns 0 or the run-time error number.
int replace_catalogue_file(const std::string& file, std::string_view content);
