// The check of a catalogue for its keeper: what konstiko tarkista reports.
#pragma once

#include <string>
#include <vector>

struct CheckReport {
    std::vector<std::string> notes;     // what was found, such as each file's encoding
    std::vector<std::string> problems;  // what is wrong, each a sentence a person can act on
};

// Checks the catalogue in the current directory (the program directory) without changing it:
// both lists there and parallel, in order, no name twice, each tip file present, readable and
// one game's own, the lists readable as they are written, and no interrupted update or working
// copy left behind.
CheckReport check_catalogue();
