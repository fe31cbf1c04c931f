// The tip viewer in a tall window, run in-process on the test console: the tall mode taken from
// 43 rows (50 from 50) with the tip on every row below the menu line, the page keys by the rows
// shown, 80x25 exactly as before in 25 to 42 rows, a resize that chooses the mode again on the
// same top line, cell for cell, and the range printing's way back in the tall mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browser/browser_state.h"
#include "console/console.h"
#include "support/test_catalogue.h"

namespace {

constexpr int menu = 2, menu_text = 11, viewer_bg = 6, text = 9;
enum : uint8_t { alt_t = 20, f1 = 59, home = 71, pgup = 73, end = 79, down = 80, pgdn = 81 };

// A tip of `count` lines "LINE 1" ... ended by CR LF.
std::string numbered_tip(int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += "LINE " + std::to_string(i + 1) + "\r\n";
    return out;
}

// The browser in a window of `rows` rows on a catalogue whose first tip has `lines` lines, in
// the distinct colours, with Enter typed to open it.
BrowserSetup tall_setup(int rows, int lines) {
    BrowserSetup setup;
    setup.cfg = distinct_colour_cfg("+");
    setup.first_tip = numbered_tip(lines);
    setup.size = TerminalSize{rows, 80};
    return setup;
}

// Text rows 2 to the last show lines top + 1 ... of a numbered tip of `count` lines, in the
// text colours, empty past its end; row 1 is the menu line with the counter.
void expect_tall_page(const Screen& s, int rows, int top, int count) {
    ASSERT_EQ(s.rows, rows) << dump_screen(s);
    EXPECT_EQ(Viewer.top_line, top);
    EXPECT_EQ(Viewer.page_lines, rows - 1);
    std::string counter = std::to_string(top + 1) + "/" + std::to_string(count);
    EXPECT_EQ(screen_row(s, 1),
              "f ↓=ALAS  ↑=YLÖS   T=TULOSTA   ENTER=PALUU VALIKKOON   F1=MUUT NAPIT   " + counter)
        << dump_screen(s);
    EXPECT_TRUE(colours_are(s, 3, 1, 66, menu_text, menu));
    for (int row = 2; row <= rows; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        int index = top + row - 2;
        std::string line = index < count ? "LINE " + std::to_string(index + 1) : "";
        std::string cells = screen_text(s, 2, row, 78);
        for (char& c : cells)
            if (c == '\xFF') c = ' ';
        if (!line.empty()) {
            EXPECT_TRUE(colours_are(s, 2, row, static_cast<int>(line.size()), text, viewer_bg));
        }
        line.resize(78, ' ');
        EXPECT_EQ(cells, line);
        for (int x = 2; x <= 79; ++x)
            EXPECT_EQ(cell_background(cell_at(s, x, row).attr), viewer_bg) << "column " << x;
        EXPECT_EQ(cell_background(cell_at(s, 1, row).attr), viewer_bg);
    }
}

struct SizeCase {
    int terminal_rows;
    int screen_rows;
};

TEST(ViewerTallMode, TheTipFillsEveryRowBelowTheMenu) {
    const SizeCase cases[] = {{50, 50}, {60, 50}, {49, 43}, {43, 43}};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.terminal_rows) + " rows");
        BrowserRun r(tall_setup(c.terminal_rows, 100));
        Screen s = r.run();
        ASSERT_EQ(r.exit_code, script_ended_exit_code);
        expect_tall_page(s, c.screen_rows, 0, 100);
    }
}

TEST(ViewerTallMode, From25To42RowsTheViewerIsAsInAnEightyByTwentyFiveWindow) {
    BrowserRun plain(tall_setup(25, 100));
    plain.press({pgdn}).press({down}, 3);
    Screen expected = plain.run();
    for (int rows : {26, 42}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        BrowserRun r(tall_setup(rows, 100));
        r.press({pgdn}).press({down}, 3);
        Screen s = r.run();
        ASSERT_EQ(s.rows, 25);
        EXPECT_EQ(Viewer.page_lines, 24);
        for (int row = 1; row <= 25; ++row)
            for (int x = 1; x <= 80; ++x)
                EXPECT_EQ(cell_at(s, x, row), cell_at(expected, x, row))
                    << "column " << x << ", row " << row;
    }
}

struct KeyCase {
    const char* name;
    int rows;
    int lines;
    std::vector<uint8_t> scans;
    int top;
};

TEST(ViewerTallMode, PageKeysMoveByTheRowsShown) {
    const KeyCase cases[] = {
        {"PgDn in 50 rows", 50, 200, {pgdn}, 49},
        {"PgDn twice in 43 rows", 43, 200, {pgdn, pgdn}, 84},
        {"End in 50 rows", 50, 200, {end}, 151},
        {"End then PgUp", 50, 200, {end, pgup}, 102},
        {"Down shows the next line on the last row", 50, 200, {down, down}, 2},
        {"End does nothing when the tip fits", 50, 49, {end}, 0},
        {"PgDn does nothing when the tip fits", 50, 49, {pgdn}, 0},
        {"PgDn with one line below the page", 50, 50, {pgdn}, 49},
        {"Home after End", 43, 200, {end, home}, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserRun r(tall_setup(c.rows, c.lines));
        for (uint8_t scan : c.scans)
            r.press({scan});
        Screen s = r.run();
        expect_tall_page(s, c.rows, c.top, c.lines);
    }
}

// The viewer on top line `top` in a window of `rows` rows as the key help's way back draws it
// whole: what a resize must leave, cell for cell.
Screen redrawn_at(int rows, int top) {
    BrowserRun r(tall_setup(rows, 200));
    r.press({down}, top).press({f1}).backend.key(13);
    return r.run();
}

void expect_same_cells(const Screen& s, const Screen& expected) {
    ASSERT_EQ(s.rows, expected.rows);
    for (int row = 1; row <= s.rows; ++row)
        for (int x = 1; x <= 80; ++x)
            EXPECT_EQ(cell_at(s, x, row), cell_at(expected, x, row))
                << "column " << x << ", row " << row << "\n"
                << dump_screen(s);
}

struct ResizeCase {
    const char* name;
    int from;
    std::vector<int> to;  // the window's rows, one resize after another, each followed by a key
                          // that the viewer ignores
    int screen_rows;
};

TEST(ViewerTallMode, AResizeChoosesTheModeAgainOnTheSameTopLine) {
    const ResizeCase cases[] = {
        {"25 to 50 rows", 25, {50}, 50},
        {"50 to 45 rows", 50, {45}, 43},
        {"43 to 50 rows", 43, {50}, 50},
        {"50 to 30 rows", 50, {30}, 25},
        {"25 to 43 and back to 25", 25, {43, 25}, 25},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Screen expected = redrawn_at(c.screen_rows, 30);
        BrowserRun r(tall_setup(c.from, 200));
        r.press({down}, 30);
        for (int rows : c.to)
            r.backend.resize(rows, 80).key('x');
        Screen s = r.run();
        ASSERT_EQ(r.exit_code, script_ended_exit_code);
        EXPECT_EQ(Viewer.top_line, 30);
        expect_same_cells(s, expected);
        // The keys go on by the new page.
        BrowserRun after(tall_setup(c.from, 200));
        after.press({down}, 30);
        for (int rows : c.to)
            after.backend.resize(rows, 80).key('x');
        after.press({pgdn});
        Screen moved = after.run();
        expect_tall_page(moved, c.screen_rows, 30 + c.screen_rows - 1, 200);
    }
}

// The frame recorder that also keeps the terminal's rows at each frame.
class SizedFrames : public FrameRecorder {
  public:
    using FrameRecorder::FrameRecorder;
    void present(const Screen& s) override {
        FrameRecorder::present(s);
        terminal_rows.push_back(terminal_size().rows);
    }
    std::vector<int> terminal_rows;
};

TEST(ViewerTallMode, TheResizeIsFollowedAtOnceNotAtTheNextKey) {
    BrowserRun r(tall_setup(25, 200));
    SizedFrames log(TimeOfDay{12, 0, 0, 0, 0}, TerminalSize{25, 80});
    log.key(13);
    for (int i = 0; i < 30; ++i)
        log.extended(down);
    log.resize(50, 80).pause(2000).key('x');
    r.exit_code = run_browser_in(r.catalogue.path, log);
    ASSERT_EQ(r.exit_code, script_ended_exit_code);
    // The first frame at the new size is the terminal's own redraw of what it showed; the next
    // is the program's, before it takes the key that came two seconds later.
    auto grown = std::find(log.terminal_rows.begin(), log.terminal_rows.end(), 50);
    size_t next = static_cast<size_t>(grown - log.terminal_rows.begin()) + 1;
    ASSERT_LT(next, log.frames.size());
    EXPECT_EQ(log.frames[next].screen.rows, 50);
    EXPECT_EQ(screen_row(log.frames[next].screen, 2), " LINE 31");
}

TEST(ViewerTallMode, TheRangePrintingComesBackToTheTallPage) {
    BrowserRun r(tall_setup(50, 200));
    r.press({pgdn}).press({alt_t}).backend.keys("0\r");
    Screen s = r.run();
    ASSERT_EQ(r.exit_code, script_ended_exit_code);
    expect_tall_page(s, 50, 49, 200);
    for (int row = 2; row <= 50; ++row)
        EXPECT_EQ(cell_background(cell_at(s, 80, row).attr), viewer_bg) << "row " << row;
}

TEST(ViewerTallMode, TheListIsEightyByTwentyFiveAgainAfterTheViewer) {
    BrowserRun r(tall_setup(50, 200));
    r.press({pgdn}).backend.key(13);
    Screen s = r.run();
    ASSERT_EQ(s.rows, 25);
    EXPECT_EQ(screen_text(s, 16, 7, 9), "GAME 0001") << dump_screen(s);
    EXPECT_EQ(screen_text(s, 34, 25, 15), "PELIKONSTI V3.5");
}

}  // namespace
