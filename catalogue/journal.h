// The journal of a catalogue update, which both programs read: one file that holds every new
// file of an update whole, and the file to erase, with their lengths and a checksum, so that a
// torn or damaged journal is known as such. Once it is complete on disk the update is
// committed: the editor renames the new files into place and removes it, and finishes it at
// its next start if it was stopped in between. Until then the browser reads each file that the
// journal holds from the journal, so it never sees a catalogue half changed. Each new file
// carries the checksum of the file it replaces, as the update found it: a journal whose files
// have since been changed by hand is out of date, and neither program replays it over them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

constexpr char journal_file_name[] = ".konstiko.journal";
// The editor's lock file, held exclusively for the whole run of an editor and shared by a reader
// while it reads the lists (see catalogue_snapshot.h).
constexpr char lock_file_name[] = ".konstiko.lock";
constexpr char new_file_suffix[] = ".konstiko-new";
// What a journal that no update wrote is renamed to, followed by the process id, when it is
// set aside.
constexpr char set_aside_suffix[] = ".refused-";
constexpr char no_file_checksum[] = "-";  // the base of a step that makes a new file
// The largest journal that an update may write: the two lists and one tip file, each far
// smaller. A larger file in the journal's place was never written by an update.
constexpr size_t max_journal_size = 16u << 20;

// One change of a committed update, on a file given relative to the program directory as
// "DIRECTORY/NAME".
struct UpdateStep {
    enum Kind : char { write_file = 'W', erase_file = 'E' };
    Kind kind = write_file;
    std::string file;
    std::string content;  // the file's whole new content, for write_file
    // For write_file: the checksum of the content that the update was made from (see
    // content_checksum); empty when the journal does not tell it (an older journal).
    std::string base;
};

// The checksum of a file's content as the journal records it: 16 hexadecimal digits.
std::string content_checksum(std::string_view content);
// Whether every file that `steps` write still holds the content that its step was made from,
// or already its new content: the update may be carried out (or finished) over them. A file
// that cannot be read makes it false, with the run-time error number in `error`; with
// `unchecked`, one that cannot be read for a lasting reason (see is_lasting_error) is skipped
// instead and its step's index listed there.
bool update_is_current(const std::vector<UpdateStep>& steps, int& error,
                       std::vector<size_t>* unchecked = nullptr);

// What stands in the journal's place.
enum class JournalFound { none, journal, refused, unreadable };
// Reads the journal of the program directory into `text`: `journal` for a regular file of at
// most max_journal_size; `refused`, its reason in `reason`, for a symbolic link (never
// followed), anything but a regular file, or a larger file, none of which an update writes;
// `unreadable` with the run-time error number in `error`.
JournalFound read_journal_file(std::string& text, int& error, std::string& reason);
// The letter subdirectory of step file `file` ("DIRECTORY/NAME") in the program directory,
// opened without following a symbolic link (one there leads outside the catalogue). The
// descriptor, or -1 with the run-time error number in `error` (3 for a link).
int open_step_directory(const std::string& file, int& error);
// The name of step file `file` in its subdirectory.
std::string step_file_name(const std::string& file);

// A single name of a file or directory: not empty, no separator (\ / :), not starting with a
// dot (so neither "." nor ".." nor a hidden file).
bool is_plain_name(std::string_view name);
// Whether `file` is "DIRECTORY/NAME" with two plain names: inside a letter subdirectory.
bool is_subdirectory_file(std::string_view file);
// `body` followed by the line of its checksum, as a journal ends.
std::string sealed_journal(std::string body);
// The journal of an update as bytes.
std::string journal_text(const std::vector<UpdateStep>& steps);
// Reads a journal back; false when it is torn, damaged or names a file outside the letter
// subdirectories.
bool parse_journal(std::string_view text, std::vector<UpdateStep>& steps);
// The file beside `file` that its new content is written to before the rename.
std::string new_file_path(const std::string& file);
// True when the program directory holds an update's journal, which may give files new content:
// a reader that finds none need not look for a file's pending content.
bool update_journal_present();
// The content that a committed but unfinished update gives the file at `path` (a path under
// the program directory, as resolve_catalogue_path finds it); false when no valid journal
// changes that file.
bool pending_file_content(const std::string& path, std::string& content);
