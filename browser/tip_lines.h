// TipLines, the browser's one line buffer: the game names while the list is shown, the text of
// the tip file while the viewer is open. A tip's lines are held whole, as the file has them (code
// page 437 bytes, or UTF-8 where the file is UTF-8), one after another in one block of text, each
// found by its start and length. Only the entries in use are written: opening a short tip touches
// a few pages of the index, whatever its capacity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct TextFile;

constexpr int tip_line_capacity = 32767;  // lines held: the most a 16-bit line count reaches
constexpr int tip_line_width = 78;        // columns of a viewer row; characters kept of a name
// Bytes after the last line that may be read (and are zero): the search reads a vector's width
// past the end of a line.
constexpr size_t tip_text_slack = 16;
// The most text a tip keeps, so that no file can take all memory: a longer file is read up to it.
constexpr size_t tip_text_limit = size_t{64} << 20;

struct TipLineSpan {
    uint32_t start;
    uint32_t length;
};

struct TipLineBuffer {
    // No initialiser: the buffer is static, so it starts zeroed without a pass over it, and its
    // pages are touched only as lines are stored. Entries 0 to count - 1 hold lines.
    TipLineSpan lines[tip_line_capacity];
    int count = 0;
    bool utf8 = false;             // the text is UTF-8, else code page 437
    bool byte_order_mark = false;  // the UTF-8 text begins with one, which line 0 leaves out
    std::unique_ptr<char[]> text;  // the lines' bytes, then tip_text_slack zero bytes
    size_t text_length = 0;
    size_t text_capacity = 0;  // bytes of `text` before the slack
};
extern TipLineBuffer TipLines;

// Entry i as the buffer holds it; empty for an index outside the lines held.
std::string_view tip_line(int i);
// Entry i in code page 437, as the search and the information lines see it: the held bytes of
// code page 437 text, else its composed form decoded into `scratch`, a character of it for a
// character (one that the code page lacks as "?").
std::string_view tip_line_cp437(int i, std::string& scratch);
// Empties the buffer, which then holds code page 437 text.
void clear_tip_lines();
// Stores `text` whole as entry i; the entries before it that held nothing become empty.
void set_tip_line(int i, std::string_view text);
// Reads the tip file `f`, opened with open_text_file_unread, into the buffer in one pass: every
// line whole, at most 32 767 of them, its encoding found on the way. Once the first
// `early_lines` lines are held while much of the file (256 KiB or more) is still to be read,
// `early` (when given) is called once, so that it can show them: the encoding is then the one the
// text read so far shows, and may still change. Returns the number of lines of the file.
int load_tip_text(TextFile& f, int early_lines, void (*early)());
