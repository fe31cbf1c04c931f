// Finding a text among the lines of TipLines without regard to case, code page 437 letters
// included (ä finds Ä): the search behind the viewer's "/", "n" and "N" and the list's "/".
#pragma once

#include <string_view>

// Where a search found its text: the line and the column in it (from 0), and whether the search
// went past the end (forward) or the start (backward) of the lines to get there.
struct SearchHit {
    int line = -1;  // -1: not found
    int column = 0;
    bool wrapped = false;
};

// Searches TipLines entries 0 to `count` - 1 for `text`, from the line after `after` forward
// (or the line before it backward), going round at the end (or the start) once, so that
// `after` itself comes last. An empty text is found nowhere.
SearchHit find_in_tip_lines(std::string_view text, int count, int after, bool forward);
