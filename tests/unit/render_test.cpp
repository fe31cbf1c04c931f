// The renderer checked on a real terminal emulator: frames drawn from scratch and as diffs of
// random frame sequences (scrolled blocks, wide characters, tall modes, terminals larger and
// smaller than the screen) must leave the terminal exactly as the PC screen looks; plus the
// cursor rule, the glyphs, the bells, the cost of the common small updates and the text left
// after the end.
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
    // Lines are numbered from 1, as the terminal's rows are. For 25 rows on a terminal 80 wide and
    // 24 high they end in "80×25," and "nyt 80×24."
    const std::string lines[] = {
        "Ikkuna on liian pieni.",
        "Tarvitaan vähintään 80×" + std::to_string(rows) + ",",
        "nyt " + std::to_string(size.cols) + "×" + std::to_string(size.rows) + ".",
    };
    if (y > 3) return "";
    std::string out;
    int chars = 0;
    for (char c : lines[y - 1]) {
        // Width is counted in characters and not in bytes: a UTF-8 continuation byte has 10 as its
        // top bits and opens no new character, so "ä" and "×" count once. On 20 columns the first
        // line is cut to "Ikkuna on liian pien".
        bool starts_char = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (starts_char && ++chars > size.cols) break;
        out += c;
    }
    // A cut can fall just after a blank, and the row text read back from the terminal has no
    // trailing blanks, so the expected text must drop them too.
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
    // On a terminal that is too small no cell of the PC screen is expected; with 0 rows here the
    // whole area falls to the default cell or to the notice.
    int pc_rows = small ? 0 : s.rows;
    std::string faults;
    int count = 0;
    for (int y = 1; y <= size.rows; ++y) {
        for (int x = 1; x <= size.cols; ++x) {
            VtCell got = vt.cell(x, y);
            // A default cell stands for one the renderer has cleared: blank and in the terminal's
            // default colours. It is what remains expected beyond the PC screen on a larger
            // terminal.
            VtCell want;
            if (y <= pc_rows && x <= screen_columns) {
                const Cell& c = cell_at(s, x, y);
                want.ch = c.width == 0 ? U' ' : c.ch;
                want.right_half = c.width == 0;
                // The two numberings swap red and blue, and with them yellow and cyan: PC colour 1
                // is 4 on the terminal, and 14 is 11.
                want.fg = ansi_of_pc(cell_foreground(c.attr));
                want.bg = ansi_of_pc(cell_background(c.attr));
                want.blink = cell_blinks(c.attr);
            } else if (small && y <= 3) {
                // Copying the character takes it out of this comparison, but the notice's colours,
                // blinking and boldness are still held to the default ones.
                want.ch = got.ch;  // the notice's text is checked line by line
            }
            // For the right half of a wide character the flag alone is compared, as the character
            // and its colours are checked in the left half. Boldness is a fault everywhere: bright
            // colours must be sent as colours 8 to 15, since bold would change the letters'
            // weight.
            bool alike = got.right_half || want.right_half
                             ? got.right_half == want.right_half
                             : got.ch == want.ch && got.fg == want.fg && got.bg == want.bg &&
                                   got.blink == want.blink && !got.bold;
            if (!alike) {
                // Each wrong cell is counted, but five are described at most, so that a frame gone
                // wholly wrong does not bury the terminal dump that follows.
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
    // A terminal may have fewer rows than the notice has lines; with two rows, two lines are
    // checked.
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
    // The dimensions are taken from the first terminal, so both must have the same size. Unlike
    // terminal_shows this compares boldness as it stands, since neither terminal is the model.
    for (int y = 1; y <= a.rows(); ++y) {
        for (int x = 1; x <= a.cols(); ++x) {
            VtCell p = a.cell(x, y), q = b.cell(x, y);
            bool alike = p.right_half || q.right_half
                             ? p.right_half == q.right_half
                             : p.ch == q.ch && p.fg == q.fg && p.bg == q.bg && p.blink == q.blink &&
                                   p.bold == q.bold;
            if (!alike) {
                return ::testing::AssertionFailure() << "cell " << x << "," << y << " differs";
            }
        }
    }
    if (a.cursor_visible() != b.cursor_visible()) {
        return ::testing::AssertionFailure() << "cursor visibility differs";
    }
    // A hidden cursor may stand in different places on the two terminals, as a diff and a full
    // frame end their output at different points and no one can see it.
    if (a.cursor_visible() && (a.cursor_x() != b.cursor_x() || a.cursor_y() != b.cursor_y())) {
        return ::testing::AssertionFailure() << "cursor position differs";
    }
    return ::testing::AssertionSuccess();
}

// A null earlier frame makes render_frame draw everything and assume nothing about what the
// terminal shows.
std::string full_frame(const Screen& s, TerminalSize size) {
    std::string out;
    Renderer r;
    render_frame(nullptr, s, size, out, r);
    return out;
}

// The diff from `last` to `next`, from what `r` holds where given, else from nothing known.
std::string diff_frame(const Screen& last, const Screen& next, TerminalSize size,
                       Renderer* r = nullptr) {
    // render_frame updates the renderer it is given with the cursor and pen that its output leaves
    // behind. Passing the same one for each frame of a sequence lets the next diff build on that;
    // it must then be fed to the same terminal without leaving a frame out.
    std::string out;
    Renderer fresh;
    render_frame(&last, next, size, out, r != nullptr ? *r : fresh);
    return out;
}

// A terminal on its alternate screen showing `s` drawn from scratch; `r`, where given, takes
// what that frame left.
struct Terminal {
    // The emulator takes rows before columns. The escape sequence switches to the alternate screen
    // before the frame is drawn there.
    VtScreen vt;
    Terminal(const Screen& s, TerminalSize size, Renderer* r = nullptr) : vt(size.rows, size.cols) {
        vt.feed("\x1b[?1049h");
        std::string out;
        Renderer fresh;
        render_frame(nullptr, s, size, out, r != nullptr ? *r : fresh);
        vt.feed(out);
    }
};

// A code page 437 character as screens draw them: blanks (32, 0 and 255), letters, and the
// blocks, frame lines, arrows and accented letters of the screens.
uint8_t random_char(std::mt19937& rng) {
    // Blanks get two tenths of the picks, letters six and the special characters two. Codes such
    // as 1, 7 and 24 are control codes elsewhere but have glyphs here, so they check that a glyph
    // is sent and not the control byte.
    static constexpr uint8_t specials[] = {0,   255, 219, 220, 223, 4,   1,   24,  25,
                                           205, 186, 201, 187, 132, 148, 142, 127, 7};
    int pick = static_cast<int>(rng() % 10);
    if (pick < 2) return ' ';
    if (pick < 8) return static_cast<uint8_t>('a' + rng() % 26);
    return specials[rng() % sizeof specials];
}

// A CJK ideograph, which the terminal draws two columns wide.
char32_t random_wide_char(std::mt19937& rng) {
    // The range is U+4E00 to U+9DFF, which lies wholly inside the block of CJK unified ideographs.
    return static_cast<char32_t>(0x4E00 + rng() % 0x5000);
}

uint8_t random_attr(std::mt19937& rng) {
    // The background has eight colours and not sixteen, because the attribute's top bit stands for
    // blinking; one attribute in eight blinks.
    return make_attr(static_cast<int>(rng() % 16), static_cast<int>(rng() % 8), rng() % 8 == 0);
}

// A row of runs of text, each run in one attribute, as screens are drawn, with a wide character
// now and then.
void fill_random_row(std::mt19937& rng, Screen& s, int y) {
    Cell row[screen_columns];
    int x = 1;
    while (x <= screen_columns) {
        int run = 1 + static_cast<int>(rng() % 20);
        uint8_t attr = random_attr(rng);
        for (; run > 0 && x <= screen_columns; --run, ++x) {
            // A wide character needs the next column as well, so column 80 always gets a narrow
            // one.
            if (x < screen_columns && rng() % 12 == 0) {
                row[x - 1] = Cell{random_wide_char(rng), attr, 2};
                // The right half is a cell with character 0 and width 0, in the same attribute as
                // the left. The extra step of x here and the one in the loop move two columns on,
                // while the run counts the pair as one character.
                row[x++] = Cell{0, attr, 0};
            } else {
                row[x - 1] = Cell{cp437_to_unicode(random_char(rng)), attr};
            }
        }
    }
    std::copy(row, row + screen_columns, s.cells[y - 1]);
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

// A frame that follows `s` as programs change their screens: a few cells or characters (wide
// ones over anything), a row, a block of rows moved (by insert_line and delete_line, or a list
// scrolled inside a frame cell by cell), a new screen, a line of text, or the cursor alone.
Screen next_frame(std::mt19937& rng, const Screen& s) {
    // Each change is made on a copy, and s is left as the frame the terminal still shows. One pick
    // in eight, the default case, changes nothing but the cursor set at the end.
    Screen n = s;
    switch (rng() % 8) {
        case 0:
            for (int i = 1 + static_cast<int>(rng() % 5); i > 0; --i) {
                int x = 1 + static_cast<int>(rng() % 80), y = 1 + static_cast<int>(rng() % n.rows);
                n.attr = random_attr(rng);
                // Wide characters start at column 78 at the latest, so that both halves and the
                // cursor after them stay within the row.
                if (x < 79 && rng() % 3 == 0) {
                    screen_goto(n, x, y);
                    screen_write_char(n, random_wide_char(rng), 2);
                } else {
                    screen_put_cell(n, x, y, random_char(rng));
                }
            }
            break;
        case 1:
            fill_random_row(rng, n, 1 + static_cast<int>(rng() % n.rows));
            break;
        case 2:
        case 3: {
            screen_goto(n, 1, 1 + static_cast<int>(rng() % n.rows));
            // Deleting a line moves the rows below it up and leaves the bottom row blank;
            // inserting one leaves the cursor's row blank. new_row is whichever of them is blank,
            // and in one case of four it stays so, as a scroll without new text.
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
            // A block no taller than the distance leaves no row to move, so this step changes the
            // cursor alone.
            if (bottom - top < by) break;
            bool up = rng() % 2 == 0;
            // The rows are read from the old screen s, so the order of copying does not matter
            // although source and target overlap. With top 3, bottom 10 and a move up by 2, rows 3
            // to 8 take rows 5 to 10, and rows 10 and 9 are then filled anew.
            for (int i = 0; i <= bottom - top - by; ++i) {
                int to = up ? top + i : bottom - i;
                for (int x = 1; x <= screen_columns; ++x) {
                    cell_at(n, x, to) = cell_at(s, x, up ? to + by : to - by);
                }
            }
            for (int i = 0; i < by; ++i)
                fill_random_row(rng, n, up ? bottom - i : top + i);
            break;
        }
        case 5: {
            int rows = s.rows;
            if (rng() % 3 == 0) {
                // The number of rows may change while the terminal keeps its size, so one sequence
                // can pass from the screen to the notice for a small terminal and back.
                static constexpr int modes[] = {25, 43, 50};
                rows = modes[rng() % 3];
            }
            n = random_screen(rng, rows);
            // A new screen starts with its own count of beeps; keeping the old one means that the
            // diff sees no new beep in this step.
            n.bells = s.bells;
            break;
        }
        case 6: {
            // Text with wide characters in it, as a tip shows it, ending before the last column.
            screen_goto(n, 1 + static_cast<int>(rng() % 40), 1 + static_cast<int>(rng() % n.rows));
            n.attr = random_attr(rng);
            while (n.cursor_x < 78 && rng() % 16 != 0) {
                if (rng() % 3 == 0) {
                    screen_write_char(n, random_wide_char(rng), 2);
                } else {
                    screen_write_char(n, static_cast<char32_t>('a' + rng() % 26), 1);
                }
            }
            break;
        }
        default:
            break;
    }
    n.cursor_x = 1 + static_cast<int>(rng() % screen_columns);
    n.cursor_y = 1 + static_cast<int>(rng() % n.rows);
    // In a third of the frames the cursor gets a full block under it, where it must be hidden, so
    // that sequences keep switching its visibility on and off.
    if (rng() % 3 == 0) screen_put_cell(n, n.cursor_x, n.cursor_y, 219);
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
    // The fixed seed makes each run go through the same frames, so a failing case and step can be
    // found again.
    std::mt19937 rng(20240611);
    for (bool carry_end : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.screen_rows) + " rows on " + std::to_string(c.size.rows) +
                         "x" + std::to_string(c.size.cols) +
                         (carry_end ? ", from the last frame's end" : ""));
            Screen shown = random_screen(rng, c.screen_rows);
            // The first full frame leaves its cursor and pen here. Where they are carried on, each
            // diff below reads and updates them; otherwise each diff starts with a fresh renderer
            // and has to set its position and colours itself.
            Renderer end;
            Terminal t(shown, c.size, &end);
            ASSERT_TRUE(terminal_shows(t.vt, shown, c.size));
            for (int step = 0; step < 120; ++step) {
                SCOPED_TRACE("step " + std::to_string(step));
                Screen next = next_frame(rng, shown);
                t.vt.feed(diff_frame(shown, next, c.size, carry_end ? &end : nullptr));
                // The diff is checked in two ways: against the PC screen, and against a second
                // terminal drawn from scratch. Both are assertions, because the next step builds
                // on this terminal and would repeat the same fault under other step numbers.
                ASSERT_TRUE(terminal_shows(t.vt, next, c.size));
                Terminal fresh(next, c.size);
                ASSERT_TRUE(terminals_equal(t.vt, fresh.vt));
                shown = next;
            }
        }
}

TEST(Render, SameFrameSendsNothing) {
    std::mt19937 rng(7);
    Screen s = random_screen(rng, 25);
    EXPECT_EQ(diff_frame(s, s, {25, 80}), "");
    // The notice for a small terminal follows the same rule and is not sent again while nothing
    // has changed.
    EXPECT_EQ(diff_frame(s, s, {20, 60}), "");
}

TEST(Render, FullFrameFillsTheTerminalWithoutScrolling) {
    for (TerminalSize size : {TerminalSize{25, 80}, TerminalSize{50, 80}, TerminalSize{43, 80}}) {
        SCOPED_TRACE(std::to_string(size.rows) + " rows");
        Screen s;
        reset_screen(s, size.rows, 0x1E);
        for (int y = 1; y <= s.rows; ++y) {
            for (int x = 1; x <= screen_columns; ++x) {
                // Each row is the one above it shifted by one letter, so a terminal that scrolled
                // when its last cell was written would differ in nearly every column.
                cell_at(s, x, y).ch = static_cast<char32_t>('A' + (x + y) % 26);
            }
        }
        // The cursor is put on the last cell, the place where writing a character can make a
        // terminal wrap and scroll.
        s.cursor_x = 80;
        s.cursor_y = s.rows;
        Terminal t(s, size);
        EXPECT_TRUE(terminal_shows(t.vt, s, size));
        std::string out = full_frame(s, size);
        // The reset must come first: a terminal may fill the cells it erases with the background
        // in force, so a clear in an old colour would leave that colour outside the PC screen.
        EXPECT_EQ(out.find("\x1b[0m"), 0u);
        EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    }
}

TEST(Render, TooSmallTerminalShowsOnlyTheNotice) {
    struct Case {
        int screen_rows;
        TerminalSize size;
    };
    // The sizes fail by rows, by columns or by both. The terminals with two rows and with one row
    // have no room for the whole notice, and the one with 20 columns cuts its lines.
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
    // The value -1 is a default colour: the notice is written in the terminal's own colours,
    // although the screen itself is 0x1E throughout.
    EXPECT_EQ(t.vt.cell(1, 1).fg, -1);
    EXPECT_EQ(t.vt.cell(1, 1).bg, -1);
    EXPECT_FALSE(t.vt.cursor_visible());
}

TEST(Render, CursorShownExactlyWhereThePcCursorWouldBeSeen) {
    struct Case {
        const char* name;
        char32_t ch;
        uint8_t attr;
        int x, y;
        TerminalSize size;
        bool shown;
    };
    // The PC cursor is drawn in the cell's foreground colour in the lowest part of the cell. It
    // vanishes where foreground and background are equal, and on a full or lower half block, whose
    // lower part has the foreground colour already; on an upper half block it still shows.
    const Case cases[] = {
        {"letter", 'a', 0x1E, 10, 5, {25, 80}, true},
        {"blank", ' ', 0x07, 10, 5, {25, 80}, true},
        {"same colours", 'f', 0x33, 1, 1, {25, 80}, false},
        {"bright on its dark form", 'f', 0x39, 1, 1, {25, 80}, true},
        {"full block", U'\u2588', 0x1E, 80, 1, {25, 80}, false},
        {"lower half block", U'\u2584', 0x1E, 33, 5, {25, 80}, false},
        {"upper half block", U'\u2580', 0x1E, 33, 5, {25, 80}, true},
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
        // The other screen has the opposite visibility: where the case shows the cursor, this cell
        // is 3 on 3 and hides it, and where the case hides it, the cell is 7 on 1. The diff from
        // there to s thus has to switch the cursor.
        cell_at(other, other.cursor_x, 10) =
            Cell{U'z', make_attr(c.shown ? 3 : 7, c.shown ? 3 : 1)};
        Terminal moved(other, c.size);
        EXPECT_NE(moved.vt.cursor_visible(), c.shown);
        std::string turn = diff_frame(other, s, c.size);
        moved.vt.feed(turn);
        EXPECT_TRUE(terminal_shows(moved.vt, s, c.size));
        EXPECT_NE(turn.find(c.shown ? "\x1b[?25h" : "\x1b[?25l"), std::string::npos);
        Screen again = s;
        // This change is away from the cursor, so the diff may move and write but must not send a
        // visibility sequence in either direction.
        cell_at(again, 1, 20).ch = U'q';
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
    // Attribute 0x1F is white on blue: the terminal reports 15 for the foreground, and 4 for PC
    // colour 1 in the background.
    Screen s;
    reset_screen(s, 25, 0x1F);
    int x = 1;
    for (const Case& c : cases)
        screen_put_cell(s, x++, 3, c.ch);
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

// How many CJK ideographs `out` sends: their UTF-8 forms lead with bytes E4 to E9, which no
// PC glyph's does.
long ideographs_in(const std::string& out) {
    // Continuation bytes lie between 80 and BF, below this range, so each ideograph is counted
    // once. U+4E00 begins with E4 and U+9FFF with E9.
    return std::count_if(out.begin(), out.end(), [](char c) {
        auto b = static_cast<unsigned char>(c);
        return b >= 0xE4 && b <= 0xE9;
    });
}

// Row 5 holds "ab中cd文ef" from column 10 and a wide character in columns 79 and 80; each case
// writes over it as a screen would. A wide character is sent once for its two cells, and the
// terminal shows the frame as a full redraw does, the columns after a wide character in place.
TEST(Render, WideCharactersGoOutWholeAndKeepTheColumnsAfterThem) {
    struct Case {
        const char* name;
        int x;
        std::u32string text;  // characters written at column x, the CJK ones two columns wide
        uint8_t attr;
        long sent;  // the wide characters that the diff sends
    };
    // The row is laid out as a and b in columns 10 and 11, the first wide character in 12 and 13,
    // c and d in 14 and 15, the second in 16 and 17, and e and f after it. Column 13 is thus a
    // right half, and a wide character at 15 covers d and the left half at 16, whose right half at
    // 17 is left without its partner.
    const Case cases[] = {
        {"another wide character on one", 12, U"\u5B57", 0x1E, 1},
        {"the same character in other colours", 12, U"\u4E2D", 0x4F, 1},
        {"a narrow one on a right half", 13, U"x", 0x1E, 0},
        {"a wide one across a right half and the next", 13, U"\u5B57", 0x1E, 1},
        {"two narrow ones for a wide one", 12, U"xy", 0x1E, 0},
        {"a wide one across a left half", 15, U"\u5B57", 0x1E, 1},
        {"another at the right edge", 79, U"\u5B57", 0x1E, 1},
        {"a narrow one on a left half at the edge", 79, U"z", 0x4F, 0},
    };
    auto write = [](Screen& s, int x, const std::u32string& text) {
        screen_goto(s, x, 5);
        // The characters take the screen's current attribute, so a case sets it before it writes.
        // Any character from U+4E00 up counts as two columns, which fits the texts of this test.
        for (char32_t ch : text)
            screen_write_char(s, ch, ch >= 0x4E00 ? 2 : 1);
    };
    Screen shown;
    reset_screen(shown, 25, 0x1E);
    write(shown, 10, U"ab\u4E2Dcd\u6587ef");
    write(shown, 79, U"\u4E2D");
    screen_goto(shown, 1, 1);
    // The row has three wide characters in six cells; three in the output means that the right
    // halves are not sent on their own.
    EXPECT_EQ(ideographs_in(full_frame(shown, {25, 80})), 3);
    for (bool carry : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (carry ? ", from the last frame's end" : ""));
            Renderer end;
            Terminal t(shown, {25, 80}, &end);
            Screen next = shown;
            next.attr = c.attr;
            write(next, c.x, c.text);
            // The cursor goes back to where it stood in the first frame, so the diff has no cursor
            // change of its own to show.
            screen_goto(next, 1, 1);
            std::string out = diff_frame(shown, next, {25, 80}, carry ? &end : nullptr);
            EXPECT_EQ(ideographs_in(out), c.sent);
            t.vt.feed(out);
            EXPECT_TRUE(terminal_shows(t.vt, next, {25, 80}));
            Terminal fresh(next, {25, 80});
            EXPECT_TRUE(terminals_equal(t.vt, fresh.vt));
        }
    }
}

TEST(Render, BellsRingOnlyForNewBeeps) {
    Screen a;
    reset_screen(a, 25, 0x07);
    a.bells = 4;
    Screen b = a;
    b.bells = 7;
    auto bells_in = [](const std::string& out) { return std::count(out.begin(), out.end(), '\a'); };
    // The field counts beeps since the screen was reset, so going from 4 to 7 rings three times. A
    // full frame has no earlier count to compare with and rings for none of them, or a redraw
    // would repeat old beeps.
    EXPECT_EQ(bells_in(diff_frame(a, b, {25, 80})), 3);
    EXPECT_EQ(bells_in(diff_frame(b, b, {25, 80})), 0);
    EXPECT_EQ(bells_in(full_frame(b, {25, 80})), 0);
}

// The viewer's screen: a menu bar on row 1 and 24 rows of text below it.
Screen viewer_screen(std::mt19937& rng) {
    Screen s;
    reset_screen(s, 25, 0x1F);
    for (int x = 1; x <= screen_columns; ++x)
        cell_at(s, x, 1) = Cell{U'm', 0x70};
    for (int y = 2; y <= 25; ++y) {
        for (int x = 2; x <= 79; ++x)
            cell_at(s, x, y).ch = static_cast<char32_t>('a' + rng() % 26);
    }
    s.cursor_x = 1;
    s.cursor_y = 1;
    // The cursor stands on a cell with equal foreground and background, which hides it, so the
    // sizes measured with this screen hold no sequences for showing it.
    cell_at(s, 1, 1) = Cell{U'f', 0x77};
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
        // insert_line at row 2 opens that row and pushes the last one out; delete_line there pulls
        // the text up and opens row 25. The new text goes into the open row.
        int new_row = 2;
        if (down) {
            screen_insert_line(b);
        } else {
            screen_delete_line(b);
            new_row = 25;
        }
        for (int x = 2; x <= 79; ++x) {
            cell_at(b, x, new_row) = Cell{static_cast<char32_t>('A' + x % 26), 0x1F};
        }
        screen_goto(b, 1, 1);
        // On the larger terminal the PC screen fills just the upper left part, and the scrolling
        // must leave the rows below 25 and the columns beyond 80 as they were.
        for (TerminalSize size : {TerminalSize{25, 80}, TerminalSize{40, 100}}) {
            std::string out = diff_frame(a, b, size);
            // The new row has 78 letters, and the text area 24 such rows, so a limit of 300 bytes
            // can be met by moving the rows on the terminal but not by sending them again.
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
    // The blank cells at the ends are 3 on 3 and the text 0 on 3: the attributes differ but the
    // backgrounds do not.
    constexpr uint8_t menu = 0x1F, area = 0x33, text = 0x30;
    auto draw_text_row = [](Screen& s, int row, int line) {
        screen_goto(s, 2, row);
        s.attr = text;
        std::string t = "RIVI " + std::to_string(10000 + line) + " ";
        // The text is filled up to columns 2 to 79. The letters start at a different place for
        // each line, so neighbouring rows have few cells in common and redrawing them would cost
        // far more than the limit.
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
    Renderer end;
    Terminal t(s, {25, 80}, &end);
    // The top line stops at 8, so the counter keeps its length and one digit of it changes in each
    // frame.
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
        // The new row's 78 characters and the digit take 79 bytes, which leaves 41 for the scroll,
        // the positions and the colours together.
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
        cell_at(a, 1, y) = Cell{U'\u2551', 0x1B};
        cell_at(a, 80, y) = Cell{U'\u2551', 0x1B};
    }
    for (int y = 3; y <= 22; ++y) {
        for (int x = 3; x <= 60; ++x)
            cell_at(a, x, y).ch = static_cast<char32_t>('a' + rng() % 26);
    }
    Screen b = a;
    // The rows are moved in their full width, frame included. The frame's two columns look the
    // same in every row, so the result is that of a list scrolled inside a standing frame, and the
    // renderer may move whole rows to get it.
    for (int y = 3; y <= 21; ++y) {
        for (int x = 1; x <= screen_columns; ++x)
            cell_at(b, x, y) = cell_at(a, x, y + 1);
    }
    for (int x = 3; x <= 60; ++x)
        cell_at(b, x, 22).ch = U'N';
    std::string out = diff_frame(a, b, {25, 80});
    // The new text is 58 characters in row 22. The limit leaves under 100 bytes for the rest, so
    // sending the list's other rows again would break it.
    EXPECT_LT(out.size(), 150u);
    Terminal t(a, {25, 80});
    t.vt.feed(out);
    EXPECT_TRUE(terminal_shows(t.vt, b, {25, 80}));
}

TEST(Render, OneCellChangeIsSmall) {
    std::mt19937 rng(3);
    Screen a = viewer_screen(rng);
    Screen b = a;
    cell_at(b, 40, 12) = Cell{U'#', 0x4E};
    std::string out = diff_frame(a, b, {25, 80});
    // The limit has room for a position, the colours and the character, but not for the rest of
    // the row.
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
    // Row 2 gets two blanks on PC colour 4. They are visible through their background, so they
    // must be kept, unlike blanks in the plain 7 on 0.
    screen_goto(s, 5, 2);
    screen_set_text_color(s, 1);
    screen_set_text_background(s, 4);
    screen_write(s, "  ");
    std::string text = render_final_text(s, 3);
    // The text ends with a colour reset and a new line, so whatever the terminal prints next
    // starts in its own colours in the first column.
    EXPECT_EQ(text.substr(text.size() - 6), "\x1b[0m\r\n");
    EXPECT_EQ(text.find(" \r\n"), std::string::npos) << "trailing blanks written";
    VtScreen vt(10, 80);
    vt.feed(text);
    EXPECT_EQ(vt.row_text(1), "Kiitos");
    EXPECT_EQ(vt.cell(1, 1).fg, 11);
    EXPECT_EQ(vt.cell(1, 1).bg, 0);
    // The first cell after the word is a plain blank. It keeps the terminal's default colour,
    // since neither a blank nor a colour is written for it.
    EXPECT_EQ(vt.cell(7, 1).fg, -1);
    EXPECT_EQ(vt.cell(1, 2).bg, -1);
    EXPECT_EQ(vt.cell(5, 2).bg, 1);
    EXPECT_EQ(vt.cell(6, 2).bg, 1);
    EXPECT_EQ(vt.cell(6, 2).fg, 4);
    EXPECT_EQ(vt.cell(7, 2).bg, -1);
    EXPECT_EQ(vt.row_text(3), "         ab cd");
    EXPECT_EQ(vt.cell(12, 3).bg, -1) << "a plain blank between words";
    EXPECT_EQ(vt.cell(10, 3).fg, 7);
    // Three rows were asked for and each ends its line, so the cursor stands at the start of the
    // fourth.
    EXPECT_EQ(vt.cursor_y(), 4);
    EXPECT_EQ(vt.cursor_x(), 1);
    // With no rows to write the text is empty, without even the closing reset and line end.
    EXPECT_EQ(render_final_text(s, 0), "");
}

}  // namespace
