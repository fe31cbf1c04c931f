// The two lists as the editor changes them, for the interactive run and the commands alike:
// the catalogue entered and both lists read under the lock, refused when writing them back
// would not give what was read, and an update committed only when no other program has changed
// them since. A refusal is told in the run's own form: on the screen in capitals, or on
// standard error in a plain sentence.
#pragma once

#include <string>
#include <vector>

#include "editor/catalogue_update.h"

// Why the catalogue was left unchanged; nothing when both texts are empty.
struct Refusal {
    std::string screen;  // for the interactive run: capitals in code page 437
    std::string plain;   // for a command: a sentence in UTF-8
    bool refused() const { return !plain.empty(); }
};

// Finds the catalogue, records it as the program directory and makes it the current one.
void enter_catalogue();
// Reads both lists into `lists`; refuses them when they are not parallel, hold a character that
// code page 437 lacks (writing them back would lose it), text after a Ctrl-Z or an LF without
// its CR, or when a list's directory takes no new file; ends with the run-time error 5 when a
// list is write-protected. Each list's encoding is then the one its new text is written in:
// the one it was read in, or for a list of ASCII only the other catalogue files' UTF-8.
Refusal read_parallel_lists(CatalogueLists& lists, const char* location);
// Carries out the update unless a file it writes has changed since it was read (another
// program changed the lists meanwhile), which it refuses.
Refusal commit_unless_changed(const std::vector<UpdateStep>& steps, const char* location);
// The refusal of a second editor while another holds the lock.
Refusal catalogue_busy();
