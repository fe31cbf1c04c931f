// The search in every tip of the catalogue, F3 in the list: it asks for a text as "/" does, reads
// the tips one at a time (Esc stops it; a search that takes a while shows how far it has come),
// and shows the games whose tips hold the text on a results screen of its own, from which Enter
// opens a tip in the viewer on its first match. Its state, which the reading and the results
// screen share, is in tip_search_state.h.
#pragma once

#include "browser/tip_search_state.h"

// Characters of a tip line that the results screen shows.
constexpr int result_line_width = 72;

// F3 in the list: asks for a text, reads every tip for it and, when some hold it, shows the
// results until Esc, which brings back the list on the game selected before.
void search_all_tips();
// The results screen and its keys, until Esc.
void show_search_results();
