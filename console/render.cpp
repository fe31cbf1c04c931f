// The renderer. Both frames are first laid out as the terminal would show them (a grid of
// glyphs in ANSI colours, the PC screen at the top-left, the rest blank in the default colours;
// or, on a terminal too small for the screen, only a notice); the output is then the cheapest way
// found to turn the one grid into the other: changed cells in runs with as few cursor moves and
// colour changes as possible, after a scroll of a block of rows when the new frame holds the old
// one shifted.
#include "console/render.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

// The terminal's rows, in the columns that the PC screen can reach; the columns to their right
// stay blank in the default colours and are never written.
struct TermGrid {
    int rows = 0;
    int cols = 0;
    std::vector<TermCell> cells;

    TermCell& at(int x, int y) { return cells[static_cast<size_t>((y - 1) * cols + (x - 1))]; }
    const TermCell& at(int x, int y) const {
        return cells[static_cast<size_t>((y - 1) * cols + (x - 1))];
    }
};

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

Layout layout_of(const Screen& s, TerminalSize size) {
    Layout l;
    l.too_small = size.rows < s.rows || size.cols < screen_columns;
    l.cols = std::min(screen_columns, size.cols);
    l.pc_rows = l.too_small ? 0 : s.rows;
    return l;
}

TermCell terminal_cell(const Cell& c) {
    return TermCell{cp437_to_unicode(c.ch), ansi_colour[cell_foreground(c.attr)],
                    ansi_colour[cell_background(c.attr)], cell_blinks(c.attr)};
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

// The lines of the notice on a terminal that cannot hold the whole screen of `rows` rows: what
// is needed and what the window has.
std::vector<std::u32string> too_small_notice(int rows, TerminalSize size) {
    return {U"Ikkuna on liian pieni.",
            U"Tarvitaan v\u00e4hint\u00e4\u00e4n " + size_text(screen_columns, rows) + U",",
            U"nyt " + size_text(size.cols, size.rows) + U"."};
}

// The terminal's content for frame `s`.
TermGrid layout_grid(const Screen& s, TerminalSize size) {
    Layout l = layout_of(s, size);
    TermGrid g{size.rows, l.cols, {}};
    g.cells.resize(static_cast<size_t>(g.rows * g.cols));
    for (int y = 1; y <= l.pc_rows; ++y) {
        for (int x = 1; x <= l.cols; ++x)
            g.at(x, y) = terminal_cell(cell_at(s, x, y));
    }
    if (l.too_small) {
        std::vector<std::u32string> notice = too_small_notice(s.rows, size);
        for (int y = 1; y <= std::min(static_cast<int>(notice.size()), size.rows); ++y) {
            const std::u32string& line = notice[static_cast<size_t>(y - 1)];
            int n = std::min(static_cast<int>(line.size()), l.cols);
            for (int x = 1; x <= n; ++x)
                g.at(x, y).ch = line[static_cast<size_t>(x - 1)];
        }
    }
    return g;
}

// A grid of the same size, blank in the default colours: what clearing the terminal leaves.
TermGrid blank_grid(const TermGrid& like) {
    TermGrid g{like.rows, like.cols, {}};
    g.cells.resize(like.cells.size());
    return g;
}

bool rows_equal(const TermGrid& a, int ya, const TermGrid& b, int yb) {
    return std::equal(&a.at(1, ya), &a.at(1, ya) + a.cols, &b.at(1, yb));
}

// A hash of row y, so that the search for shifted rows compares whole rows only when they may
// match.
uint64_t row_hash(const TermGrid& g, int y) {
    uint64_t h = 1469598103934665603u;
    for (int x = 1; x <= g.cols; ++x) {
        const TermCell& c = g.at(x, y);
        uint64_t v = (static_cast<uint64_t>(c.ch) << 24) |
                     (static_cast<uint64_t>(c.fg & 0xFF) << 16) |
                     (static_cast<uint64_t>(c.bg & 0xFF) << 8) | (c.blink ? 1 : 0);
        h = (h ^ v) * 1099511628211u;
    }
    return h;
}

int cells_differing(const TermGrid& a, int ya, const TermGrid& b, int yb) {
    int n = 0;
    for (int x = 1; x <= a.cols; ++x)
        n += a.at(x, ya) == b.at(x, yb) ? 0 : 1;
    return n;
}

void append_number(std::string& out, int n) {
    out += std::to_string(n);
}

// CSI with one count and a final byte, the count left out when it is 1.
void append_csi_count(std::string& out, int n, char final) {
    out += "\x1b[";
    if (n != 1) append_number(out, n);
    out += final;
}

// The shortest move along a row from column `from` to column `to`.
std::string column_move(int from, int to) {
    std::string seq;
    if (to == from) return seq;
    if (to == 1) return "\r";
    if (to > from) {
        append_csi_count(seq, to - from, 'C');
    } else if (from - to <= 3) {
        seq.assign(static_cast<size_t>(from - to), '\b');
    } else {
        append_csi_count(seq, from - to, 'D');
    }
    return seq;
}

// The shortest sequence that takes the cursor from where the writer has it to column x, row y:
// an absolute position, or a move up or down followed by one along the row.
std::string cursor_move(const Writer& w, int x, int y) {
    std::string best = "\x1b[";
    if (y != 1 || x != 1) append_number(best, y);
    if (x != 1) {
        best += ';';
        append_number(best, x);
    }
    best += 'H';
    if (w.x == 0) return best;
    auto consider = [&](std::string seq) {
        if (seq.size() < best.size()) best = std::move(seq);
    };
    if (y == w.y) {
        consider(column_move(w.x, x));
    } else {
        std::string down;
        append_csi_count(down, std::abs(y - w.y), y > w.y ? 'B' : 'A');
        consider(down + column_move(w.x, x));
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

void append_sgr_colour(std::string& params, int code) {
    if (!params.empty()) params += ';';
    append_number(params, code);
}

// Sets the pen to the colours of `c`, sending only what changes. PC colours are always sent as
// the 16 explicit colours; the default colours come only from a full reset.
void set_pen(Writer& w, const TermCell& c) {
    if (w.pen_known && w.pen.fg == c.fg && w.pen.bg == c.bg && w.pen.blink == c.blink) return;
    if (c.fg < 0) {
        *w.out += "\x1b[0m";
    } else {
        bool from_reset = !w.pen_known || w.pen.fg < 0;
        std::string params = w.pen_known ? "" : "0";
        if (from_reset || w.pen.fg != c.fg)
            append_sgr_colour(params, c.fg < 8 ? 30 + c.fg : 82 + c.fg);
        if (from_reset || w.pen.bg != c.bg) append_sgr_colour(params, 40 + c.bg);
        if (from_reset ? c.blink : w.pen.blink != c.blink)
            append_sgr_colour(params, c.blink ? 5 : 25);
        *w.out += "\x1b[" + params + "m";
    }
    w.pen = c;
    w.pen_known = true;
}

// Writes the glyph of `c` in its colours.
void put_glyph(Writer& w, const TermCell& c) {
    set_pen(w, c);
    append_utf8(*w.out, c.ch);
}

// Writes `c` at the cursor, which then stands one column right, or nowhere known after the
// terminal's last column: there the terminal holds the wrap until the next glyph (so the last
// cell of the last row does not scroll), and the next move cancels it.
void put_cell(Writer& w, const TermCell& c) {
    put_glyph(w, c);
    if (w.x >= w.size.cols) {
        w.x = 0;
        w.y = 0;
    } else {
        ++w.x;
    }
}

// The first column from which row y of `g` is blank in the default colours to its end.
int default_tail_start(const TermGrid& g, int y) {
    int x = g.cols;
    while (x >= 1 && g.at(x, y) == TermCell{})
        --x;
    return x + 1;
}

// Sends the cells of row y that differ between `shown` and `next`: runs of changed cells, an
// unchanged gap rewritten where that is shorter than moving over it, the rest of the row erased
// where it becomes blank in the default colours.
void draw_row(Writer& w, const TermGrid& shown, const TermGrid& next, int y) {
    int tail = default_tail_start(next, y);
    int x = 1;
    while (x <= next.cols) {
        if (shown.at(x, y) == next.at(x, y)) {
            ++x;
            continue;
        }
        move_to(w, x, y);
        if (x >= tail) {
            set_pen(w, TermCell{});
            *w.out += "\x1b[K";
            return;
        }
        put_cell(w, next.at(x, y));
        ++x;
        while (x <= next.cols && x < tail) {
            if (shown.at(x, y) != next.at(x, y)) {
                put_cell(w, next.at(x, y));
                ++x;
                continue;
            }
            int x2 = x + 1;
            while (x2 <= next.cols && shown.at(x2, y) == next.at(x2, y))
                ++x2;
            if (x2 > next.cols) return;
            size_t jump = cursor_move(w, x2, y).size();
            if (static_cast<size_t>(x2 - x) > jump) break;
            std::string gap;
            Writer trial = w;
            trial.out = &gap;
            for (int gx = x; gx < x2; ++gx)
                put_cell(trial, next.at(gx, y));
            if (gap.size() > jump) break;
            trial.out = w.out;
            *w.out += gap;
            w = trial;
            x = x2;
        }
    }
}

// The grid that `s` turns into on the terminal.
TermGrid scrolled(const TermGrid& g, const Scroll& s) {
    TermGrid r = g;
    int rows_moved = s.bottom - s.top + 1 - s.by;
    for (int i = 0; i < rows_moved; ++i) {
        int to = s.up ? s.top + i : s.bottom - i;
        int from = s.up ? to + s.by : to - s.by;
        std::copy(&g.at(1, from), &g.at(1, from) + g.cols, &r.at(1, to));
    }
    for (int i = 0; i < s.by; ++i) {
        int y = s.up ? s.bottom - i : s.top + i;
        std::fill(&r.at(1, y), &r.at(1, y) + g.cols, TermCell{});
    }
    return r;
}

// Moves the rows on the terminal with a scrolling region and deleting or inserting lines at
// its top; the pen is reset first so that the new rows come blank in the default colours.
void send_scroll(Writer& w, const Scroll& s) {
    set_pen(w, TermCell{});
    bool margins = s.bottom != w.size.rows;
    if (margins) {
        *w.out += "\x1b[" + std::to_string(s.top) + ";" + std::to_string(s.bottom) + "r";
        w.x = 0;
        w.y = 0;
    }
    move_to(w, 1, s.top);
    append_csi_count(*w.out, s.by, s.up ? 'M' : 'L');
    if (margins) *w.out += "\x1b[r";
    w.x = 0;
    w.y = 0;
}

// The output for the cells: `shown` into `next`, after the scroll when there is one.
Writer draw_cells(Writer w, std::string& out, const TermGrid& shown, const TermGrid& next,
                  const Scroll* scroll) {
    w.out = &out;
    TermGrid base = shown;
    if (scroll != nullptr) {
        send_scroll(w, *scroll);
        base = scrolled(shown, *scroll);
    }
    for (int y = 1; y <= next.rows; ++y)
        draw_row(w, base, next, y);
    return w;
}

// Scrolls worth trying: for each shift, each block of rows of `next` that equals the rows of
// `shown` that many rows below (or above), the most promising first.
std::vector<Scroll> scroll_candidates(const TermGrid& shown, const TermGrid& next, int rows,
                                      bool may_extend) {
    std::vector<int> in_place(static_cast<size_t>(rows + 1)), from_blank(in_place);
    std::vector<uint64_t> shown_hash(in_place.size()), next_hash(in_place.size());
    TermGrid blank = blank_grid(next);
    for (int y = 1; y <= rows; ++y) {
        in_place[static_cast<size_t>(y)] = cells_differing(shown, y, next, y);
        from_blank[static_cast<size_t>(y)] = cells_differing(blank, y, next, y);
        shown_hash[static_cast<size_t>(y)] = row_hash(shown, y);
        next_hash[static_cast<size_t>(y)] = row_hash(next, y);
    }
    std::vector<std::pair<int, Scroll>> found;
    for (int by = 1; by < rows; ++by) {
        for (bool up : {true, false}) {
            int y = 1;
            while (y <= rows) {
                auto matches = [&](int r) {
                    int from = up ? r + by : r - by;
                    return from >= 1 && from <= rows &&
                           next_hash[static_cast<size_t>(r)] ==
                               shown_hash[static_cast<size_t>(from)] &&
                           rows_equal(next, r, shown, from);
                };
                if (!matches(y)) {
                    ++y;
                    continue;
                }
                int a = y;
                while (y <= rows && matches(y))
                    ++y;
                int b = y - 1;
                int gain = 0;
                for (int r = a; r <= b; ++r)
                    gain += in_place[static_cast<size_t>(r)];
                Scroll s = up ? Scroll{a, b + by, by, true} : Scroll{a - by, b, by, false};
                for (int i = 0; i < by; ++i) {
                    int r = up ? b + 1 + i : a - by + i;
                    gain -= from_blank[static_cast<size_t>(r)] - in_place[static_cast<size_t>(r)];
                }
                if (up && s.bottom == rows && may_extend) s.bottom = next.rows;
                if (gain > 0) found.push_back({gain, s});
            }
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& p, const auto& q) { return p.first > q.first; });
    std::vector<Scroll> best;
    for (size_t i = 0; i < found.size() && i < 3; ++i)
        best.push_back(found[i].second);
    return best;
}

// The shortest output found that turns the terminal from frame `last` into `target`: the plain
// diff, or a scroll followed by the diff against the scrolled rows.
Writer draw_cheapest(const Writer& w, std::string& out, const Screen& last, const Screen& next,
                     const TermGrid& target) {
    TermGrid shown = layout_grid(last, w.size);
    Writer done = draw_cells(w, out, shown, target, nullptr);
    Layout l = layout_of(next, w.size);
    Layout before = layout_of(last, w.size);
    if (l.pc_rows != before.pc_rows || l.too_small != before.too_small) return done;
    for (const Scroll& s : scroll_candidates(shown, target, l.pc_rows, !l.too_small)) {
        std::string moved;
        Writer tried = draw_cells(w, moved, shown, target, &s);
        if (moved.size() < out.size()) {
            out.swap(moved);
            done = tried;
        }
    }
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

void render_frame(const Screen* last, const Screen& next, TerminalSize size, std::string& out) {
    if (size.rows < 1 || size.cols < 1) return;
    // Most presents come from waits in which nothing was drawn.
    if (last != nullptr && *last == next) return;
    TermGrid target = layout_grid(next, size);
    bool show = cursor_shown(next, size);
    bool was_shown = last != nullptr && cursor_shown(*last, size);
    Writer w;
    w.size = size;
    std::string cells;
    if (last == nullptr) {
        out += "\x1b[0m\x1b[r\x1b[2J";
        w.pen_known = true;
        w = draw_cells(w, cells, blank_grid(target), target, nullptr);
    } else {
        if (was_shown) {
            w.x = last->cursor_x;
            w.y = last->cursor_y;
        }
        w = draw_cheapest(w, cells, *last, next, target);
    }
    if (!show && (last == nullptr || was_shown)) out += "\x1b[?25l";
    out += cells;
    w.out = &out;
    if (show) {
        move_to(w, next.cursor_x, next.cursor_y);
        if (!was_shown) out += "\x1b[?25h\x1b[4 q";
    }
    if (last != nullptr) {
        for (int i = last->bells; i < next.bells; ++i)
            out += '\a';
    }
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
