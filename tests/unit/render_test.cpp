// The renderer checked on a real terminal emulator: frames drawn from scratch and as diffs of
// random frame sequences (scrolled blocks, tall modes, terminals larger and smaller than the
// screen) must leave the terminal exactly as the PC screen looks; plus the cursor rule, the
// glyphs, the bells, the cost of the common small updates and the text left after the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "console/cp437.h"
#include "console/render.h"
#include "console/screen.h"
#include "support/vterm_screen.h"

namespace {

// Line y of the notice that a terminal of `size` shows for a screen of `rows` rows, cut to its
// width; empty past the notice.
std::string notice_line(int rows, TerminalSize size, int y) {
    const std::string lines[] = {
        "Ikkuna on liian pieni.",
        "Tarvitaan vähintään 80×" + std::to_string(rows) + ",",
        "nyt " + std::to_string(size.cols) + "×" + std::to_string(size.rows) + ".",
    };
    if (y > 3) return "";
    std::string out;
    int chars = 0;
    for (char c : lines[y - 1]) {
        bool starts_char = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (starts_char && ++chars > size.cols) break;
        out += c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

bool cursor_expected(const Screen& s, TerminalSize size) {
    bool small = size.rows < s.rows || size.cols < screen_columns;
    return !small && cursor_visible(s) && s.cursor_x <= size.cols;
}

// Every terminal cell against what the PC screen `s` shows there; the first mismatches named.
::testing::AssertionResult terminal_shows(const VtScreen& vt, const Screen& s, TerminalSize size) {
    bool small = size.rows < s.rows || size.cols < screen_columns;
    int pc_rows = small ? 0 : s.rows;
    std::string faults;
    int count = 0;
    for (int y = 1; y <= size.rows; ++y) {
        for (int x = 1; x <= size.cols; ++x) {
            VtCell got = vt.cell(x, y);
            VtCell want;
            if (y <= pc_rows && x <= screen_columns) {
                const Cell& c = cell_at(s, x, y);
                want.ch = c.ch == 0 || c.ch == 255 ? U' ' : cp437_to_unicode(c.ch);
                want.fg = ansi_of_pc(cell_foreground(c.attr));
                want.bg = ansi_of_pc(cell_background(c.attr));
                want.blink = cell_blinks(c.attr);
            } else if (small && y <= 3) {
                want.ch = got.ch;  // the notice's text is checked line by line
            }
            if (got.ch != want.ch || got.fg != want.fg || got.bg != want.bg ||
                got.blink != want.blink || got.bold) {
                if (++count <= 5) {
                    faults += " (" + std::to_string(x) + "," + std::to_string(y) + "): got U+" +
                              std::to_string(got.ch) + " " + std::to_string(got.fg) + "/" +
                              std::to_string(got.bg) + (got.blink ? " blink" : "") +
                              (got.bold ? " bold" : "") + ", want U+" + std::to_string(want.ch) +
                              " " + std::to_string(want.fg) + "/" + std::to_string(want.bg) +
                              (want.blink ? " blink" : "") + ";";
                }
            }
        }
    }
    for (int y = 1; small && y <= std::min(3, size.rows); ++y) {
        if (vt.row_text(y) != notice_line(s.rows, size, y)) {
            ++count;
            faults += " notice row " + std::to_string(y) + " reads \"" + vt.row_text(y) + "\";";
        }
    }
    bool shown = cursor_expected(s, size);
    if (vt.cursor_visible() != shown) {
        ++count;
        faults += shown ? " cursor hidden;" : " cursor shown;";
    } else if (shown && (vt.cursor_x() != s.cursor_x || vt.cursor_y() != s.cursor_y)) {
        ++count;
        faults += " cursor at " + std::to_string(vt.cursor_x()) + "," +
                  std::to_string(vt.cursor_y()) + ";";
    }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " faults:" << faults << "\n" << vt.dump();
}

// Two terminals alike in every cell and in the cursor.
::testing::AssertionResult terminals_equal(const VtScreen& a, const VtScreen& b) {
    for (int y = 1; y <= a.rows(); ++y) {
        for (int x = 1; x <= a.cols(); ++x) {
            VtCell p = a.cell(x, y), q = b.cell(x, y);
            if (p.ch != q.ch || p.fg != q.fg || p.bg != q.bg || p.blink != q.blink ||
                p.bold != q.bold) {
                return ::testing::AssertionFailure() << "cell " << x << "," << y << " differs";
            }
        }
    }
    if (a.cursor_visible() != b.cursor_visible()) {
        return ::testing::AssertionFailure() << "cursor visibility differs";
    }
    if (a.cursor_visible() && (a.cursor_x() != b.cursor_x() || a.cursor_y() != b.cursor_y())) {
        return ::testing::AssertionFailure() << "cursor position differs";
    }
    return ::testing::AssertionSuccess();
}

std::string full_frame(const Screen& s, TerminalSize size) {
    std::string out;
    render_frame(nullptr, s, size, out);
    return out;
}

std::string diff_frame(const Screen& last, const Screen& next, TerminalSize size,
                       FrameEnd* end = nullptr) {
    std::string out;
    render_frame(&last, next, size, out, end);
    return out;
}

// A terminal on its alternate screen showing `s` drawn from scratch; `end`, where given, takes
// what that frame left.
struct Terminal {
    VtScreen vt;
    Terminal(const Screen& s, TerminalSize size, FrameEnd* end = nullptr)
        : vt(size.rows, size.cols) {
        vt.feed("\x1b[?1049h");
        std::string out;
        render_frame(nullptr, s, size, out, end);
        vt.feed(out);
    }
};

uint8_t random_char(std::mt19937& rng) {
    static constexpr uint8_t specials[] = {0,   255, 219, 220, 223, 4,   1,   24,  25,
                                           205, 186, 201, 187, 132, 148, 142, 127, 7};
    int pick = static_cast<int>(rng() % 10);
    if (pick < 2) return ' ';
    if (pick < 8) return static_cast<uint8_t>('a' + rng() % 26);
    return specials[rng() % sizeof specials];
}

uint8_t random_attr(std::mt19937& rng) {
    return make_attr(static_cast<int>(rng() % 16), static_cast<int>(rng() % 8), rng() % 8 == 0);
}

// A row of runs of text, each run in one attribute, as screens are drawn.
void fill_random_row(std::mt19937& rng, Screen& s, int y) {
    int x = 1;
    while (x <= screen_columns) {
        int run = 1 + static_cast<int>(rng() % 20);
        uint8_t attr = random_attr(rng);
        for (; run > 0 && x <= screen_columns; --run, ++x) {
            cell_at(s, x, y) = Cell{random_char(rng), attr};
        }
    }
}

Screen random_screen(std::mt19937& rng, int rows) {
    Screen s;
    reset_screen(s, rows, 0x07);
    for (int y = 1; y <= rows; ++y)
        fill_random_row(rng, s, y);
    s.cursor_x = 1 + static_cast<int>(rng() % screen_columns);
    s.cursor_y = 1 + static_cast<int>(rng() % rows);
    return s;
}

// A frame that follows `s` as programs change their screens: a few cells, a row, a block of
// rows moved (by insert_line and delete_line, screen_move_rows, or a list scrolled inside a
// frame cell by cell), a new screen, a record of moved rows that may be false, or the cursor
// alone.
Screen next_frame(std::mt19937& rng, const Screen& s) {
    Screen n = s;
    switch (rng() % 8) {
        case 0:
            for (int i = 1 + static_cast<int>(rng() % 5); i > 0; --i) {
                cell_at(n, 1 + static_cast<int>(rng() % 80), 1 + static_cast<int>(rng() % n.rows)) =
                    Cell{random_char(rng), random_attr(rng)};
            }
            break;
        case 1:
            fill_random_row(rng, n, 1 + static_cast<int>(rng() % n.rows));
            break;
        case 2:
        case 3: {
            screen_goto(n, 1, 1 + static_cast<int>(rng() % n.rows));
            int new_row = n.cursor_y;
            if (rng() % 2 == 0) {
                screen_delete_line(n);
                new_row = n.rows;
            } else {
                screen_insert_line(n);
            }
            if (rng() % 4 != 0) fill_random_row(rng, n, new_row);
            break;
        }
        case 4: {
            int top = 1 + static_cast<int>(rng() % n.rows);
            int bottom = top + static_cast<int>(rng() % (n.rows - top + 1));
            int by = 1 + static_cast<int>(rng() % 3);
            if (bottom - top < by) break;
            bool up = rng() % 2 == 0;
            if (rng() % 2 == 0) {
                up ? screen_move_rows(n, top, bottom - by, by)
                   : screen_move_rows(n, top + by, bottom, -by);
            } else {
                for (int i = 0; i <= bottom - top - by; ++i) {
                    int to = up ? top + i : bottom - i;
                    for (int x = 1; x <= screen_columns; ++x) {
                        cell_at(n, x, to) = cell_at(s, x, up ? to + by : to - by);
                    }
                }
            }
            for (int i = 0; i < by; ++i)
                fill_random_row(rng, n, up ? bottom - i : top + i);
            break;
        }
        case 5: {
            int rows = s.rows;
            if (rng() % 3 == 0) {
                static constexpr int modes[] = {25, 43, 50};
                rows = modes[rng() % 3];
            }
            n = random_screen(rng, rows);
            n.bells = s.bells;
            break;
        }
        case 6: {
            int top = 1 + static_cast<int>(rng() % n.rows);
            int bottom = top + static_cast<int>(rng() % 6);
            int by = static_cast<int>(rng() % 5) - 2;
            screen_note_rows_moved(n, top, bottom, by);
            break;
        }
        default:
            break;
    }
    n.cursor_x = 1 + static_cast<int>(rng() % screen_columns);
    n.cursor_y = 1 + static_cast<int>(rng() % n.rows);
    if (rng() % 3 == 0) cell_at(n, n.cursor_x, n.cursor_y).ch = 219;
    return n;
}

// Each diff either starts from nothing known of the cursor and pen, or from what the frame
// before it left, as the terminal backend keeps it.
TEST(Render, DiffsReplayToTheSameTerminalAsFullFrames) {
    struct Case {
        int screen_rows;
        TerminalSize size;
    };
    const Case cases[] = {
        {25, {25, 80}},  {25, {24, 80}}, {25, {30, 100}}, {43, {43, 80}}, {50, {50, 80}},
        {50, {60, 132}}, {25, {20, 60}}, {25, {25, 79}},  {43, {50, 80}},
    };
    std::mt19937 rng(20240611);
    for (bool carry_end : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.screen_rows) + " rows on " + std::to_string(c.size.rows) +
                         "x" + std::to_string(c.size.cols) +
                         (carry_end ? ", from the last frame's end" : ""));
            Screen shown = random_screen(rng, c.screen_rows);
            FrameEnd end;
            Terminal t(shown, c.size, &end);
            ASSERT_TRUE(terminal_shows(t.vt, shown, c.size));
            for (int step = 0; step < 120; ++step) {
                SCOPED_TRACE("step " + std::to_string(step));
                Screen next = next_frame(rng, shown);
                t.vt.feed(diff_frame(shown, next, c.size, carry_end ? &end : nullptr));
                ASSERT_TRUE(terminal_shows(t.vt, next, c.size));
                Terminal fresh(next, c.size);
                ASSERT_TRUE(terminals_equal(t.vt, fresh.vt));
                shown = next;
                screen_forget_moves(shown);
            }
        }
}

TEST(Render, SameFrameSendsNothing) {
    std::mt19937 rng(7);
    Screen s = random_screen(rng, 25);
    EXPECT_EQ(diff_frame(s, s, {25, 80}), "");
    EXPECT_EQ(diff_frame(s, s, {20, 60}), "");
}

TEST(Render, FullFrameFillsTheTerminalWithoutScrolling) {
    for (TerminalSize size : {TerminalSize{25, 80}, TerminalSize{50, 80}, TerminalSize{43, 80}}) {
        SCOPED_TRACE(std::to_string(size.rows) + " rows");
        Screen s;
        reset_screen(s, size.rows, 0x1E);
        for (int y = 1; y <= s.rows; ++y) {
            for (int x = 1; x <= screen_columns; ++x) {
                cell_at(s, x, y).ch = static_cast<uint8_t>('A' + (x + y) % 26);
            }
        }
        s.cursor_x = 80;
        s.cursor_y = s.rows;
        Terminal t(s, size);
        EXPECT_TRUE(terminal_shows(t.vt, s, size));
        std::string out = full_frame(s, size);
        EXPECT_EQ(out.find("\x1b[0m"), 0u);
        EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    }
}

TEST(Render, TooSmallTerminalShowsOnlyTheNotice) {
    struct Case {
        int screen_rows;
        TerminalSize size;
    };
    const Case cases[] = {
        {25, {24, 80}}, {25, {25, 40}}, {50, {45, 100}}, {43, {2, 20}}, {25, {1, 80}}};
    std::mt19937 rng(99);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.rows) + "x" + std::to_string(c.size.cols));
        Screen s = random_screen(rng, c.screen_rows);
        Terminal t(s, c.size);
        EXPECT_TRUE(terminal_shows(t.vt, s, c.size));
    }
    Screen s;
    reset_screen(s, 25, 0x1E);
    screen_write(s, "PELIKONSTI");
    Terminal t(s, {24, 80});
    EXPECT_EQ(t.vt.row_text(1), "Ikkuna on liian pieni.");
    EXPECT_EQ(t.vt.row_text(2), "Tarvitaan vähintään 80×25,");
    EXPECT_EQ(t.vt.row_text(3), "nyt 80×24.");
    for (int y = 4; y <= 24; ++y)
        EXPECT_EQ(t.vt.row_text(y), "") << "row " << y;
    EXPECT_EQ(t.vt.cell(1, 1).fg, -1);
    EXPECT_EQ(t.vt.cell(1, 1).bg, -1);
    EXPECT_FALSE(t.vt.cursor_visible());
}

TEST(Render, CursorShownExactlyWhereThePcCursorWouldBeSeen) {
    struct Case {
        const char* name;
        uint8_t ch;
        uint8_t attr;
        int x, y;
        TerminalSize size;
        bool shown;
    };
    const Case cases[] = {
        {"letter", 'a', 0x1E, 10, 5, {25, 80}, true},
        {"blank", ' ', 0x07, 10, 5, {25, 80}, true},
        {"same colours", 'f', 0x33, 1, 1, {25, 80}, false},
        {"bright on its dark form", 'f', 0x39, 1, 1, {25, 80}, true},
        {"full block", 219, 0x1E, 80, 1, {25, 80}, false},
        {"lower half block", 220, 0x1E, 33, 5, {25, 80}, false},
        {"upper half block", 223, 0x1E, 33, 5, {25, 80}, true},
        {"blinking letter", 'a', 0x9E, 3, 3, {25, 80}, true},
        {"a terminal too low", 'a', 0x1E, 1, 2, {24, 80}, false},
        {"a terminal too narrow", 'a', 0x1E, 70, 2, {25, 60}, false},
        {"last cell", 'a', 0x1E, 80, 25, {25, 80}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        reset_screen(s, 25, 0x1E);
        cell_at(s, c.x, c.y) = Cell{c.ch, c.attr};
        s.cursor_x = c.x;
        s.cursor_y = c.y;
        Terminal t(s, c.size);
        EXPECT_EQ(t.vt.cursor_visible(), c.shown);
        EXPECT_TRUE(terminal_shows(t.vt, s, c.size));
        EXPECT_EQ(full_frame(s, c.size).find("\x1b[?25h") != std::string::npos, c.shown);
        if (c.size.rows < s.rows || c.size.cols < screen_columns) continue;  // only the notice

        Screen other = s;
        other.cursor_x = c.x == 40 ? 41 : 40;
        other.cursor_y = 10;
        cell_at(other, other.cursor_x, 10) = Cell{'z', make_attr(c.shown ? 3 : 7, c.shown ? 3 : 1)};
        Terminal moved(other, c.size);
        EXPECT_NE(moved.vt.cursor_visible(), c.shown);
        std::string turn = diff_frame(other, s, c.size);
        moved.vt.feed(turn);
        EXPECT_TRUE(terminal_shows(moved.vt, s, c.size));
        EXPECT_NE(turn.find(c.shown ? "\x1b[?25h" : "\x1b[?25l"), std::string::npos);
        Screen again = s;
        cell_at(again, 1, 20).ch = 'q';
        std::string same = diff_frame(s, again, c.size);
        EXPECT_EQ(same.find("\x1b[?25"), std::string::npos) << "visibility sent again";
    }
}

TEST(Render, GlyphsOfCodePage437) {
    struct Case {
        uint8_t ch;
        char32_t shown;
    };
    const Case cases[] = {{0, U' '},        {255, U' '},      {4, U'\u2666'},   {219, U'\u2588'},
                          {220, U'\u2584'}, {223, U'\u2580'}, {24, U'\u2191'},  {25, U'\u2193'},
                          {205, U'\u2550'}, {132, U'\u00e4'}, {127, U'\u2302'}, {'A', U'A'}};
    Screen s;
    reset_screen(s, 25, 0x1F);
    int x = 1;
    for (const Case& c : cases)
        cell_at(s, x++, 3).ch = c.ch;
    Terminal t(s, {25, 80});
    x = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ch));
        EXPECT_EQ(t.vt.cell(x, 3).ch, c.shown);
        EXPECT_EQ(t.vt.cell(x, 3).bg, 4);
        EXPECT_EQ(t.vt.cell(x, 3).fg, 15);
        ++x;
    }
}

TEST(Render, BellsRingOnlyForNewBeeps) {
    Screen a;
    reset_screen(a, 25, 0x07);
    a.bells = 4;
    Screen b = a;
    b.bells = 7;
    auto bells_in = [](const std::string& out) { return std::count(out.begin(), out.end(), '\a'); };
    EXPECT_EQ(bells_in(diff_frame(a, b, {25, 80})), 3);
    EXPECT_EQ(bells_in(diff_frame(b, b, {25, 80})), 0);
    EXPECT_EQ(bells_in(full_frame(b, {25, 80})), 0);
}

// The viewer's screen: a menu bar on row 1 and 24 rows of text below it.
Screen viewer_screen(std::mt19937& rng) {
    Screen s;
    reset_screen(s, 25, 0x1F);
    for (int x = 1; x <= screen_columns; ++x)
        cell_at(s, x, 1) = Cell{'m', 0x70};
    for (int y = 2; y <= 25; ++y) {
        for (int x = 2; x <= 79; ++x)
            cell_at(s, x, y).ch = static_cast<uint8_t>('a' + rng() % 26);
    }
    s.cursor_x = 1;
    s.cursor_y = 1;
    cell_at(s, 1, 1) = Cell{'f', 0x77};
    return s;
}

TEST(Render, ScrollingTheTextAreaByOneRowCostsOneRow) {
    std::mt19937 rng(5);
    Screen a = viewer_screen(rng);
    size_t full = full_frame(a, {25, 80}).size();
    for (bool down : {false, true}) {
        SCOPED_TRACE(down ? "insert_line at row 2" : "delete_line at row 2");
        Screen b = a;
        screen_goto(b, 1, 2);
        int new_row = 2;
        if (down) {
            screen_insert_line(b);
        } else {
            screen_delete_line(b);
            new_row = 25;
        }
        for (int x = 2; x <= 79; ++x) {
            cell_at(b, x, new_row) = Cell{static_cast<uint8_t>('A' + x % 26), 0x1F};
        }
        screen_goto(b, 1, 1);
        for (TerminalSize size : {TerminalSize{25, 80}, TerminalSize{40, 100}}) {
            std::string out = diff_frame(a, b, size);
            EXPECT_LT(out.size(), 300u) << "of a full frame of " << full;
            Terminal t(a, size);
            t.vt.feed(out);
            EXPECT_TRUE(terminal_shows(t.vt, b, size));
        }
    }
}

// The viewer scrolling down one line at a time as it does: the blank cells at both ends of the
// new row keep the text area's colours, the counter on the menu row changes a digit. Each frame
// starts from what the one before left, and stays within 120 bytes with every cell exact.
TEST(Render, OneLineScrollsOfTheViewerBuildOnTheFrameBefore) {
    constexpr uint8_t menu = 0x1F, area = 0x33, text = 0x30;
    auto draw_text_row = [](Screen& s, int row, int line) {
        screen_goto(s, 2, row);
        s.attr = text;
        std::string t = "RIVI " + std::to_string(10000 + line) + " ";
        while (t.size() < 78)
            t += static_cast<char>('a' + (line + t.size()) % 26);
        screen_write(s, t);
    };
    auto draw_counter = [](Screen& s, int top) {
        screen_goto(s, 70, 1);
        s.attr = menu;
        screen_write(s, std::to_string(top) + "/32767");
    };
    Screen s;
    reset_screen(s, 25, area);
    screen_goto(s, 1, 1);
    s.attr = menu;
    screen_write(s, std::string(80, ' '));
    for (int row = 2; row <= 25; ++row)
        draw_text_row(s, row, row - 1);
    draw_counter(s, 1);
    screen_goto(s, 1, 1);
    FrameEnd end;
    Terminal t(s, {25, 80}, &end);
    for (int top = 2; top <= 8; ++top) {
        SCOPED_TRACE("line " + std::to_string(top) + " on top");
        Screen next = s;
        draw_counter(next, top);
        screen_goto(next, 1, 2);
        next.attr = area;
        screen_delete_line(next);
        draw_text_row(next, 25, top + 23);
        screen_goto(next, 1, 1);
        std::string out = diff_frame(s, next, {25, 80}, &end);
        EXPECT_LE(out.size(), 120u);
        t.vt.feed(out);
        ASSERT_TRUE(terminal_shows(t.vt, next, {25, 80}));
        s = next;
    }
}

TEST(Render, ScrollingAListInsideAFrame) {
    std::mt19937 rng(11);
    Screen a;
    reset_screen(a, 25, 0x17);
    for (int y = 1; y <= 25; ++y) {
        cell_at(a, 1, y) = Cell{186, 0x1B};
        cell_at(a, 80, y) = Cell{186, 0x1B};
    }
    for (int y = 3; y <= 22; ++y) {
        for (int x = 3; x <= 60; ++x)
            cell_at(a, x, y).ch = static_cast<uint8_t>('a' + rng() % 26);
    }
    Screen b = a;
    for (int y = 3; y <= 21; ++y) {
        for (int x = 1; x <= screen_columns; ++x)
            cell_at(b, x, y) = cell_at(a, x, y + 1);
    }
    for (int x = 3; x <= 60; ++x)
        cell_at(b, x, 22).ch = 'N';
    std::string out = diff_frame(a, b, {25, 80});
    EXPECT_LT(out.size(), 150u);
    Terminal t(a, {25, 80});
    t.vt.feed(out);
    EXPECT_TRUE(terminal_shows(t.vt, b, {25, 80}));
}

// The frame without its record of moved rows: what the renderer would have to find alone.
Screen without_moves(Screen s) {
    screen_forget_moves(s);
    return s;
}

// Rows that the drawing says it moved, as the viewer and the list move them, give the bytes of
// the search for a scroll; a record that the rows shown do not bear out changes nothing.
TEST(Render, RecordedMovesGiveWhatTheSearchFinds) {
    std::mt19937 rng(13);
    Screen shown = viewer_screen(rng);
    for (bool down : {false, true}) {
        SCOPED_TRACE(down ? "insert_line at row 2" : "delete_line at row 2");
        Screen next = shown;
        screen_goto(next, 1, 2);
        down ? screen_insert_line(next) : screen_delete_line(next);
        fill_random_row(rng, next, down ? 2 : 25);
        std::string out = diff_frame(shown, next, {25, 80});
        EXPECT_EQ(out, diff_frame(shown, without_moves(next), {25, 80}));
        EXPECT_NE(out.find(down ? "\x1b[L" : "\x1b[M"), std::string::npos);
    }
    // A list of names inside a frame, redrawn a row further on: rows 4 to 21 say they hold what
    // rows 5 to 22 held.
    Screen list;
    reset_screen(list, 25, 0x17);
    for (int y = 3; y <= 22; ++y) {
        fill_random_row(rng, list, y);
        cell_at(list, 1, y) = Cell{186, 0x1B};
    }
    Screen moved = list;
    for (int y = 3; y <= 21; ++y) {
        for (int x = 2; x <= screen_columns; ++x)
            cell_at(moved, x, y) = cell_at(list, x, y + 1);
    }
    fill_random_row(rng, moved, 22);
    screen_note_rows_moved(moved, 4, 21, 1);
    std::string out = diff_frame(list, moved, {25, 80});
    EXPECT_EQ(out, diff_frame(list, without_moves(moved), {25, 80}));
    EXPECT_LT(out.size(), 250u);
    for (int by : {-1, 2}) {
        Screen claimed = moved;
        screen_forget_moves(claimed);
        screen_note_rows_moved(claimed, 4, 20, by);
        EXPECT_EQ(diff_frame(list, claimed, {25, 80}), out) << "a false record, by " << by;
    }
}

TEST(Render, OneCellChangeIsSmall) {
    std::mt19937 rng(3);
    Screen a = viewer_screen(rng);
    Screen b = a;
    cell_at(b, 40, 12) = Cell{'#', 0x4E};
    std::string out = diff_frame(a, b, {25, 80});
    EXPECT_LT(out.size(), 30u);
    Terminal t(a, {25, 80});
    t.vt.feed(out);
    EXPECT_TRUE(terminal_shows(t.vt, b, {25, 80}));
}

TEST(Render, FinalTextKeepsColoursButNotPlainBlanks) {
    Screen s;
    reset_screen(s, 25, 0x07);
    screen_set_text_color(s, 14);
    screen_write(s, "Kiitos");
    screen_goto(s, 10, 3);
    screen_set_text_color(s, 7);
    screen_write(s, "ab cd");
    screen_goto(s, 5, 2);
    screen_set_text_color(s, 1);
    screen_set_text_background(s, 4);
    screen_write(s, "  ");
    std::string text = render_final_text(s, 3);
    EXPECT_EQ(text.substr(text.size() - 6), "\x1b[0m\r\n");
    EXPECT_EQ(text.find(" \r\n"), std::string::npos) << "trailing blanks written";
    VtScreen vt(10, 80);
    vt.feed(text);
    EXPECT_EQ(vt.row_text(1), "Kiitos");
    EXPECT_EQ(vt.cell(1, 1).fg, 11);
    EXPECT_EQ(vt.cell(1, 1).bg, 0);
    EXPECT_EQ(vt.cell(7, 1).fg, -1);
    EXPECT_EQ(vt.cell(1, 2).bg, -1);
    EXPECT_EQ(vt.cell(5, 2).bg, 1);
    EXPECT_EQ(vt.cell(6, 2).bg, 1);
    EXPECT_EQ(vt.cell(6, 2).fg, 4);
    EXPECT_EQ(vt.cell(7, 2).bg, -1);
    EXPECT_EQ(vt.row_text(3), "         ab cd");
    EXPECT_EQ(vt.cell(12, 3).bg, -1) << "a plain blank between words";
    EXPECT_EQ(vt.cell(10, 3).fg, 7);
    EXPECT_EQ(vt.cursor_y(), 4);
    EXPECT_EQ(vt.cursor_x(), 1);
    EXPECT_EQ(render_final_text(s, 0), "");
}

}  // namespace
