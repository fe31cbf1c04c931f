// The renderer, in the way of mosh's display diff. Both frames are laid out as the terminal
// shows them: a grid of characters in ANSI colours, the PC screen at the top-left and the rest
// blank in the default colours, or on a terminal too small for the screen only a notice. Then
// at most one scroll is sent: of the blocks of rows of the next frame that the frame shown holds
// a few rows further down or up, the one that saves the most cells is moved by the terminal
// itself, as lines deleted or inserted in a scrolling region. Last, one pass over the rows sends
// in each row that differs from what the terminal then holds the runs of changed cells (a
// stretch of blanks erased at once), with the shortest cursor move before each run and only the
// colour changes needed; where a few rows change, the pass is made top to bottom and bottom to
// top and the shorter kept, else it goes towards the row that the cursor is left on.
// Rows are told apart by their hashes before their cells are compared. A wide character goes out
// whole, once for its two cells. The cursor and colours that a frame leaves, and its grid, are
// where the next one starts: the Renderer keeps them.
#include "console/render.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "console/cp437.h"

namespace {

// The ANSI colour index of each PC colour: the PC counts blue before red, ANSI red first.
constexpr int8_t ansi_colour[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// What a row that a scroll brings in holds when the terminal has filled it in the pen's colours:
// a cell that no frame has, so that every cell of the row is sent.
constexpr TermCell unknown_cell{U' ', -2, -2, 0, 1};

// The first character that a terminal may draw two columns wide.
constexpr char32_t first_wide_char = U'\u1100';

// The rows that can hold anything but blanks in the default colours: the PC screen's, or the
// notice's. The search for a scroll looks at no row below them.
constexpr int content_rows = max_screen_rows;

bool too_small(const Screen& s, TerminalSize size) {
    return size.rows < s.rows || size.cols < screen_columns;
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

TermCell* row_of(TermGrid& g, int y) {
    return g.cells.data() + static_cast<size_t>((y - 1) * g.cols);
}
const TermCell* row_of(const TermGrid& g, int y) {
    return g.cells.data() + static_cast<size_t>((y - 1) * g.cols);
}

uint64_t hash_row(const TermCell* row, int cols) {
    uint64_t h = 0xCBF29CE484222325u;
    for (int x = 0; x < cols; ++x) {
        uint64_t word;
        std::memcpy(&word, &row[x], sizeof word);
        h = (h ^ word) * 0x100000001B3u;
    }
    return h;
}

void hash_grid_row(TermGrid& g, int y) {
    g.row_hash[static_cast<size_t>(y - 1)] = hash_row(row_of(g, y), g.cols);
}

// Row ya of `a` and row yb of `b` hold the same cells.
bool rows_equal(const TermGrid& a, int ya, const TermGrid& b, int yb) {
    return a.row_hash[static_cast<size_t>(ya - 1)] == b.row_hash[static_cast<size_t>(yb - 1)] &&
           std::memcmp(row_of(a, ya), row_of(b, yb),
                       sizeof(TermCell) * static_cast<size_t>(a.cols)) == 0;
}

// A PC cell as the terminal shows it. A control character, which would act on the terminal
// instead of showing, goes as a blank; a value that is no character as the replacement.
inline TermCell terminal_cell(const Cell& c) {
    char32_t ch = c.ch;
    if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) ch = U' ';
    if (ch > 0x10FFFF || (ch >= 0xD800 && ch < 0xE000)) ch = replacement_char;
    return TermCell{ch, ansi_colour[c.attr & 0x0F], ansi_colour[(c.attr >> 4) & 0x07],
                    static_cast<uint8_t>(c.attr >> 7), 1};
}

// A terminal of `size` just cleared, into `g`: only the columns that the PC screen can reach,
// as those right of them are blank in the default colours in every frame.
void blank_grid(TerminalSize size, TermGrid& g) {
    g.rows = size.rows;
    g.cols = std::min(screen_columns, size.cols);
    g.cells.assign(static_cast<size_t>(g.rows * g.cols), TermCell{});
    g.row_hash.assign(static_cast<size_t>(g.rows), hash_row(g.cells.data(), g.cols));
    g.pc_rows = 0;
}

// Lays frame `s` out on a terminal of `size` into `g`, as blank_grid does.
void lay_out(const Screen& s, TerminalSize size, TermGrid& g) {
    blank_grid(size, g);
    int filled = 0;  // the rows written over the blanks
    if (too_small(s, size)) {
        std::vector<std::u32string> notice = too_small_notice(s, size);
        filled = std::min(g.rows, static_cast<int>(notice.size()));
        for (int y = 1; y <= filled; ++y) {
            const std::u32string& line = notice[static_cast<size_t>(y - 1)];
            for (int x = 1; x <= std::min(g.cols, static_cast<int>(line.size())); ++x)
                row_of(g, y)[x - 1].ch = line[static_cast<size_t>(x - 1)];
        }
    } else {
        filled = g.pc_rows = s.rows;
        for (int y = 1; y <= s.rows; ++y) {
            const Cell* from = s.cells[y - 1];
            TermCell* to = row_of(g, y);
            for (int x = 0; x < screen_columns; ++x) {
                to[x] = terminal_cell(from[x]);
                // A wide character needs both its halves; a half alone shows as a blank.
                if (from[x].width == 2 && x + 1 < screen_columns && from[x + 1].width == 0 &&
                    to[x].ch >= first_wide_char) {
                    to[x].width = 2;
                    to[x + 1] = to[x];
                    to[x + 1].ch = 0;
                    to[x + 1].width = 0;
                    ++x;
                } else if (from[x].width != 1) {
                    to[x].ch = U' ';
                }
            }
        }
    }
    for (int y = 1; y <= filled; ++y)
        hash_grid_row(g, y);
}

// The output being made, with what is known of the terminal's cursor and pen.
struct Writer {
    std::string* out;
    int term_cols;
    int x = 0;  // the cursor's column and row, 0 while unknown
    int y = 0;
    bool pen_known = false;
    TermCell pen;  // the colours of following output; its character is unused
};

// Appends the decimal digits of n, which is not negative.
void append_number(std::string& out, int n) {
    char digits[12];
    int length = 0;
    do {
        digits[length++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (length > 0)
        out += digits[--length];
}

// CSI with one count and a final byte, the count left out when it is 1.
std::string csi_count(int n, char final) {
    std::string out = "\x1b[";
    if (n != 1) append_number(out, n);
    out += final;
    return out;
}

// The shortest move along a row from column `from` to column `to`.
std::string column_move(int from, int to) {
    if (to == from) return "";
    if (to == 1) return "\r";
    if (to > from) return csi_count(to - from, 'C');
    if (from - to <= 3) return std::string(static_cast<size_t>(from - to), '\b');
    return csi_count(from - to, 'D');
}

// The shortest sequence that takes the cursor from where the writer has it to column x, row y:
// an absolute position, a move along the row, a move up or down and along the row, or a new line
// and a move along the row.
std::string cursor_move(const Writer& w, int x, int y) {
    std::string best = "\x1b[";
    if (y != 1 || x != 1) best += std::to_string(y);
    if (x != 1) best += ";" + std::to_string(x);
    best += 'H';
    if (w.x == 0) return best;
    auto consider = [&](std::string move) {
        if (move.size() < best.size()) best = std::move(move);
    };
    if (y == w.y) {
        consider(column_move(w.x, x));
    } else {
        consider(csi_count(std::abs(y - w.y), y > w.y ? 'B' : 'A') + column_move(w.x, x));
        // Safe: the row below exists, so the line feed does not scroll, and no margins are set.
        if (y == w.y + 1) consider("\r\n" + column_move(1, x));
    }
    return best;
}

void move_to(Writer& w, int x, int y) {
    if (w.x == x && w.y == y) return;
    *w.out += cursor_move(w, x, y);
    w.x = x;
    w.y = y;
}

bool pen_is(const Writer& w, const TermCell& c) {
    return w.pen_known && w.pen.fg == c.fg && w.pen.bg == c.bg && w.pen.blink == c.blink;
}

// Sets the pen to the colours of `c`, sending only what changes. PC colours are always sent as
// the 16 explicit colours; the default colours come only from a full reset.
void set_pen(Writer& w, const TermCell& c) {
    if (pen_is(w, c)) return;
    if (c.fg < 0) {
        *w.out += "\x1b[0m";
    } else {
        *w.out += "\x1b[";
        bool first = true;
        auto parameter = [&](int code) {
            if (!first) *w.out += ';';
            first = false;
            append_number(*w.out, code);
        };
        bool from_reset = !w.pen_known || w.pen.fg < 0;
        if (!w.pen_known) parameter(0);
        if (from_reset || w.pen.fg != c.fg) parameter(c.fg < 8 ? 30 + c.fg : 82 + c.fg);
        if (from_reset || w.pen.bg != c.bg) parameter(40 + c.bg);
        if (from_reset ? c.blink != 0 : w.pen.blink != c.blink) parameter(c.blink ? 5 : 25);
        *w.out += 'm';
    }
    w.pen = c;
    w.pen_known = true;
}

// Writes the character of `c` in its colours at the cursor, which steps over its columns: past
// the terminal's last column it is nowhere known, as the terminal holds the wrap until the next
// character (so the last cell of the last row does not scroll) and the next move cancels it.
void put_cell(Writer& w, const TermCell& c) {
    set_pen(w, c);
    if (c.ch < 0x80) {
        *w.out += static_cast<char>(c.ch);
    } else {
        append_utf8(*w.out, c.ch);
    }
    w.x += c.width;
    if (w.x > w.term_cols) {
        w.x = 0;
        w.y = 0;
    }
}

// Writes the cells of `row` from column x to before column `end`, a wide character once.
void put_cells(Writer& w, const TermCell* row, int x, int end) {
    for (; x < end; x += row[x - 1].width)
        put_cell(w, row[x - 1]);
}

// Whether the terminal must be sent the cell at column x of `next`, where it holds `shown`.
bool cell_changed(const TermCell* shown, const TermCell* next, int x) {
    return !(shown[x - 1] == next[x - 1]) || (next[x - 1].width == 2 && !(shown[x] == next[x]));
}

// The first column from x on of a cell to be sent, the left half where it is a wide character;
// cols + 1 where there is none.
int next_change(const TermCell* shown, const TermCell* next, int x, int cols) {
    while (x <= cols && !cell_changed(shown, next, x))
        ++x;
    if (x <= cols && next[x - 1].width == 0) --x;
    return x;
}

// Whether writing the unchanged cells from column x to before `end` of row y takes fewer bytes
// than moving the cursor past them: they must be in the pen's colours.
bool gap_is_cheaper(const Writer& w, const TermCell* next, int x, int end, int y) {
    if (w.x == 0) return false;
    size_t bytes = 0, move = cursor_move(w, end, y).size();
    for (; x < end && bytes <= move; x += next[x - 1].width) {
        if (!pen_is(w, next[x - 1])) return false;
        char32_t ch = next[x - 1].ch;
        bytes += ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
    }
    return bytes <= move;
}

// How many cells from column x to erase at once (ECH, in the pen's colours) instead of writing
// them: a stretch of like blanks in `next` up to its last changed cell, where erasing it is the
// shorter; 0 where it is not.
int blanks_to_erase(const TermCell* shown, const TermCell* next, int x, int tail) {
    const TermCell& blank = next[x - 1];
    if (blank.ch != U' ' || blank.width != 1) return 0;
    int end = x;
    while (end < tail && next[end - 1] == blank)
        ++end;
    while (end > x && !cell_changed(shown, next, end - 1))
        --end;
    int cells = end - x;
    return cells > static_cast<int>(csi_count(cells, 'X').size()) ? cells : 0;
}

// Sends the cells of row y in which `next` differs from what the terminal holds, `shown`: each
// run of changed cells, a stretch of blanks in it erased where that is shorter, the unchanged
// gap after a run written over where that is shorter than a cursor move, and the rest of the
// row erased where it turns blank in the default colours.
void draw_row(Writer& w, const TermCell* shown, const TermCell* next, int cols, int y) {
    int tail = cols + 1;  // the first column of the row's blank end in the default colours
    while (tail > 1 && next[tail - 2] == TermCell{})
        --tail;
    int x = next_change(shown, next, 1, cols);
    while (x <= cols) {
        move_to(w, x, y);
        if (x >= tail) {
            set_pen(w, TermCell{});
            *w.out += "\x1b[K";
            return;
        }
        for (;;) {
            if (int erased = blanks_to_erase(shown, next, x, tail); erased > 0) {
                // The cursor stays where the erased cells begin: a move follows.
                set_pen(w, next[x - 1]);
                *w.out += csi_count(erased, 'X');
                x = next_change(shown, next, x + erased, cols);
                break;
            }
            put_cell(w, next[x - 1]);
            x += next[x - 1].width;
            if (x <= cols && x < tail && cell_changed(shown, next, x)) continue;
            int end = x;
            x = next_change(shown, next, end, cols);
            if (x > cols || x >= tail || !gap_is_cheaper(w, next, end, x, y)) break;
            put_cells(w, next, end, x);
        }
    }
}

// A block of rows that the terminal moves: rows top..bottom shift `by` rows up (lines deleted at
// the top, blank ones coming in at the bottom) or, for a negative `by`, down; none for 0.
struct Scroll {
    int top = 0;
    int bottom = 0;
    int by = 0;
};

// How many cells of two rows differ.
int cells_differing(const TermCell* a, const TermCell* b, int cols) {
    int n = 0;
    for (int x = 0; x < cols; ++x)
        n += !(a[x] == b[x]);
    return n;
}

// The scroll that saves the most cells: for each shift, each block of rows of `next` that the
// frame shown holds that many rows further down (or up) as row hashes tell, the cells that its
// rows differ in place, less what the rows it brings in cost more than in place (their cells
// that are not blank) and the scroll's own bytes. `costs` is filled for each row. Two rows of
// one hash that differ would cost bytes, never a wrong frame: the pass compares their cells.
Scroll find_scroll(const TermGrid& shown, const TermGrid& next, std::vector<RowCost>& costs) {
    int rows = std::min(next.rows, content_rows);
    costs.assign(static_cast<size_t>(rows + 1), RowCost{});
    for (int y = 1; y <= rows; ++y) {
        RowCost& c = costs[static_cast<size_t>(y)];
        const TermCell* row = row_of(next, y);
        if (!rows_equal(shown, y, next, y))
            c.in_place = cells_differing(row_of(shown, y), row, next.cols);
        // A PC cell is never blank in the default colours.
        int fresh =
            y <= next.pc_rows
                ? next.cols
                : static_cast<int>(std::count_if(row, row + next.cols, [](const TermCell& cell) {
                      return !(cell == TermCell{});
                  }));
        c.brought_in = std::max(0, fresh - c.in_place);
    }
    Scroll best;
    int best_gain = 0;
    for (int by = 1; by < rows; ++by) {
        for (int dir : {1, -1}) {
            // Row y of `next` holds row y + dir * by of the frame shown, for y from a to b.
            int first = dir > 0 ? 1 : 1 + by, last = dir > 0 ? rows - by : rows;
            for (int a = first; a <= last; ++a) {
                auto holds = [&](int y) {
                    return next.row_hash[static_cast<size_t>(y - 1)] ==
                           shown.row_hash[static_cast<size_t>(y + dir * by - 1)];
                };
                if (!holds(a)) continue;
                int b = a;
                while (b < last && holds(b + 1))
                    ++b;
                Scroll s = dir > 0 ? Scroll{a, b + by, by} : Scroll{a - by, b, -by};
                int gain = s.bottom == next.rows ? -6 : -16;
                for (int y = a; y <= b; ++y)
                    gain += costs[static_cast<size_t>(y)].in_place;
                int brought_in = dir > 0 ? b + 1 : a - by;
                for (int y = brought_in; y < brought_in + by; ++y)
                    gain -= costs[static_cast<size_t>(y)].brought_in;
                if (gain > best_gain) {
                    best_gain = gain;
                    best = s;
                }
                a = b;
            }
        }
    }
    return best;
}

// Sends scroll `s` and makes `shown` what the terminal then holds. A terminal fills the rows that
// come in with the pen's background, so the pen is reset first, unless every cell of those rows
// is sent anyway (rows of the PC screen as wide as the terminal): they then hold unknown cells.
void send_scroll(Writer& w, const Scroll& s, TermGrid& shown, int pc_rows) {
    int n = std::abs(s.by);
    int first_in = s.by > 0 ? s.bottom - n + 1 : s.top;
    bool pen_kept = first_in + n - 1 <= pc_rows && shown.cols == w.term_cols;
    if (!pen_kept) set_pen(w, TermCell{});
    bool margins = s.bottom != shown.rows;
    if (margins) {
        *w.out += "\x1b[" + std::to_string(s.top) + ";" + std::to_string(s.bottom) + "r";
        w.x = w.y = 0;
    }
    move_to(w, 1, s.top);
    *w.out += csi_count(n, s.by > 0 ? 'M' : 'L');
    if (margins) *w.out += "\x1b[r";
    w.x = w.y = 0;

    auto row_bytes = sizeof(TermCell) * static_cast<size_t>(shown.cols);
    int kept_first = s.by > 0 ? s.top : s.top + n;
    std::memmove(row_of(shown, kept_first), row_of(shown, kept_first + s.by),
                 row_bytes * static_cast<size_t>(s.bottom - s.top + 1 - n));
    for (int y = first_in; y < first_in + n; ++y)
        std::fill_n(row_of(shown, y), shown.cols, pen_kept ? unknown_cell : TermCell{});
    for (int y = s.top; y <= s.bottom; ++y)
        hash_grid_row(shown, y);
}

// Sends the rows in which `next` differs from what the terminal holds, `shown`, top to bottom
// or bottom to top, and then takes the cursor to where `cursor_at`, where given, has it.
void draw_rows(Writer& w, const TermGrid& shown, const TermGrid& next, bool downwards,
               const Screen* cursor_at) {
    for (int i = 0; i < next.rows; ++i) {
        int y = downwards ? 1 + i : next.rows - i;
        if (!rows_equal(shown, y, next, y))
            draw_row(w, row_of(shown, y), row_of(next, y), next.cols, y);
    }
    if (cursor_at != nullptr) move_to(w, cursor_at->cursor_x, cursor_at->cursor_y);
}

}  // namespace

bool cursor_visible(const Screen& s) {
    if (s.cursor_x < 1 || s.cursor_x > screen_columns || s.cursor_y < 1 || s.cursor_y > s.rows) {
        return false;
    }
    const Cell& c = cell_at(s, s.cursor_x, s.cursor_y);
    return cell_foreground(c.attr) != cell_background(c.attr) && c.ch != U'\u2588' &&
           c.ch != U'\u2584';
}

bool cursor_shown(const Screen& s, TerminalSize size) {
    return !too_small(s, size) && cursor_visible(s);
}

void render_frame(const Screen* last, const Screen& next, TerminalSize size, std::string& out,
                  Renderer& r) {
    if (size.rows < 1 || size.cols < 1) {
        r = Renderer{};
        return;
    }
    // Most presents come from waits in which nothing was drawn.
    if (last != nullptr && *last == next) return;
    bool show = cursor_shown(next, size);
    bool was_shown = last != nullptr && cursor_shown(*last, size);
    Writer w{&out, size.cols, r.cursor_x, r.cursor_y, r.pen_known, r.pen};
    if (last == nullptr) {
        out += "\x1b[0m\x1b[r\x1b[2J";
        w.pen_known = true;
        w.pen = TermCell{};
        w.x = w.y = 0;
        blank_grid(size, r.shown);
    } else if (r.next.rows == size.rows && r.next.cols == std::min(screen_columns, size.cols)) {
        std::swap(r.shown, r.next);  // the frame that `r` drew last, laid out then
    } else {
        lay_out(*last, size, r.shown);
    }
    lay_out(next, size, r.next);
    if (!show && (last == nullptr || was_shown)) out += "\x1b[?25l";

    if (last != nullptr) {
        Scroll scroll = find_scroll(r.shown, r.next, r.row_costs);
        if (scroll.by != 0) send_scroll(w, scroll, r.shown, r.next.pc_rows);
    }
    // Where a few rows change, the rows go top to bottom, or bottom to top where that is
    // shorter: which order wins depends on the colours and the cursor that the frame starts
    // from. Where most rows change, they go towards the row that the cursor is left on.
    int changed = 0;
    for (int y = 1; y <= r.next.rows; ++y)
        changed += !rows_equal(r.shown, y, r.next, y);
    const Screen* cursor_at = show ? &next : nullptr;
    if (2 * changed > r.next.rows) {
        draw_rows(w, r.shown, r.next, !show || next.cursor_y > r.next.rows / 2, cursor_at);
    } else {
        Writer upwards = w;
        upwards.out = &r.draft;
        r.draft.clear();
        size_t start = out.size();
        draw_rows(w, r.shown, r.next, true, cursor_at);
        draw_rows(upwards, r.shown, r.next, false, cursor_at);
        if (r.draft.size() < out.size() - start) {
            out.resize(start);
            out += r.draft;
            w = upwards;
            w.out = &out;
        }
    }
    if (show && !was_shown) out += "\x1b[?25h";
    if (last != nullptr)
        out.append(static_cast<size_t>(std::max(0, next.bells - last->bells)), '\a');
    r.cursor_x = w.x;
    r.cursor_y = w.y;
    r.pen_known = w.pen_known;
    r.pen = w.pen;
}

std::string render_final_text(const Screen& s, int last_row) {
    std::string out;
    last_row = std::min(last_row, s.rows);
    if (last_row < 1) return out;
    Writer w{&out, screen_columns, 0, 0, false, TermCell{}};
    for (int y = 1; y <= last_row; ++y) {
        auto plain_blank = [&](int x) {
            const Cell& c = cell_at(s, x, y);
            return c.attr == 0x07 && c.ch == U' ';
        };
        int end = screen_columns;
        while (end >= 1 && plain_blank(end))
            --end;
        for (int x = 1; x <= end; ++x) {
            const Cell& c = cell_at(s, x, y);
            if (c.width == 0) continue;
            TermCell t = plain_blank(x) ? TermCell{} : terminal_cell(c);
            set_pen(w, t);
            append_utf8(out, t.ch);
        }
        if (y < last_row) {
            if (!w.pen_known || w.pen.fg >= 0) set_pen(w, TermCell{});
            out += "\r\n";
        }
    }
    out += "\x1b[0m\r\n";
    return out;
}
