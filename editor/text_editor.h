// Writing the tips of a new game: the user's own text editor started through the POSIX shell
// on a working copy of the tip file in UTF-8 with LF line ends, put back into the tip file
// after the edit; and the instructions for doing it by hand.
#pragma once

#include <string>
#include <string_view>

constexpr char working_copy_suffix[] = ".konstiko-edit";  // "DIR/.NAME" + this: a working copy

// The text editor as git chooses it: $VISUAL, else $EDITOR, else the system's `editor`
// command, else `vi`.
std::string chosen_text_editor();
// A tip file (code page 437, or UTF-8) as the text editor gets it: UTF-8 with LF line ends.
std::string tip_text_for_edit(std::string_view tip);
// An edited tip file back as the catalogue keeps it, with CR LF line ends: in code page 437
// (from UTF-8 when the text is UTF-8; a character the code page lacks becomes "?"), or in
// UTF-8 when `utf8_tip`, the tip file being UTF-8 already.
std::string tip_text_after_edit(std::string_view text, bool utf8_tip);
// Puts back every working copy that a run stopped during the edit left beside its tip file.
// Returns 0 or the run-time error number of a failure that may pass, or of a tip list that
// cannot be read.
int recover_working_copies();
// Edits tip file `file` (relative to the program directory) in the text editor through its
// working copy, put back after the edit; `run` starts the shell that starts the editor and
// returns its wait status. Returns 0 or the run-time error number, the status in `status`.
int edit_tip_file(const std::string& file, int (*run)(const char* const argv[]), int& status);
// Whether the shell's wait status says that the editor never ran.
bool editor_not_started(int status);
// `text` as one word of the POSIX shell: as it is when nothing in it is special to the shell,
// else in single quotes.
std::string shell_word(std::string_view text);
// Starts the text editor on the new tip file and ends the program after it; when the editor
// cannot be started, shows the instructions instead.
[[noreturn]] void run_text_editor();
// restore_start_mode and the instructions for writing the tips by hand (the commands that go to
// the tip file's directory and open it in the text editor), then exit code 0.
[[noreturn]] void show_editing_instructions();
