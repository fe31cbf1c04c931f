// The search in every tip of the catalogue, F3 in the list: it asks for a text as "/" does, reads
// the tips one at a time (Esc stops it; a search that takes a while shows how far it has come),
// and shows the games whose tips hold the text on a results screen of its own, from which Enter
// opens a tip in the viewer on its first match. Its state lives here, shared by the reading and
// the results screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "browser/browser_state.h"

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

// Characters of a tip line that the results screen shows.
constexpr int result_line_width = 72;

// F3 in the list: asks for a text, reads every tip for it and, when some hold it, shows the
// results until Esc, which brings back the list on the game selected before.
void search_all_tips();
// The results screen and its keys, until Esc.
void show_search_results();
