// The list's key help and the information screen: what they draw, which keys close them, and
// the list they give back.
#include <gtest/gtest.h>

#include <string>

#include "browser/list_screen.h"
#include "console/console.h"
#include "support/test_catalogue.h"

namespace {

// The colours of distinct_colour_cfg.
constexpr int list_text = 14, border = 12, list_bg = 3, menu_bg = 5, selector = 4;

// A list of 40 games in distinct colours, at 8:00, in a terminal of `size`.
BrowserSetup help_list(TerminalSize size = {25, 80}) {
    return {.games = numbered_games(40),
            .cfg = distinct_colour_cfg(),
            .start = {8, 0, 0, 0, 0},
            .size = size};
}

// The list screen after moving to game 18 (index 17), for comparison.
Screen list_on_game_18() {
    BrowserRun r(help_list());
    // Page Down moves by the 15 rows of the window and each Down by one: 0 + 15 + 1 + 1 = 17.
    r.backend.extended(81).extended(80).extended(80);
    r.run();
    // Returned as a copy, since the next run draws on the same Console.
    return Console.screen;
}

// Compares two screens as they look, ignoring the foreground colour of blank cells.
void expect_looks_same(const Screen& got, const Screen& want, int skip_x = 0, int skip_y = 0) {
    for (int y = 1; y <= want.rows; ++y) {
        for (int x = 1; x <= screen_columns; ++x) {
            // Columns and rows count from 1, so the default of 0, 0 skips no cell.
            if (x == skip_x && y == skip_y) continue;
            const Cell& g = cell_at(got, x, y);
            const Cell& w = cell_at(want, x, y);
            bool blank_g = g.ch == U' ';
            bool blank_w = w.ch == U' ';
            // A full block covers its whole cell with the foreground colour, so it can pass for a
            // blank when that colour equals the wanted background. The exception goes one way: a
            // block in the wanted screen must be matched as it is.
            bool block_g = g.ch == U'\u2588';
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            if (blank_w && block_g) {
                // A full block in the background's colour looks like a blank.
                EXPECT_EQ(cell_foreground(g.attr), cell_background(w.attr));
                continue;
            }
            EXPECT_EQ(blank_g, blank_w);
            if (!blank_w) {
                // A visible character must agree in both code and colours. For a blank the
                // background is enough, as its foreground cannot be seen.
                EXPECT_EQ(g, w);
            } else {
                EXPECT_EQ(cell_background(g.attr), cell_background(w.attr));
            }
        }
    }
}

TEST(ListKeyHelp, DrawnInsideTheWindow) {
    BrowserRun r(help_list());
    r.backend.extended(59);
    const Screen& s = r.run();
    EXPECT_EQ(screen_text(s, 32, 1, 12), "  F1=Napit  ");
    EXPECT_TRUE(colours_are(s, 32, 1, 12, border, menu_bg));
    // A double line of the frame runs here, where the list shows its counter, so the help must
    // have covered the counter.
    EXPECT_EQ(screen_text(s, 56, 6, 12), std::string(12, '\xCD'));
    EXPECT_EQ(screen_text(s, 15, 7, 5), "\x18 / \x19");
    // The text is converted because the screen is read as code page 437, where ö is one byte. The
    // lengths here are therefore columns: this text has 13.
    EXPECT_EQ(screen_text(s, 26, 7, 13), cp437("= Ylös / Alas"));
    EXPECT_EQ(screen_text(s, 15, 8, 27), cp437("Enter      = Näyttää vinkin"));
    EXPECT_EQ(screen_text(s, 15, 13, 25), "Alt-L/Esc  = Paluu DOSiin");
    EXPECT_EQ(screen_text(s, 15, 16, 51),
              cp437("+          = Valitsin jää katsomasi vinkin kohdalle"));
    EXPECT_EQ(screen_text(s, 15, 18, 20), std::string(20, ' '));
    EXPECT_EQ(screen_text(s, 15, 21, 48), "kirjaimella tai numerolla alkavan pelin kohdalle");
    EXPECT_TRUE(colours_are(s, 15, 7, 5, list_text, list_bg));
    EXPECT_TRUE(colours_are(s, 26, 7, 13, list_text, list_bg));
    EXPECT_TRUE(colours_are(s, 15, 20, 52, list_text, list_bg));
    // The whole inside of the window is checked, not just the cells with text, so remains of the
    // list's selector would show up by their background.
    for (int row = 7; row <= 21; ++row) {
        for (int x = 14; x <= 68; ++x)
            EXPECT_EQ(cell_background(cell_at(s, x, row).attr), list_bg);
    }
}

TEST(ListKeyHelp, AnyKeyClosesItAndTheListComesBack) {
    // Taken before the cases, since each run replaces the shared screen and list state.
    const Screen expected = list_on_game_18();
    struct Case {
        const char* name;
        int first, second;  // the closing key: a code, or 0 and a scan code
    };
    const Case cases[] = {
        {"escape does not quit", 27, -1},
        {"enter does not open the viewer", 13, -1},
        {"a letter does not jump", 'a', -1},
        {"an extended key whole", 0, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserRun r(help_list());
        r.backend.extended(81).extended(80).extended(80).extended(59);
        r.backend.key(static_cast<uint8_t>(c.first));
        // An extended key must be taken with both its codes. If the zero alone closed the help,
        // the 80 left over would reach the list as a typed P.
        if (c.second >= 0) r.backend.key(static_cast<uint8_t>(c.second));
        const Screen& s = r.run();
        EXPECT_EQ(List.selected_index, 17);
        EXPECT_EQ(screen_text(s, 57, 6, 7), " 18/40 ");
        expect_looks_same(s, expected);
        EXPECT_TRUE(colours_are(s, 14, 7, 2, selector, list_bg));
    }
}

TEST(ListKeyHelp, ClockGoesOnWhileItWaits) {
    BrowserRun r(help_list());
    // The pause counts in milliseconds of the test's clock: from 8:00:00, 4000 brings the display
    // to 8:00:04.
    r.backend.extended(59).pause(4000).key('x');
    r.run();
    EXPECT_EQ(screen_text(Console.screen, 72, 1, 8), "8:00:04 ");
}

TEST(InfoScreen, TallModeCellForCell) {
    BrowserRun r(help_list({50, 80}));
    // Scan code 50 is Alt-M, which opens the information screen from the list.
    r.backend.extended(50);
    const Screen& s = r.run();
    ASSERT_EQ(s.rows, 50);
    // The strings end at the last visible character of the row, and the frame begins in column 31
    // after 30 blanks.
    EXPECT_EQ(screen_row(s, 3), "                              █▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀█");
    EXPECT_EQ(screen_row(s, 4), "                                PELIKONSTI V3.5");
    EXPECT_EQ(screen_row(s, 5), "                              █▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█");
    EXPECT_TRUE(colours_are(s, 31, 3, 19, 9, 0));
    EXPECT_TRUE(colours_are(s, 33, 4, 15, 15, 0));
    EXPECT_EQ(screen_row(s, 11), "  - HUIJAUKSET YLI 700 PELIIN SUOMEKSI");
    EXPECT_EQ(screen_row(s, 12),
              "  - VOIT LISÄTÄ/POISTAA VINKKEJÄ OHJELMAAN (AJA TIEDOSTO KONSTIKO.EXE)");
    EXPECT_EQ(screen_row(s, 33), "  TÄMÄ VERSIO SISÄLTÄÄ LÄPIPELUUOHJEET SEURAAVIIN PELEIHIN:");
    EXPECT_EQ(screen_row(s, 39),
              "  NEMESIS: FORBIDDEN LANDS + MONIA PIKALÄPPÄREITÄ (ESIM. ZORROON).");
    EXPECT_TRUE(colours_are(s, 1, 36, 78, 3, 0));
    EXPECT_EQ(screen_row(s, 49), "  PAINA <ENTER> JATKAAKSESI");
    EXPECT_EQ(cell_at(s, 3, 49).attr, make_attr(15, 0, true));
    // An empty string stands for a row that is blank all the way across.
    for (int row : {1, 2, 6, 10, 15, 32, 34, 40, 48, 50})
        EXPECT_EQ(screen_row(s, row), "") << row;
    EXPECT_EQ(s.cursor_x, 33);
    EXPECT_EQ(s.cursor_y, 5);
}

TEST(InfoScreen, PromptOnTheLastRowOfAShorterTallMode) {
    BrowserRun r(help_list({45, 80}));
    r.backend.extended(50);
    const Screen& s = r.run();
    // A terminal of 45 rows gets the 43-row mode. The text keeps its rows, but the prompt, in row
    // 49 of the taller mode, would fall outside and is drawn in the last row instead.
    ASSERT_EQ(s.rows, 43);
    EXPECT_EQ(screen_row(s, 43), "  PAINA <ENTER> JATKAAKSESI");
    EXPECT_EQ(screen_row(s, 39),
              "  NEMESIS: FORBIDDEN LANDS + MONIA PIKALÄPPÄREITÄ (ESIM. ZORROON).");
}

TEST(InfoScreen, OnlyEnterClosesItAndTheListComesBack) {
    const Screen expected = list_on_game_18();
    BrowserRun r(help_list({50, 80}));
    r.backend.extended(81).extended(80).extended(80).extended(50);
    // Escape, two letters, Up, End and a wait of five seconds must all leave the screen standing.
    // The second run then adds the Enter that closes it.
    r.backend.key(27).keys("aq").extended(72).extended(79).pause(5000);
    r.run();
    EXPECT_EQ(Console.screen.rows, 50);
    EXPECT_EQ(screen_row(Console.screen, 49), "  PAINA <ENTER> JATKAAKSESI");

    BrowserRun closed(help_list({50, 80}));
    closed.backend.extended(81).extended(80).extended(80).extended(50);
    closed.backend.key(27).keys("aq").extended(72).key(13);
    const Screen& s = closed.run();
    ASSERT_EQ(s.rows, 25);
    // The Up typed on the information screen must be dropped, not kept for the list: had it
    // arrived there, the index would be 16.
    EXPECT_EQ(List.selected_index, 17);
    // The clock column differs by the time passed; everything else looks as before.
    Screen want = expected;
    // The eight clock cells are copied from the screen under test, so they compare equal whatever
    // the time.
    for (int x = 72; x <= 79; ++x)
        cell_at(want, x, 1) = cell_at(s, x, 1);
    expect_looks_same(s, want);
}

TEST(InfoScreen, F2OpensItAsAltMDoes) {
    BrowserRun alt_m(help_list({50, 80}));
    alt_m.backend.extended(80).extended(50);
    // A copy, because the run with F2 draws over the same screen that a reference would still
    // point to.
    Screen by_alt_m = alt_m.run();
    BrowserRun f2(help_list({50, 80}));
    f2.backend.extended(80).extended(60);
    const Screen& s = f2.run();
    EXPECT_EQ(screen_row(s, 49), "  PAINA <ENTER> JATKAAKSESI");
    EXPECT_TRUE(s == by_alt_m) << dump_screen(s);
}

TEST(InfoScreen, TallModeFollowsResizesAndKeepsItsRows) {
    struct Step {
        int rows;
        int screen_rows;
    };
    BrowserRun r(help_list({50, 80}));
    r.backend.extended(50);
    // Pairs of terminal and screen rows: 50 or more give 50, from 43 to 49 give 43, and at 30 the
    // screen keeps its 43 rows. The last step, 49, is why the run with all the resizes ends at 43.
    const Step steps[] = {{45, 43}, {43, 43}, {30, 43}, {50, 50}, {70, 50}, {49, 43}};
    // A key that the screen ignores, but where the window is too low for it (30 rows), a pause:
    // any key ends the notice shown there.
    auto key_or_pause = [](TestBackend& b, int rows) {
        if (rows >= 43) {
            b.key('x');
        } else {
            b.pause(10);
        }
    };
    // First all the sizes follow one another in a single run, then each usable one is tried alone
    // from 50 rows, so a fault in one step cannot be hidden by the next.
    for (const Step& step : steps)
        key_or_pause(r.backend.resize(step.rows, 80), step.rows);
    r.run();
    EXPECT_EQ(Console.screen.rows, 43);
    for (const Step& step : steps) {
        if (step.rows < 43) continue;  // a key ends the notice there (see the next test)
        SCOPED_TRACE(step.rows);
        BrowserRun one(help_list({50, 80}));
        key_or_pause(one.backend.extended(50).resize(step.rows, 80), step.rows);
        const Screen& s = one.run();
        EXPECT_EQ(s.rows, step.screen_rows);
        EXPECT_EQ(screen_row(s, 4), "                                PELIKONSTI V3.5");
        // The prompt of row 49, unseen in 43 rows, is there again in 50.
        EXPECT_EQ(screen_row(s, 49), "  PAINA <ENTER> JATKAAKSESI");
    }
}

TEST(SmallWindow, KeysTypedWhileItIsTooSmallAreNotTaken) {
    BrowserRun r(help_list({24, 80}));
    // With 24 rows the list does not fit. The Down, Alt-M, Enter and G typed there must vanish, so
    // that the last Down moves from index 0 to 1 and no other screen is open.
    r.backend.extended(80).extended(50).key(13).keys("G").resize(25, 80).pause(10).extended(80);
    const Screen& s = r.run();
    EXPECT_EQ(r.exit_code, script_ended_exit_code);
    EXPECT_EQ(s.rows, 25);
    EXPECT_EQ(List.selected_index, 1) << "only the Down typed after the resize";

    BrowserRun broken(help_list({24, 80}));
    broken.backend.extended(80).key(3);
    broken.run();
    EXPECT_EQ(broken.exit_code, 255) << "Ctrl-C ends it also while the window is too small";
}

TEST(InfoScreen, StandsStillWithoutClock) {
    BrowserRun shown(help_list({50, 80}));
    shown.backend.extended(50);
    shown.run();
    BrowserRun waited(help_list({50, 80}));
    waited.backend.extended(50).pause(10000);
    waited.run();
    EXPECT_EQ(screen_text(Console.screen, 72, 1, 8), std::string(8, ' '));
    // Equal counts mean that ten seconds of waiting brought no further output, as a running clock
    // would have done.
    EXPECT_EQ(waited.backend.presents, shown.backend.presents);  // nothing drawn while it waits
}

// In a window too low for the information screen, any key ends the notice that stands for it, and
// the list comes back on the same game; the key does nothing else.
TEST(SmallWindow, AnyKeyEndsTheNoticeOfTheInformationScreen) {
    const Screen expected = list_on_game_18();
    // Each of these means something elsewhere: x is a letter to jump to, Enter opens a tip and
    // Escape leaves the list. Passed on after ending the notice, they would act on the list.
    const uint8_t keys[] = {'x', 13, 27};
    for (uint8_t key : keys) {
        SCOPED_TRACE(int{key});
        BrowserRun r(help_list({30, 80}));
        r.backend.extended(81).extended(80).extended(80).extended(50).key(key);
        const Screen& s = r.run();
        // The notice stood for the information screen, so ending it must also leave the tall mode
        // and return to the 25 rows of the list.
        ASSERT_EQ(s.rows, 25);
        EXPECT_EQ(List.selected_index, 17);
        Screen want = expected;
        for (int x = 72; x <= 79; ++x)
            cell_at(want, x, 1) = cell_at(s, x, 1);
        expect_looks_same(s, want);
    }
    // The two codes of an extended key must go together here as well; the index would be 18 if the
    // Down also reached the list.
    BrowserRun scan(help_list({30, 80}));
    scan.backend.extended(81).extended(80).extended(80).extended(50).extended(80);
    scan.run();
    EXPECT_EQ(List.selected_index, 17) << "the Down that ended the notice moves nothing";
}

}  // namespace
