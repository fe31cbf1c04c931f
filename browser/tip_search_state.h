// The state of the search in every tip, in a header of its own: the reading and the results
// screen share it, and the browser's records are defined and reset beside the others'.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A game whose tip holds the text, as the results screen shows it.
struct TipSearchResult {
    int16_t game = 0;
    std::string name;        // the game's name, code page 437
    int lines = 0;           // lines of its tip that hold the text
    std::string first_line;  // an excerpt of the first of them, code page 437
    int mark_column = 0;     // where the text stands in the excerpt
    int mark_length = 0;
};

struct TipSearchState {
    std::string last_text;  // the last text searched for, which an empty entry repeats
    std::string text;       // the text that the results were found for
    std::vector<TipSearchResult> results;
    std::vector<std::string> unreadable;  // the tip paths that could not be read, in list order
    int selected = 0;                     // the selected result
    int first_shown = 0;                  // the result on the window's top rows
    int16_t list_game = 0;                // the game that was selected in the list before
};
extern TipSearchState TipSearch;
