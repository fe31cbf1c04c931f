// The viewer and the information screen of the real pelikonsti in a pseudo-terminal: opening,
// scrolling and leaving a tip in both selector modes, the viewer's key help, and the tall mode
// in terminals of 50, 43 and 30 rows, resized while it is shown.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/browser_catalogue.h"

namespace {

// Writes the second game's tip: an information line and numbered lines, `lines` in all; and
// the selector mode `mode`.
void write_second_tip(const BrowserCatalogue& c, int lines, char mode = '+') {
    std::string tip = "Versio: 1.0\r\n";
    for (int i = 2; i <= lines; ++i)
        tip += "rivi " + std::to_string(i) + "\r\n";
    c.dir.write("G/G0002", tip);
    std::string cfg = c.dir.read("CFG");
    cfg[0] = mode;
    c.dir.write("CFG", cfg);
}

TEST(ViewerEndToEnd, OpenScrollHelpAndBackInBothSelectorModes) {
    for (char mode : {'+', '-'}) {
        SCOPED_TRACE(mode);
        BrowserCatalogue c(3);
        write_second_tip(c, 2000, mode);
        PtySession pty;
        ASSERT_TRUE(c.start(pty));
        pty.send("\x1b[B\r");
        ASSERT_TRUE(pty.wait_for_text("1/2000"));
        EXPECT_TRUE(pty.screen().row_text(2).starts_with(" Versio: 1.0"));
        EXPECT_EQ(pty.screen().cell(3, 2).fg, 15);  // an information line in its colour
        pty.send("\x1b[B\x1b[B");
        ASSERT_TRUE(pty.wait_for_text("3/2000"));
        EXPECT_TRUE(pty.screen().row_text(2).starts_with(" rivi 3"));
        pty.send("\x1b[6~");
        ASSERT_TRUE(pty.wait_for_text("27/2000"));
        pty.send("\x1bOP");
        ASSERT_TRUE(pty.wait_for_text("NÄPPÄIMET"));
        pty.send("\x1b[B");
        pty.send("\r");
        ASSERT_TRUE(pty.wait_for_text("27/2000"));
        EXPECT_TRUE(pty.screen().row_text(2).starts_with(" rivi 27"));
        pty.send("\r");
        ASSERT_TRUE(pty.wait_for_text("PELIKONSTI V3.5"));
        ASSERT_TRUE(pty.wait_for_settle());
        EXPECT_TRUE(pty.screen_contains(mode == '+' ? " 2/3 " : " 1/3 ")) << pty.screen().dump();
        EXPECT_TRUE(pty.screen().row_text(7).starts_with(mode == '+' ? "            ║  GAME 0002"
                                                                     : "            ║  GAME 0001"));
        pty.send("\x1b");
        ASSERT_TRUE(pty.wait_for_text("KYLLÄ"));
        pty.send("\r");
        EXPECT_EQ(pty.wait_for_exit(), 0);
        EXPECT_EQ(pty.termios_snapshot(), pty.termios_at_start);
    }
}

TEST(ViewerEndToEnd, LongTipScrolledToItsEndShowsItsRealLastLine) {
    BrowserCatalogue c(3);
    write_second_tip(c, 2000);
    PtySession pty;
    ASSERT_TRUE(c.start(pty));
    pty.send("\x1b[B\r");
    ASSERT_TRUE(pty.wait_for_text("1/2000"));
    pty.send("\x1b[F");
    ASSERT_TRUE(pty.wait_for_text("1977/2000"));
    EXPECT_TRUE(pty.screen().row_text(25).starts_with(" rivi 2000")) << pty.screen().dump();
    EXPECT_TRUE(pty.screen().row_text(2).starts_with(" rivi 1977"));
}

TEST(ViewerEndToEnd, MissingTipFileIsARuntimeError) {
    BrowserCatalogue c(3);
    std::remove((c.dir.path + "/G/G0002").c_str());
    PtySession pty;
    ASSERT_TRUE(c.start(pty));
    pty.send("\x1b[B\r");
    EXPECT_EQ(pty.wait_for_exit(), 2);
    // The second line names the file as the user finds it in the catalogue, and why.
    EXPECT_EQ(pty.all_stderr,
              "Runtime error 2 at view_tip.\nG/G0002: " + std::string(std::strerror(ENOENT)) +
                  " (luettelo " + c.dir.path + ")\n");
    EXPECT_EQ(pty.termios_snapshot(), pty.termios_at_start);
    EXPECT_FALSE(pty.screen().on_alternate_screen());
}

struct TallCase {
    int rows;
    // Row of the prompt when the screen is opened at this size: 49 of 50, but the very last row of
    // 43.
    int prompt_row;
};

TEST(InfoScreenEndToEnd, TallModeInTerminalsOfEachSize) {
    for (TallCase t : {TallCase{50, 49}, TallCase{43, 43}}) {
        SCOPED_TRACE(t.rows);
        BrowserCatalogue c(3);
        PtySession pty;
        ASSERT_TRUE(c.start(pty, t.rows, 80));
        pty.send("\x1bm");
        ASSERT_TRUE(pty.wait_for_text("PAINA <ENTER> JATKAAKSESI"));
        const VtScreen& s = pty.screen();
        EXPECT_TRUE(s.row_text(t.prompt_row).starts_with("  PAINA <ENTER> JATKAAKSESI"));
        EXPECT_TRUE(s.cell(3, t.prompt_row).blink);
        EXPECT_EQ(s.cell(3, t.prompt_row).fg, 15);
        EXPECT_TRUE(s.row_text(3).starts_with("                              █▀▀▀"));
        EXPECT_EQ(s.cell(31, 3).fg, 12);  // light blue
        EXPECT_EQ(s.cell(31, 3).bg, 0);
        EXPECT_EQ(s.cell(3, 11).fg, 6);  // cyan
        EXPECT_FALSE(s.cursor_visible());
        pty.send("\x1b[B");
        pty.send("\r");
        ASSERT_TRUE(pty.wait_for_text(" 1/3 "));
        ASSERT_TRUE(pty.wait_for_settle());
        EXPECT_FALSE(pty.screen_contains("JATKAAKSESI"));
        EXPECT_EQ(pty.screen().row_text(26), "");
    }
}

TEST(InfoScreenEndToEnd, TallModeFollowsTheWindowAt43To50RowsAndNeeds43) {
    BrowserCatalogue c(3);
    PtySession pty;
    ASSERT_TRUE(c.start(pty, 50, 80));
    pty.send("\x1b[B\x1bm");
    ASSERT_TRUE(pty.wait_for_text("PAINA <ENTER> JATKAAKSESI"));
    EXPECT_TRUE(pty.screen().row_text(49).starts_with("  PAINA <ENTER> JATKAAKSESI"));
    // Each size: the tall mode it gives (0: the notice), with a text to wait for.
    struct Step {
        int rows;
        int screen_rows;
        const char* shows;
    };
    const Step steps[] = {{44, 43, "PELIKONSTI V3.5"}, {43, 43, "PELIKONSTI V3.5"},
                          {42, 0, "nyt 80×42."},       {30, 0, "nyt 80×30."},
                          {50, 50, "JATKAAKSESI"},     {60, 50, "JATKAAKSESI"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.rows) + " rows");
        pty.resize(step.rows, 80);
        ASSERT_TRUE(pty.wait_for_text(step.shows));
        ASSERT_TRUE(pty.wait_for_settle());
        if (step.screen_rows == 0) {
            EXPECT_EQ(pty.screen().row_text(2), "Tarvitaan vähintään 80×43,");
            EXPECT_FALSE(pty.screen_contains("PELIKONSTI"));
        } else {
            EXPECT_EQ(pty.screen().row_text(4), std::string(32, ' ') + "PELIKONSTI V3.5");
            // The prompt drawn on row 49 is kept unseen in 43 rows and shows again in 50.
            int prompt_row = step.screen_rows == 50 ? 49 : 43;
            EXPECT_EQ(pty.screen().row_text(prompt_row).empty(), step.screen_rows == 43);
            EXPECT_EQ(pty.screen().row_text(step.rows), "");
        }
    }
    pty.send("\r");
    ASSERT_TRUE(pty.wait_for_text(" 2/3 "));
}

TEST(InfoScreenEndToEnd, OpenedInAWindowTooLowShowsTheNoticeTill43Rows) {
    BrowserCatalogue c(3);
    PtySession pty;
    ASSERT_TRUE(c.start(pty, 30, 80));
    pty.send("\x1bm");
    ASSERT_TRUE(pty.wait_for_text("Tarvitaan vähintään 80×43,"));
    pty.resize(43, 80);
    ASSERT_TRUE(pty.wait_for_text("PAINA <ENTER> JATKAAKSESI"));
    EXPECT_TRUE(pty.screen().row_text(43).starts_with("  PAINA <ENTER> JATKAAKSESI"));
    pty.resize(25, 80);
    ASSERT_TRUE(pty.wait_for_text("nyt 80×25."));
    pty.resize(50, 80);
    ASSERT_TRUE(pty.wait_for_text("PELIKONSTI V3.5"));
    pty.send("\r");
    ASSERT_TRUE(pty.wait_for_text(" 1/3 "));
}

// The information screen asked for in a window that cannot show it: its notice says that any key
// goes back, and any key does, to the list on the same game, the key taken by the notice alone.
// The list's own notice in a window too small for the list still takes no key.
TEST(InfoScreenEndToEnd, AnyKeyEndsTheNoticeThatStandsForIt) {
    const char* const keys[] = {"x", "\r", "\x1b[B", "\x1bOP"};
    for (const char* key : keys) {
        SCOPED_TRACE(testing::PrintToString(std::string(key)));
        BrowserCatalogue c(3);
        write_second_tip(c, 10);
        PtySession pty;
        ASSERT_TRUE(c.start(pty));
        pty.send("\x1b[B");
        ASSERT_TRUE(pty.wait_for_text(" 2/3 "));
        pty.send("\x1bm");
        ASSERT_TRUE(pty.wait_for_text("Tarvitaan vähintään 80×43,"));
        EXPECT_EQ(pty.screen().row_text(3), "nyt 80×25.");
        EXPECT_EQ(pty.screen().row_text(4),
                  "Suurenna ikkunaa tai paina jotain näppäintä palataksesi.");
        pty.send(key);
        ASSERT_TRUE(pty.wait_for_text(" 2/3 "));
        ASSERT_TRUE(pty.wait_for_settle());
        EXPECT_FALSE(pty.screen_contains("Ikkuna"));
        EXPECT_TRUE(pty.screen_contains(" 2/3 ")) << "the key did nothing in the list";
        EXPECT_FALSE(pty.screen_contains("Näyttää vinkin")) << "nor opened the key help";
        EXPECT_FALSE(pty.screen_contains("Versio: 1.0")) << "nor the viewer";
        pty.resize(24, 80);
        ASSERT_TRUE(pty.wait_for_text("nyt 80×24."));
        EXPECT_FALSE(pty.screen_contains("Suurenna"));
        ASSERT_TRUE(pty.send_and_wait_read(key));
        ASSERT_TRUE(pty.wait_for_settle(300));
        pty.resize(25, 80);
        ASSERT_TRUE(pty.wait_for_text(" 2/3 "));
        pty.send("\x1b[B");
        ASSERT_TRUE(pty.wait_for_text(" 3/3 ")) << "a key typed at the list's notice was dropped";
    }
}

}  // namespace
