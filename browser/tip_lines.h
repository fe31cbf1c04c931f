// TipLines, the browser's one line buffer: the game names while the list is shown, the text of
// the tip file while the viewer is open. It is fixed storage, allocated once for the whole run.
#pragma once

#include <cstdint>
#include <string_view>

struct TextFile;

constexpr int tip_line_capacity = 32767;  // lines held: the most a 16-bit line count reaches
constexpr int tip_line_width = 78;        // characters kept of each line

// No initialisers: the buffer is static, so it starts zeroed without a pass over its 2.5 MB at
// start-up, and its pages are touched only as lines are stored.
struct TipLine {
    uint8_t length;
    char text[tip_line_width];
};

struct TipLineBuffer {
    TipLine lines[tip_line_capacity];  // first: the search reads the lines as one block
    int used;  // the entries from here on have stayed empty since the last clear_tip_lines
};
extern TipLineBuffer TipLines;

// Entry i as text; empty for an index outside the buffer.
std::string_view tip_line(int i);
// Stores the first 78 characters of `text` as entry i.
void set_tip_line(int i, std::string_view text);
// Makes every entry empty, touching only the entries that were stored.
void clear_tip_lines();
// Stores the next `count` lines of `f` as entries 0 to count - 1, each cut to 78 characters;
// the entries past the end of the file become empty. Returns how many lines the file held.
int read_tip_lines(TextFile& f, int count);
