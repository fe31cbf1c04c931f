// The renderer. Both frames stand on the terminal as it would show them (glyphs in ANSI colours,
// the PC screen at the top-left, the rest blank in the default colours; or, on a terminal too
// small for the screen, only a notice); the output is the cheapest way found to turn the one
// into the other: changed cells in runs with as few cursor moves and colour changes as
// possible, after a scroll of a block of rows when the new frame holds the old one shifted.
// Rows are compared as the PC cells they come from, so that a frame in which a few rows changed
// costs a few rows of work. Where the new frame records rows that its drawing moved, and the old
// frame bears that out, the scroll is taken from the record instead of a search of every row.
#include "console/render.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/cp437.h"

namespace {

// A cell as the terminal shows it: a glyph in ANSI colours, -1 being the terminal's default.
struct TermCell {
    char32_t ch = U' ';
    int8_t fg = -1;
    int8_t bg = -1;
    bool blink = false;
    bool operator==(const TermCell&) const = default;
};

// The ANSI colour index of each PC colour: the PC counts blue before red, ANSI red first.
constexpr int8_t ansi_colour[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Where a frame stands on a terminal: the PC rows shown, none when the notice is shown instead.
struct Layout {
    int cols = 0;     // columns of the PC screen on the terminal
    int pc_rows = 0;  // rows of the PC screen on the terminal
    bool too_small = false;
};

// A block of rows moved by the terminal: rows top..bottom shift `by` rows up or down.
struct Scroll {
    int top = 0;
    int bottom = 0;
    int by = 0;
    bool up = true;
};

// The output being built, with what the terminal's cursor and pen are known to be.
struct Writer {
    std::string* out = nullptr;
    TerminalSize size;
    int x = 0;  // cursor column, 0 when unknown (after the last column or a mode sequence)
    int y = 0;
    bool pen_known = false;
    TermCell pen;  // the colours and blink of following output; its glyph is unused
};

// Appends bytes to an output. Out of line: a frame appends at a hundred places, and one copy of
// the string's code is less for a key's few rows to bring into the caches after a pause.
[[gnu::noinline]] void put(std::string& out, const char* bytes, size_t n) {
    out.append(bytes, n);
}
[[gnu::noinline]] void put(std::string& out, char c) {
    out.push_back(c);
}
template <size_t N>
void put(std::string& out, const char (&text)[N]) {
    put(out, text, N - 1);
}

Layout layout_of(const Screen& s, TerminalSize size) {
    Layout l;
    l.too_small = size.rows < s.rows || size.cols < screen_columns;
    l.cols = std::min(screen_columns, size.cols);
    l.pc_rows = l.too_small ? 0 : s.rows;
    return l;
}

// "COLS×ROWS" as the notice writes a size.
std::u32string size_text(int cols, int rows) {
    std::u32string text;
    for (char d : std::to_string(cols))
        text += static_cast<char32_t>(d);
    text += U'\u00d7';
    for (char d : std::to_string(rows))
        text += static_cast<char32_t>(d);
    return text;
}

// The lines of the notice on a terminal that cannot hold the whole screen `s`: what is needed,
// what the window has, and where a key ends the notice, that it does.
std::vector<std::u32string> too_small_notice(const Screen& s, TerminalSize size) {
    std::vector<std::u32string> lines = {
        U"Ikkuna on liian pieni.",
        U"Tarvitaan v\u00e4hint\u00e4\u00e4n " + size_text(screen_columns, s.rows) + U",",
        U"nyt " + size_text(size.cols, size.rows) + U"."};
    if (s.notice_ends_on_key)
        lines.push_back(U"Suurenna ikkunaa tai paina jotain n\u00e4pp\u00e4int\u00e4 palataksesi.");
    return lines;
}

// The terminal cell of each code page 437 byte in the default colours with its glyph's UTF-8
// bytes, and the colours of each PC attribute.
struct CellTables {
    TermCell glyph[256];
    TermCell colours[256];
    char utf8[256][4];
    uint8_t utf8_length[256];
};

const CellTables& cell_tables() {
    static const CellTables tables = [] {
        CellTables t;
        for (int b = 0; b < 256; ++b) {
            auto attr = static_cast<uint8_t>(b);
            t.glyph[b].ch = cp437_to_unicode(attr);
            t.colours[b] = TermCell{U' ', ansi_colour[cell_foreground(attr)],
                                    ansi_colour[cell_background(attr)], cell_blinks(attr)};
            std::string bytes;
            append_utf8(bytes, t.glyph[b].ch);
            t.utf8_length[b] = static_cast<uint8_t>(bytes.size());
            std::memcpy(t.utf8[b], bytes.data(), bytes.size());
        }
        return t;
    }();
    return tables;
}

TermCell terminal_cell(const Cell& c) {
    const CellTables& t = cell_tables();
    TermCell cell = t.colours[c.attr];
    cell.ch = t.glyph[c.ch].ch;
    return cell;
}

// The glyph that a PC character shows as, with the three blanks (0, 32, 255) as one.
uint8_t shown_char(uint8_t ch) {
    return ch == 0 || ch == 255 ? ' ' : ch;
}

// Whether two PC cells look alike on the terminal.
bool cells_alike(const Cell& a, const Cell& b) {
    return a.attr == b.attr && shown_char(a.ch) == shown_char(b.ch);
}

// One terminal row of a frame: a row of PC cells, the notice, or blanks in the default colours.
struct Row {
    const Cell* pc = nullptr;
    const std::u32string* notice = nullptr;

    // The cell at column x as the terminal shows it.
    TermCell at(int x) const {
        if (pc != nullptr) return terminal_cell(pc[x - 1]);
        TermCell c;
        if (notice != nullptr && x <= static_cast<int>(notice->size()))
            c.ch = (*notice)[static_cast<size_t>(x - 1)];
        return c;
    }
};

// PC cells compared eight at a time, as the 16-bit lanes of a vector of the compiler's vector
// extension (SSE2 on x86-64, NEON on ARM, words elsewhere): a lane of all ones marks a cell found.
using CellLanes = uint16_t __attribute__((vector_size(16)));
using LaneMask = int16_t __attribute__((vector_size(16)));
constexpr int cells_per_vector = 8;
static_assert(sizeof(Cell) == 2 && sizeof(CellLanes) == cells_per_vector * sizeof(Cell),
              "a cell is one 16-bit lane");
// The character byte of a cell in its lane, a space there, and the bits that 0 and 32 share.
constexpr uint16_t char_byte = std::endian::native == std::endian::little ? 0x00FF : 0xFF00;
constexpr uint16_t blank_char = char_byte / 0xFF * ' ';
constexpr uint16_t char_bits_not_blank = char_byte & static_cast<uint16_t>(~blank_char);
// The top bit of each lane of a 64-bit word of four cells.
constexpr uint64_t lane_top_bits = 0x8000800080008000u;

// The lane helpers are inlined into the loops over a row: at -Os they would be calls, costing as
// much as their work.

// The eight cells from `cells` as lanes.
[[gnu::always_inline]] inline CellLanes load_lanes(const Cell* cells) {
    CellLanes v;
    std::memcpy(&v, cells, sizeof v);
    return v;
}

// The lanes of `v` that hold one of the three blanks, 0, 32 and 255.
[[gnu::always_inline]] inline LaneMask blank_lanes(CellLanes v) {
    return ((v & char_bits_not_blank) == 0) | ((v & char_byte) == char_byte);
}

// The cells that look different in `p` and `q`: different bytes, unless both are blanks in the
// same colours.
[[gnu::always_inline]] inline LaneMask differing_lanes(CellLanes p, CellLanes q) {
    CellLanes x = p ^ q;
    LaneMask same_colours = (x & static_cast<uint16_t>(~char_byte)) == 0;
    LaneMask alike = (x == 0) | (same_colours & blank_lanes(p) & blank_lanes(q));
    return ~alike;
}

// The marked lanes of a mask as eight bits, bit i for the cell i in memory order: the top bit of
// each lane of each half gathered by one multiplication.
[[gnu::always_inline]] inline uint64_t lane_cells(LaneMask lanes) {
    constexpr uint64_t gather =
        (uint64_t{1} << 60) | (uint64_t{1} << 45) | (uint64_t{1} << 30) | (uint64_t{1} << 15);
    uint64_t half[2];
    std::memcpy(half, &lanes, sizeof half);
    uint64_t bits = 0;
    for (int h = 0; h < 2; ++h) {
        uint64_t four = (((half[h] & lane_top_bits) >> 15) * gather) >> 60;
        if constexpr (std::endian::native == std::endian::big)
            four = ((four & 1) << 3) | ((four & 2) << 1) | ((four & 4) >> 1) | ((four & 8) >> 3);
        bits |= four << (4 * h);
    }
    return bits;
}

// How many lanes of a mask are marked: the top bits of each half summed by one multiplication
// (a popcount would be a library call on the baseline x86-64).
[[gnu::always_inline]] inline int count_lanes(LaneMask lanes) {
    uint64_t half[2];
    std::memcpy(half, &lanes, sizeof half);
    auto count = [](uint64_t word) {
        return static_cast<int>((((word & lane_top_bits) >> 15) * 0x0001000100010001u) >> 48);
    };
    return count(half[0]) + count(half[1]);
}

// A set of the columns 1 to 80 of a row, column x as bit x - 1.
struct ColumnSet {
    uint64_t bits[2] = {0, 0};

    void add(int x) { bits[(x - 1) >> 6] |= uint64_t{1} << ((x - 1) & 63); }
    // Adds the columns 1 to `cols`.
    void add_first(int cols) {
        bits[0] = cols >= 64 ? ~uint64_t{0} : (uint64_t{1} << cols) - 1;
        bits[1] = cols <= 64 ? 0 : (uint64_t{1} << (cols - 64)) - 1;
    }
    // Adds the eight columns from x (x - 1 a multiple of eight) that `cells` has, bit i for
    // column x + i.
    void add_eight(int x, uint64_t cells) { bits[(x - 1) >> 6] |= cells << ((x - 1) & 63); }
    // The first column from x on that is in the set (with `in`) or not in it, up to `cols`;
    // cols + 1 where there is none.
    int next(int x, bool in, int cols) const {
        while (x <= cols) {
            int bit = (x - 1) & 63;
            uint64_t word = (in ? bits[(x - 1) >> 6] : ~bits[(x - 1) >> 6]) >> bit;
            if (word != 0) return std::min(x + std::countr_zero(word), cols + 1);
            x += 64 - bit;
        }
        return cols + 1;
    }
};

// Puts into `differs` the first `cols` columns in which rows `a` and `b` look different.
void mark_differences(const Row& a, const Row& b, int cols, ColumnSet& differs) {
    if (a.pc != nullptr && b.pc != nullptr) {
        int x = 1;
        for (; x + cells_per_vector - 1 <= cols; x += cells_per_vector) {
            uint64_t cells =
                lane_cells(differing_lanes(load_lanes(a.pc + x - 1), load_lanes(b.pc + x - 1)));
            if (cells != 0) differs.add_eight(x, cells);
        }
        for (; x <= cols; ++x) {
            if (!cells_alike(a.pc[x - 1], b.pc[x - 1])) differs.add(x);
        }
    } else if ((a.pc == nullptr && a.notice == nullptr) !=
                   (b.pc == nullptr && b.notice == nullptr) &&
               (a.pc != nullptr || b.pc != nullptr)) {
        // A PC cell is never blank in the default colours: against a blank row, all differ.
        differs.add_first(cols);
    } else {
        for (int x = 1; x <= cols; ++x) {
            if (a.at(x) != b.at(x)) differs.add(x);
        }
    }
}

// The terminal's content for a frame, row by row, in the columns that the PC screen can reach;
// the columns to their right stay blank in the default colours and are never written. Rows are
// compared as the PC cells they come from, and a cell is turned into what the terminal shows
// only where it is compared with one of another kind or sent.
struct Frame {
    const Screen* screen = nullptr;  // none: the terminal just cleared, blank throughout
    Layout layout;
    int rows = 0;
    int cols = 0;
    std::vector<std::u32string> notice;  // the too-small notice's lines, where it is shown

    [[gnu::always_inline]] Row row(int y) const {
        if (y <= layout.pc_rows) return {screen_row_cells(*screen, y), nullptr};
        bool notice_row = y <= static_cast<int>(notice.size());
        return {nullptr, notice_row ? &notice[static_cast<size_t>(y - 1)] : nullptr};
    }
};

Frame frame_of(const Screen& s, TerminalSize size) {
    Layout l = layout_of(s, size);
    Frame f{&s, l, size.rows, l.cols, {}};
    if (l.too_small) f.notice = too_small_notice(s, size);
    return f;
}

// A frame of the same size, blank in the default colours: what clearing the terminal leaves.
Frame blank_frame(const Frame& like) {
    return Frame{nullptr, Layout{like.cols, 0, false}, like.rows, like.cols, {}};
}

// Whether row ya of `a` holds the same PC cells as row yb of `b` (rows of the same mark do), or
// both are blank or both the same notice. Rows of PC cells that differ only in which blank they
// hold count as different: they are then compared cell by cell, which finds nothing to send.
bool rows_same(const Frame& a, int ya, const Frame& b, int yb) {
    Row p = a.row(ya), q = b.row(yb);
    if (p.pc != nullptr && q.pc != nullptr) {
        return a.screen->row_marks[ya - 1] == b.screen->row_marks[yb - 1] ||
               std::memcmp(p.pc, q.pc, sizeof(Cell) * static_cast<size_t>(a.cols)) == 0;
    }
    if (p.pc != nullptr || q.pc != nullptr) return false;
    if ((p.notice == nullptr) != (q.notice == nullptr)) return false;
    return p.notice == nullptr || *p.notice == *q.notice;
}

// Rows y of two frames of the same layout, both of PC cells, compared in place in one pass: the
// cells that look different, and a hash of each row's cells, so that the search for shifted
// rows compares whole rows only when they may match.
struct RowPair {
    int differing = 0;
    bool same_bytes = false;
    uint64_t shown_hash = 0;
    uint64_t next_hash = 0;
};

// One step of the rows' hash: eight cells, as two words, or a byte of the cells left over.
uint64_t hash_lanes(uint64_t h, CellLanes lanes) {
    uint64_t words[2];
    std::memcpy(words, &lanes, sizeof words);
    return (((h ^ words[0]) * 0x9E3779B97F4A7C15u) ^ words[1]) * 0x9E3779B97F4A7C15u;
}
uint64_t hash_byte(uint64_t h, uint8_t byte) {
    return (h ^ byte) * 0x100000001B3u;
}

// The cells that look different in rows `a` and `b` of PC cells.
int count_differences(const Cell* a, const Cell* b, int cols) {
    int n = 0;
    int x = 0;
    for (; x + cells_per_vector <= cols; x += cells_per_vector)
        n += count_lanes(differing_lanes(load_lanes(a + x), load_lanes(b + x)));
    for (; x < cols; ++x)
        n += !cells_alike(a[x], b[x]);
    return n;
}

// The hash of a row of `cols` PC cells, as compare_rows makes it.
uint64_t row_hash(const Cell* a, int cols) {
    uint64_t h = sizeof(Cell) * static_cast<size_t>(cols);
    int x = 0;
    for (; x + cells_per_vector <= cols; x += cells_per_vector)
        h = hash_lanes(h, load_lanes(a + x));
    for (; x < cols; ++x)
        h = hash_byte(hash_byte(h, a[x].ch), a[x].attr);
    return h;
}

// Row `a` of the frame shown against row `b` of the next, `cols` cells each.
RowPair compare_rows(const Cell* a, const Cell* b, int cols) {
    RowPair pair;
    CellLanes changed{};
    bool tail_changed = false;
    pair.shown_hash = pair.next_hash = sizeof(Cell) * static_cast<size_t>(cols);
    int x = 0;
    for (; x + cells_per_vector <= cols; x += cells_per_vector) {
        CellLanes p = load_lanes(a + x), q = load_lanes(b + x);
        pair.shown_hash = hash_lanes(pair.shown_hash, p);
        pair.next_hash = hash_lanes(pair.next_hash, q);
        pair.differing += count_lanes(differing_lanes(p, q));
        changed |= p ^ q;
    }
    for (; x < cols; ++x) {
        pair.shown_hash = hash_byte(hash_byte(pair.shown_hash, a[x].ch), a[x].attr);
        pair.next_hash = hash_byte(hash_byte(pair.next_hash, b[x].ch), b[x].attr);
        pair.differing += !cells_alike(a[x], b[x]);
        tail_changed |= !(a[x] == b[x]);
    }
    uint64_t words[2];
    std::memcpy(words, &changed, sizeof words);
    pair.same_bytes = (words[0] | words[1]) == 0 && !tail_changed;
    return pair;
}

// The rows of the PC screen in two frames of the same layout: which rows of the one hold the
// same cells as which rows of the other, and how many cells differ in place.
struct RowSums {
    // Filled by sum_rows (or, for a scroll recorded by the drawing, by hinted_scroll) for the
    // rows it is given, and only for those.
    int rows = 0;
    int in_place[max_screen_rows + 1];  // cells of the row that look different
    uint64_t same_in_place = 0;         // bit y: row y holds the same bytes in both
    uint64_t in_place_unknown = 0;      // bit y: not known for row y, which is compared if asked
    // matching[up][by]: bit r set where row r of the next frame holds the same bytes as the row
    // `by` below (up) or above it in the frame shown. Filled by sum_rows only: for a recorded
    // scroll, only the rows of its block are known to match, `block_by` below (up) or above.
    bool matching_filled = false;
    uint64_t matching[2][max_screen_rows];
    bool block_up = false;
    int block_by = 0;
    uint64_t block = 0;
};

// Compares the first `rows` rows of `shown` and `next` in place and finds the rows shifted.
void sum_rows(const Frame& shown, const Frame& next, int rows, RowSums& sums) {
    sums.rows = rows;
    sums.same_in_place = 0;
    sums.in_place_unknown = 0;
    sums.matching_filled = true;
    std::fill_n(sums.matching[0], rows, 0);
    std::fill_n(sums.matching[1], rows, 0);
    uint64_t shown_hash[max_screen_rows + 1], next_hash[max_screen_rows + 1];
    for (int y = 1; y <= rows; ++y) {
        // A row of the same mark in both holds the same cells: only its hash is wanted.
        RowPair pair;
        if (shown.screen->row_marks[y - 1] == next.screen->row_marks[y - 1]) {
            pair.same_bytes = true;
            pair.shown_hash = pair.next_hash = row_hash(shown.row(y).pc, shown.cols);
        } else {
            pair = compare_rows(shown.row(y).pc, next.row(y).pc, shown.cols);
        }
        sums.in_place[y] = pair.differing;
        if (pair.same_bytes) sums.same_in_place |= uint64_t{1} << y;
        shown_hash[y] = pair.shown_hash;
        next_hash[y] = pair.next_hash;
    }
    // The rows of `shown` chained by the top seven bits of their hashes, so that each row of `next`
    // is compared only with the rows that may match it.
    constexpr int slots = 128;
    int first_in_slot[slots];
    int next_in_slot[max_screen_rows + 1];
    std::fill(std::begin(first_in_slot), std::end(first_in_slot), 0);
    for (int from = rows; from >= 1; --from) {
        int slot = static_cast<int>(shown_hash[from] >> 57);
        next_in_slot[from] = first_in_slot[slot];
        first_in_slot[slot] = from;
    }
    for (int r = 1; r <= rows; ++r) {
        for (int from = first_in_slot[next_hash[r] >> 57]; from != 0; from = next_in_slot[from]) {
            if (from != r && next_hash[r] == shown_hash[from] && rows_same(next, r, shown, from))
                sums.matching[from > r ? 1 : 0][std::abs(from - r)] |= uint64_t{1} << r;
        }
    }
}

// rows_same for row `from` of `shown` and row y of `next`, looked up in `sums` where it holds
// both rows.
bool rows_same_summed(const Frame& shown, int from, const Frame& next, int y, const RowSums* sums) {
    if (sums == nullptr || from > sums->rows || y > sums->rows ||
        (from == y && (sums->in_place_unknown >> y & 1) != 0))
        return rows_same(shown, from, next, y);
    bool up = from > y;
    int by = std::abs(from - y);
    uint64_t rows = from == y                                      ? sums->same_in_place
                    : sums->matching_filled                        ? sums->matching[up ? 1 : 0][by]
                    : up == sums->block_up && by == sums->block_by ? sums->block
                                                                   : 0;
    return (rows >> y & 1) != 0;
}

// The decimal digits of n >= 0.
void append_number(std::string& out, int n) {
    char text[12];
    char* end = text + sizeof text;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    put(out, p, static_cast<size_t>(end - p));
}

// CSI with one count and a final byte, the count left out when it is 1.
void append_csi_count(std::string& out, int n, char final) {
    put(out, "\x1b[");
    if (n != 1) append_number(out, n);
    put(out, final);
}

// The shortest move along a row from column `from` to column `to`.
void append_column_move(std::string& out, int from, int to) {
    if (to == from) return;
    if (to == 1) {
        put(out, '\r');
    } else if (to > from) {
        append_csi_count(out, to - from, 'C');
    } else if (from - to <= 3) {
        put(out, "\b\b\b", static_cast<size_t>(from - to));
    } else {
        append_csi_count(out, from - to, 'D');
    }
}

// The number of decimal digits of n >= 0.
size_t digits(int n) {
    size_t d = 1;
    for (; n >= 10; n /= 10)
        ++d;
    return d;
}

// The length of append_csi_count's sequence for count n.
size_t csi_count_length(int n) {
    return 3 + (n != 1 ? digits(n) : 0);
}

// The length of append_column_move's sequence.
size_t column_move_length(int from, int to) {
    if (to == from) return 0;
    if (to == 1) return 1;
    if (to > from) return csi_count_length(to - from);
    if (from - to <= 3) return static_cast<size_t>(from - to);
    return csi_count_length(from - to);
}

// The ways to take the cursor to another cell: an absolute position, a move along the row, a
// move up or down followed by one along the row, or a new line followed by one along the row.
enum class CursorMove { absolute, along_row, vertical, new_line };

struct CursorMoveChoice {
    CursorMove kind = CursorMove::absolute;
    size_t length = 0;
};

// The shortest way from where the writer has the cursor to column x, row y; of equally short
// ones, the first in the order of CursorMove.
CursorMoveChoice choose_cursor_move(const Writer& w, int x, int y) {
    CursorMoveChoice best{CursorMove::absolute,
                          3 + (y != 1 || x != 1 ? digits(y) : 0) + (x != 1 ? 1 + digits(x) : 0)};
    if (w.x == 0) return best;
    auto consider = [&](CursorMove kind, size_t length) {
        if (length < best.length) best = {kind, length};
    };
    if (y == w.y) {
        consider(CursorMove::along_row, column_move_length(w.x, x));
    } else {
        consider(CursorMove::vertical,
                 csi_count_length(std::abs(y - w.y)) + column_move_length(w.x, x));
        // Safe: the row below exists, so the line feed does not scroll, and no margins are set.
        if (y == w.y + 1) consider(CursorMove::new_line, 2 + column_move_length(1, x));
    }
    return best;
}

// The length of the shortest move to column x, row y, without making it.
size_t cursor_move_length(const Writer& w, int x, int y) {
    return choose_cursor_move(w, x, y).length;
}

void move_to(Writer& w, int x, int y) {
    if (w.x == x && w.y == y) return;
    std::string& out = *w.out;
    switch (choose_cursor_move(w, x, y).kind) {
        case CursorMove::absolute:
            put(out, "\x1b[");
            if (y != 1 || x != 1) append_number(out, y);
            if (x != 1) {
                put(out, ';');
                append_number(out, x);
            }
            put(out, 'H');
            break;
        case CursorMove::along_row:
            append_column_move(out, w.x, x);
            break;
        case CursorMove::vertical:
            append_csi_count(out, std::abs(y - w.y), y > w.y ? 'B' : 'A');
            append_column_move(out, w.x, x);
            break;
        case CursorMove::new_line:
            put(out, "\r\n");
            append_column_move(out, 1, x);
            break;
    }
    w.x = x;
    w.y = y;
}

// Whether the pen has the colours of `c` already.
bool pen_is(const Writer& w, const TermCell& c) {
    return w.pen_known && w.pen.fg == c.fg && w.pen.bg == c.bg && w.pen.blink == c.blink;
}

// Sets the pen to the colours of `c`, sending only what changes. PC colours are always sent as
// the 16 explicit colours; the default colours come only from a full reset.
void set_pen(Writer& w, const TermCell& c) {
    if (pen_is(w, c)) return;
    if (c.fg < 0) {
        put(*w.out, "\x1b[0m");
    } else {
        // At most "\x1b[0;97;47;25m": every parameter has one or two digits.
        char seq[16] = {'\x1b', '['};
        size_t n = 2;
        auto parameter = [&](int code) __attribute__((always_inline)) {
            if (n > 2) seq[n++] = ';';
            if (code >= 10) seq[n++] = static_cast<char>('0' + code / 10);
            seq[n++] = static_cast<char>('0' + code % 10);
        };
        bool from_reset = !w.pen_known || w.pen.fg < 0;
        if (!w.pen_known) parameter(0);
        if (from_reset || w.pen.fg != c.fg) parameter(c.fg < 8 ? 30 + c.fg : 82 + c.fg);
        if (from_reset || w.pen.bg != c.bg) parameter(40 + c.bg);
        if (from_reset ? c.blink : w.pen.blink != c.blink) parameter(c.blink ? 5 : 25);
        seq[n++] = 'm';
        put(*w.out, seq, n);
    }
    w.pen = c;
    w.pen_known = true;
}

// Writes the glyph of `c` in its colours.
void put_glyph(Writer& w, const TermCell& c) {
    if (!pen_is(w, c)) set_pen(w, c);
    if (c.ch < 0x80) {
        put(*w.out, static_cast<char>(c.ch));
    } else {
        append_utf8(*w.out, c.ch);
    }
}

// The cursor after a glyph: one column right, or nowhere known after the terminal's last
// column: there the terminal holds the wrap until the next glyph (so the last cell of the last
// row does not scroll), and the next move cancels it.
void step_cursor(Writer& w) {
    if (w.x >= w.size.cols) {
        w.x = 0;
        w.y = 0;
    } else {
        ++w.x;
    }
}

// Writes the cells of `row` from column x to before column `end` at the cursor, which steps on
// with them. The glyphs of PC cells come from the tables and go out between colour changes.
void put_row_cells(Writer& w, const CellTables& t, const Row& row, int x, int end) {
    if (row.pc == nullptr) {
        for (; x < end; ++x) {
            put_glyph(w, row.at(x));
            step_cursor(w);
        }
        return;
    }
    // Each glyph is copied as its table entry's four bytes, of which its length counts. The pen
    // is looked at where the attribute changes, and the cursor steps over the run at once: only
    // the last cell can stand in the terminal's last column.
    char glyphs[3 * screen_columns + 4];
    size_t n = 0;
    int pen_attr = -1;
    int cells = end - x;
    for (; x < end; ++x) {
        const Cell& c = row.pc[x - 1];
        if (c.attr != pen_attr) {
            pen_attr = c.attr;
            const TermCell& colours = t.colours[c.attr];
            if (!pen_is(w, colours)) {
                put(*w.out, glyphs, n);
                n = 0;
                set_pen(w, colours);
            }
        }
        std::memcpy(glyphs + n, t.utf8[c.ch], sizeof t.utf8[c.ch]);
        n += t.utf8_length[c.ch];
    }
    put(*w.out, glyphs, n);
    if (cells > 0) {
        w.x += cells - 1;
        step_cursor(w);
    }
}

// The first column from which `row` (`cols` cells) is blank in the default colours to its end;
// a PC cell never is.
int default_tail_start(const Row& row, int cols) {
    if (row.pc != nullptr) return cols + 1;
    int x = cols;
    while (x >= 1 && row.at(x) == TermCell{})
        --x;
    return x + 1;
}

// Sends the cells of row y that differ between `shown` and `next` (`cols` cells each): runs of
// changed cells, an unchanged gap rewritten where that is shorter than moving over it, the rest
// of the row erased where it becomes blank in the default colours. Stops, unfinished, once the
// output holds `limit` bytes.
void draw_row(Writer& w, const Row& shown, const Row& next, int cols, int y, size_t limit) {
    const CellTables& t = cell_tables();
    int tail = default_tail_start(next, cols);
    ColumnSet differs;
    mark_differences(shown, next, cols, differs);
    int x = differs.next(1, true, cols);
    while (x <= cols) {
        move_to(w, x, y);
        if (x >= tail) {
            set_pen(w, TermCell{});
            put(*w.out, "\x1b[K");
            return;
        }
        for (;;) {
            // The run of changed cells from x; a draft that has reached the limit has lost.
            int run_end = x < tail ? std::min(differs.next(x, false, cols), tail) : x;
            put_row_cells(w, t, next, x, run_end);
            x = run_end;
            if (w.out->size() >= limit) return;
            if (x > cols || x >= tail) break;
            int x2 = differs.next(x + 1, true, cols);
            if (x2 > cols) return;
            size_t jump = cursor_move_length(w, x2, y);
            if (static_cast<size_t>(x2 - x) > jump) break;
            std::string gap;
            Writer trial = w;
            trial.out = &gap;
            put_row_cells(trial, t, next, x, x2);
            if (gap.size() > jump) break;
            trial.out = w.out;
            put(*w.out, gap.data(), gap.size());
            w = trial;
            x = x2;
        }
        x = differs.next(x, true, cols);
    }
}

// Whether every row that `s` brings in blank is a row of PC cells in `next` as wide as the
// terminal, so that all of its cells are sent after the scroll whatever colours the terminal
// gave the new rows.
bool scroll_brings_pc_rows(const Scroll& s, const Frame& next, TerminalSize size) {
    int last_new_row = s.up ? s.bottom : s.top + s.by - 1;
    return last_new_row <= next.layout.pc_rows && next.cols == size.cols;
}

// Moves the rows on the terminal with a scrolling region and deleting or inserting lines at
// its top. A terminal fills the new rows with the background of the pen, so the pen is reset
// first, unless every cell of those rows is sent anyway.
void send_scroll(Writer& w, const Scroll& s, const Frame& next) {
    if (!scroll_brings_pc_rows(s, next, w.size)) set_pen(w, TermCell{});
    bool margins = s.bottom != w.size.rows;
    if (margins) {
        put(*w.out, "\x1b[");
        append_number(*w.out, s.top);
        put(*w.out, ';');
        append_number(*w.out, s.bottom);
        put(*w.out, 'r');
        w.x = 0;
        w.y = 0;
    }
    move_to(w, 1, s.top);
    append_csi_count(*w.out, s.by, s.up ? 'M' : 'L');
    if (margins) put(*w.out, "\x1b[r");
    w.x = 0;
    w.y = 0;
}

// The row of `shown` that the terminal holds at row y after `s`, or 0 for a row that the scroll
// brought in blank.
[[gnu::always_inline]] inline int row_after_scroll(const Scroll* s, int y) {
    if (s == nullptr || y < s->top || y > s->bottom) return y;
    int from = s->up ? y + s->by : y - s->by;
    return from >= s->top && from <= s->bottom ? from : 0;
}

// The order in which a draft sends the rows that differ: their numbers, with 0 where the scroll
// goes. At most the rows of the PC screen differ: below them, and past the notice, both frames
// are blank.
struct RowOrder {
    int count = 0;
    int rows[max_screen_rows + 1];

    void add(int y) { rows[count++] = y; }
    const int* begin() const { return rows; }
    const int* end() const { return rows + count; }
};

// The orders worth trying for one scroll, or for the plain diff.
struct RowOrders {
    int count = 0;
    RowOrder order[3];
};

// Rows to draw at most for the other orders to be tried: in a frame of a row or two (a line
// scrolled in and a counter), the cursor and pen that one row leaves decide what the next costs;
// in larger frames the gain is a few bytes and the drafts cost more than they save.
constexpr int few_rows = 2;

// The orders worth trying for the rows that differ after `scroll` (none: the plain diff): top
// to bottom after the scroll, and for a few rows also bottom to top, and the rows outside the
// scrolled block before the scroll, into `orders`. `sums`, where given, compares `shown` and
// `next` in place.
void row_orders(const Frame& shown, const Frame& blank, const Frame& next, const Scroll* scroll,
                const RowSums* sums, RowOrders& orders) {
    RowOrder rows;
    for (int y = 1; y <= next.rows; ++y) {
        int from = row_after_scroll(scroll, y);
        if (!(from == 0 ? rows_same(blank, y, next, y)
                        : rows_same_summed(shown, from, next, y, sums)))
            rows.add(y);
    }
    orders.count = 0;
    RowOrder& first = orders.order[orders.count++];
    first.count = 0;
    if (scroll != nullptr) first.add(0);
    for (int y : rows)
        first.add(y);
    if (rows.count > few_rows) return;
    if (rows.count > 1) {
        RowOrder& reversed = orders.order[orders.count++];
        reversed.count = 0;
        if (scroll != nullptr) reversed.add(0);
        for (int i = rows.count - 1; i >= 0; --i)
            reversed.add(rows.rows[i]);
    }
    if (scroll != nullptr) {
        auto outside = [&](int y) { return y < scroll->top || y > scroll->bottom; };
        RowOrder& order = orders.order[orders.count];
        order.count = 0;
        for (int y : rows) {
            if (outside(y)) order.add(y);
        }
        if (order.count > 0) {
            order.add(0);
            for (int y : rows) {
                if (!outside(y)) order.add(y);
            }
            ++orders.count;
        }
    }
}

// The output for the cells: `shown` into `next` row by row in `order`, with the scroll where
// the order has it; `blank` is the frame of a cleared terminal. An output that reaches `limit`
// bytes is left unfinished: it has lost to a shorter one already.
Writer draw_cells(Writer w, std::string& out, const Frame& shown, const Frame& blank,
                  const Frame& next, const Scroll* scroll, const RowOrder& order,
                  size_t limit = SIZE_MAX) {
    w.out = &out;
    for (int y : order) {
        if (y == 0) {
            send_scroll(w, *scroll, next);
            continue;
        }
        int from = row_after_scroll(scroll, y);
        const Frame& base = from == 0 ? blank : shown;
        draw_row(w, base.row(from == 0 ? y : from), next.row(y), next.cols, y, limit);
        if (out.size() >= limit) break;
    }
    return w;
}

// Scrolls to try, the most promising first.
struct Scrolls {
    static constexpr int capacity = 3;
    int count = 0;
    Scroll at[capacity];
};

// Scrolls worth trying: for each shift, each block of rows of `next` that equals the rows of the
// frame shown that many rows below (or above), as `sums` found them, the most promising first.
// `cells_changed` is set to the number of cells of the rows that differ in place: the least that
// the plain diff sends.
Scrolls scroll_candidates(const Frame& next, const RowSums& sums, bool may_extend,
                          size_t& cells_changed) {
    int rows = sums.rows;
    const int* in_place = sums.in_place;
    // changed_above[y]: the cells that differ in place in the rows above row y.
    int changed_above[max_screen_rows + 2];
    changed_above[1] = 0;
    for (int y = 1; y <= rows; ++y)
        changed_above[y + 1] = changed_above[y] + in_place[y];
    cells_changed += static_cast<size_t>(changed_above[rows + 1]);
    auto changed_in = [&](int top, int bottom) {
        return changed_above[bottom + 1] - changed_above[top];
    };
    const auto& matching = sums.matching;
    // A PC cell is never blank in the default colours: a row brought in blank is sent whole.
    int from_blank = next.cols;
    // The three with the most gain, the first found first among equals.
    constexpr int kept = Scrolls::capacity;
    std::pair<int, Scroll> best[kept];
    int best_count = 0;
    auto keep = [&](int gain, const Scroll& s) {
        int at = best_count;
        while (at > 0 && best[at - 1].first < gain)
            --at;
        if (at == kept) return;
        for (int i = std::min(best_count, kept - 1); i > at; --i)
            best[i] = best[i - 1];
        best[at] = {gain, s};
        best_count = std::min(best_count + 1, kept);
    };
    for (int by = 1; by < rows; ++by) {
        for (bool up : {true, false}) {
            uint64_t blocks = matching[up ? 1 : 0][by];
            while (blocks != 0) {
                int a = std::countr_zero(blocks);
                int b = a + std::countr_one(blocks >> a) - 1;
                blocks &= b + 1 < 64 ? ~uint64_t{0} << (b + 1) : 0;
                Scroll s = up ? Scroll{a, b + by, by, true} : Scroll{a - by, b, by, false};
                int brought_in = up ? b + 1 : a - by;
                int gain = changed_in(a, b) - by * from_blank +
                           changed_in(brought_in, brought_in + by - 1);
                if (up && s.bottom == rows && may_extend) s.bottom = next.rows;
                if (gain > 0) keep(gain, s);
            }
        }
    }
    Scrolls scrolls;
    for (int i = 0; i < best_count; ++i)
        scrolls.at[scrolls.count++] = best[i].second;
    return scrolls;
}

// The scroll that the rows moved by the drawing of `next` stand for, where the frame shown
// bears it out: each moved row holds the cells of the row it came from. The block grows by the
// rows next to it that match as well, as the search for scrolls would take them in. `sums` is
// given the rows unchanged in place and the rows of the block, all that the orders of rows for
// this scroll and for the plain diff ask of it; their cells changed in place are not counted.
// Whether a row of the block is unchanged in place matters only to the plain diff, which is
// seldom drafted after a scroll: it is left to be asked.
bool hinted_scroll(const Frame& shown, const Frame& next, int rows, bool may_extend, Scroll& s,
                   RowSums& sums) {
    const RowsMoved& m = next.screen->moved;
    int top = m.top, bottom = m.bottom, by = m.by;
    if (by == 0 || m.unknown || !rows_move_fits(top, bottom, by, rows)) return false;
    for (int y = top; y <= bottom; ++y) {
        if (!rows_same(shown, y + by, next, y)) return false;
    }
    while (top > 1 && top - 1 + by >= 1 && rows_same(shown, top - 1 + by, next, top - 1))
        --top;
    while (bottom < rows && bottom + 1 + by <= rows &&
           rows_same(shown, bottom + 1 + by, next, bottom + 1))
        ++bottom;
    s = by > 0 ? Scroll{top, bottom + by, by, true} : Scroll{top + by, bottom, -by, false};
    if (s.up && s.bottom == rows && may_extend) s.bottom = next.rows;
    sums.rows = rows;
    sums.same_in_place = 0;
    sums.in_place_unknown = 0;
    for (int y = 1; y <= rows; ++y) {
        if (y >= top && y <= bottom &&
            shown.screen->row_marks[y - 1] != next.screen->row_marks[y - 1])
            sums.in_place_unknown |= uint64_t{1} << y;
        else if (rows_same(shown, y, next, y))
            sums.same_in_place |= uint64_t{1} << y;
    }
    sums.matching_filled = false;
    sums.block_up = by > 0;
    sums.block_by = std::abs(by);
    sums.block = 0;
    for (int y = top; y <= bottom; ++y)
        sums.block |= uint64_t{1} << y;
    return true;
}

// How many cells differ between the rows of two marks, as the plain diff's bound last counted
// them for each row. Marks are never given twice, so an entry stays true.
struct RowDifference {
    uint64_t shown_mark = 0;
    uint64_t next_mark = 0;
    int cells = -1;  // none counted
};
RowDifference counted_differences[max_screen_rows + 1];

// The cells that look different in row y of `shown` and `next`, rows of PC cells as wide as the
// screen, where the rows moved `by` since the frame before: a row that moved meets in place the
// row that it met there, `by` rows on, so that its count is taken over instead of made again. The
// rows are asked in the order of the move (top to bottom when they moved up), so that the counts
// to be taken over are not yet replaced.
int differences_in_place(const Frame& shown, const Frame& next, int y, int by) {
    uint64_t a = shown.screen->row_marks[y - 1], b = next.screen->row_marks[y - 1];
    auto holds = [&](const RowDifference& d) {
        return d.cells >= 0 && d.shown_mark == a && d.next_mark == b;
    };
    RowDifference& here = counted_differences[y];
    int from = y + by;
    if (from >= 1 && from <= max_screen_rows && holds(counted_differences[from]))
        here = counted_differences[from];
    else if (!holds(here))
        here = {a, b, count_differences(shown.row(y).pc, next.row(y).pc, screen_columns)};
    return here.cells;
}

// Whether a plain diff of the rows of `sums` could take at most `bytes` bytes: it sends each cell
// that differs in place, a byte at least (a row not known to be unchanged is counted, which finds
// none in one that is).
bool plain_diff_may_fit(const Frame& shown, const Frame& next, const RowSums& sums, size_t bytes) {
    int by = next.screen->moved.by;
    size_t cells = 0;
    int first = by >= 0 ? 1 : sums.rows, step = by >= 0 ? 1 : -1;
    for (int i = 0, y = first; i < sums.rows && cells <= bytes; ++i, y += step) {
        if ((sums.same_in_place >> y & 1) != 0) continue;
        cells += static_cast<size_t>(
            shown.cols == screen_columns
                ? differences_in_place(shown, next, y, by)
                : count_differences(shown.row(y).pc, next.row(y).pc, shown.cols));
    }
    return cells <= bytes;
}

// The shortest output found that turns the terminal from frame `last` into `target`: the plain
// diff, or a scroll followed by the diff against the scrolled rows, their rows top to bottom; of
// the shortest, the plain diff, else the first found. The rows of the one chosen are then tried
// in the other orders worth trying. The scrolls are drawn first: where one pays, the other
// drafts are given up once they are longer.
Writer draw_cheapest(const Writer& w, std::string& out, const Screen& last, const Frame& target) {
    Frame shown = frame_of(last, w.size);
    Frame blank = blank_frame(target);
    const Layout& l = target.layout;
    Writer done;
    bool found = false;
    // One draft buffer for all the tries: the shorter of it and `out` is kept in `out`. It is
    // kept with its memory from frame to frame, as render_frame's buffer is: a frame is never
    // rendered within another.
    static std::string draft;
    auto try_draft = [&](const Scroll* scroll, const RowOrder& order, bool wins_ties) {
        draft.clear();
        draft.reserve(found ? out.size() + 16 : 256);
        size_t limit = !found ? SIZE_MAX : out.size() + (wins_ties ? 1 : 0);
        Writer tried = draw_cells(w, draft, shown, blank, target, scroll, order, limit);
        if (found && draft.size() > out.size()) return false;
        if (found && draft.size() == out.size() && !wins_ties) return false;
        out.swap(draft);
        done = tried;
        found = true;
        return true;
    };
    Scrolls scrolls;
    // With the same layout, the rows below the PC screen are alike in both frames.
    size_t plain_least = 0;
    RowSums sums;
    const RowSums* summed = nullptr;
    bool hinted = false;
    if (l.pc_rows == shown.layout.pc_rows && l.too_small == shown.layout.too_small) {
        // Rows that the drawing says it moved, and that did move, are the scroll to try; the
        // search for one looks at every row.
        Scroll scroll;
        hinted = hinted_scroll(shown, target, l.pc_rows, !l.too_small, scroll, sums);
        if (hinted) {
            scrolls.at[scrolls.count++] = scroll;
        } else {
            sum_rows(shown, target, l.pc_rows, sums);
            scrolls = scroll_candidates(target, sums, !l.too_small, plain_least);
        }
        summed = &sums;
    }
    // The orders of each scroll tried, and of the plain diff after them.
    RowOrders orders[Scrolls::capacity + 1];
    int chosen = 0;
    for (int i = 0; i < scrolls.count; ++i) {
        row_orders(shown, blank, target, &scrolls.at[i], summed, orders[i]);
        if (try_draft(&scrolls.at[i], orders[i].order[0], false)) chosen = i;
    }
    // Each changed cell takes a byte at least: a plain diff of more cells cannot win.
    bool plain_may_win = !found || (hinted ? plain_diff_may_fit(shown, target, sums, out.size())
                                           : plain_least <= out.size());
    if (plain_may_win) {
        row_orders(shown, blank, target, nullptr, summed, orders[scrolls.count]);
        if (try_draft(nullptr, orders[scrolls.count].order[0], true)) chosen = scrolls.count;
    }
    const Scroll* best = chosen < scrolls.count ? &scrolls.at[chosen] : nullptr;
    const RowOrders& best_orders = orders[chosen];
    for (int i = 1; i < best_orders.count; ++i)
        try_draft(best, best_orders.order[i], false);
    return done;
}

}  // namespace

bool cursor_visible(const Screen& s) {
    if (s.cursor_x < 1 || s.cursor_x > screen_columns || s.cursor_y < 1 || s.cursor_y > s.rows) {
        return false;
    }
    const Cell& c = cell_at(s, s.cursor_x, s.cursor_y);
    return cell_foreground(c.attr) != cell_background(c.attr) && c.ch != 219 && c.ch != 220;
}

bool cursor_shown(const Screen& s, TerminalSize size) {
    Layout l = layout_of(s, size);
    return !l.too_small && cursor_visible(s) && s.cursor_x <= l.cols && s.cursor_y <= l.pc_rows;
}

void render_frame(const Screen* last, const Screen& next, TerminalSize size, std::string& out,
                  FrameEnd* end) {
    if (size.rows < 1 || size.cols < 1) return;
    // Most presents come from waits in which nothing was drawn.
    if (last != nullptr && *last == next) return;
    Frame target = frame_of(next, size);
    bool show = cursor_shown(next, size);
    bool was_shown = last != nullptr && cursor_shown(*last, size);
    Writer w;
    w.size = size;
    static std::string cells;
    cells.clear();
    if (last == nullptr) {
        put(out, "\x1b[0m\x1b[r\x1b[2J");
        w.pen_known = true;
        Frame blank = blank_frame(target);
        RowOrders orders;
        row_orders(blank, blank, target, nullptr, nullptr, orders);
        w = draw_cells(w, cells, blank, blank, target, nullptr, orders.order[0]);
    } else {
        if (end != nullptr) {
            w.x = end->cursor_x;
            w.y = end->cursor_y;
            w.pen_known = end->pen_known;
            w.pen = TermCell{U' ', static_cast<int8_t>(end->fg), static_cast<int8_t>(end->bg),
                             end->blink};
        } else if (was_shown) {
            w.x = last->cursor_x;
            w.y = last->cursor_y;
        }
        w = draw_cheapest(w, cells, *last, target);
    }
    if (!show && (last == nullptr || was_shown)) put(out, "\x1b[?25l");
    put(out, cells.data(), cells.size());
    w.out = &out;
    if (show) {
        move_to(w, next.cursor_x, next.cursor_y);
        if (!was_shown) put(out, "\x1b[?25h");
    }
    if (last != nullptr) {
        for (int i = last->bells; i < next.bells; ++i)
            put(out, '\a');
    }
    if (end != nullptr) *end = FrameEnd{w.x, w.y, w.pen_known, w.pen.fg, w.pen.bg, w.pen.blink};
}

std::string render_final_text(const Screen& s, int last_row) {
    std::string out;
    last_row = std::min(last_row, s.rows);
    if (last_row < 1) return out;
    Writer w;
    w.out = &out;
    for (int y = 1; y <= last_row; ++y) {
        auto plain_blank = [&](int x) {
            const Cell& c = cell_at(s, x, y);
            return c.attr == 0x07 && cp437_to_unicode(c.ch) == U' ';
        };
        int end = screen_columns;
        while (end >= 1 && plain_blank(end))
            --end;
        for (int x = 1; x <= end; ++x) {
            put_glyph(w, plain_blank(x) ? TermCell{} : terminal_cell(cell_at(s, x, y)));
        }
        if (y < last_row) {
            if (!w.pen_known || w.pen.fg >= 0) set_pen(w, TermCell{});
            out += "\r\n";
        }
    }
    out += "\x1b[0m\r\n";
    return out;
}
