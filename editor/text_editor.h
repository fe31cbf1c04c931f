// Writing the tips of a new game: the user's own text editor started on the tip file through
// the POSIX shell, with the file in the terminal's encoding and line ends for the edit and back
// in code page 437 with CR LF after it; and the instructions for doing it by hand.
#pragma once

#include <string>
#include <string_view>

// The text editor as git chooses it: $VISUAL, else $EDITOR, else the system's `editor`
// command, else `vi`.
std::string chosen_text_editor();
// Whether the locale (LC_ALL, else LC_CTYPE, else LANG) uses UTF-8.
bool locale_is_utf8();
// A tip file as the text editor gets it: LF line ends, and UTF-8 when `utf8`.
std::string tip_text_for_edit(std::string_view cp437, bool utf8);
// An edited tip file back as the catalogue keeps it: code page 437 (from UTF-8 when `utf8` and
// the text is UTF-8; a character the code page lacks becomes "?") with CR LF line ends.
std::string tip_text_after_edit(std::string_view text, bool utf8);
// Starts the text editor on the new tip file and ends the program after it; when the editor
// cannot be started, shows the instructions instead.
[[noreturn]] void run_text_editor();
// restore_start_mode and the instructions for writing the tips by hand, then exit code 0.
[[noreturn]] void show_editing_instructions();
