// The viewer and the information screen of the real pelikonsti in a pseudo-terminal: opening,
// scrolling and leaving a tip in both selector modes, the viewer's key help, and the tall mode
// in terminals of 50, 43 and 30 rows, resized while it is shown.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/pty_session.h"
#include "support/test_catalogue.h"

namespace {

bool begins_with(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// A catalogue of three games; the second one's tip file has `lines` numbered lines.
struct Catalogue {
    TempCatalogue dir;
    explicit Catalogue(int lines = 2000, char mode = '+') {
        dir.write_lists({"ALPHA", "BETA", "GAMMA"}, {"A\\ALPHA", "B\\BETA", "G\\GAMMA"});
        std::string tip = "Versio: 1.0\r\n";
        for (int i = 2; i <= lines; ++i)
            tip += "rivi " + std::to_string(i) + "\r\n";
        dir.write("B/BETA", tip);
        dir.write_default_cfg();
        std::string cfg = dir.read("CFG");
        cfg[0] = mode;
        dir.write("CFG", cfg);
    }
    testing::AssertionResult start(PtySession& pty, int rows = 25, int cols = 80) {
        PtyOptions o;
        o.argv = {PK_PELIKONSTI_BIN};
        o.cwd = dir.path;
        o.rows = rows;
        o.cols = cols;
        auto started = pty.start(o);
        if (!started) return started;
        return pty.wait_for_text(" 1/3 ");
    }
};

TEST(ViewerEndToEnd, OpenScrollHelpAndBackInBothSelectorModes) {
    for (char mode : {'+', '-'}) {
        SCOPED_TRACE(mode);
        Catalogue c(2000, mode);
        PtySession pty;
        ASSERT_TRUE(c.start(pty));
        pty.send("\x1b[B\r");
        ASSERT_TRUE(pty.wait_for_text("1/2000"));
        EXPECT_TRUE(begins_with(pty.screen().row_text(2), " Versio: 1.0"));
        EXPECT_EQ(pty.screen().cell(3, 2).fg, 15);  // an information line in its colour
        pty.send("\x1b[B\x1b[B");
        ASSERT_TRUE(pty.wait_for_text("3/2000"));
        EXPECT_TRUE(begins_with(pty.screen().row_text(2), " rivi 3"));
        pty.send("\x1b[6~");
        ASSERT_TRUE(pty.wait_for_text("27/2000"));
        pty.send("\x1bOP");
        ASSERT_TRUE(pty.wait_for_text("NÄPPÄIMET"));
        pty.send("\x1b[B");
        pty.send("\r");
        ASSERT_TRUE(pty.wait_for_text("27/2000"));
        EXPECT_TRUE(begins_with(pty.screen().row_text(2), " rivi 27"));
        pty.send("\r");
        ASSERT_TRUE(pty.wait_for_text("PELIKONSTI V3.5"));
        ASSERT_TRUE(pty.wait_for_settle());
        EXPECT_TRUE(pty.screen_contains(mode == '+' ? " 2/3 " : " 1/3 ")) << pty.screen().dump();
        EXPECT_TRUE(begins_with(pty.screen().row_text(7),
                                mode == '+' ? "            ║  BETA" : "            ║  ALPHA"));
        pty.send("\x1b");
        ASSERT_TRUE(pty.wait_for_text("KYLLÄ"));
        pty.send("\r");
        EXPECT_EQ(pty.wait_for_exit(), 0);
        EXPECT_EQ(pty.termios_snapshot(), pty.termios_at_start);
    }
}

TEST(ViewerEndToEnd, LongTipScrolledToItsEndShowsItsRealLastLine) {
    Catalogue c(2000);
    PtySession pty;
    ASSERT_TRUE(c.start(pty));
    pty.send("\x1b[B\r");
    ASSERT_TRUE(pty.wait_for_text("1/2000"));
    pty.send("\x1b[F");
    ASSERT_TRUE(pty.wait_for_text("1977/2000"));
    EXPECT_TRUE(begins_with(pty.screen().row_text(25), " rivi 2000")) << pty.screen().dump();
    EXPECT_TRUE(begins_with(pty.screen().row_text(2), " rivi 1977"));
}

TEST(ViewerEndToEnd, MissingTipFileIsARuntimeError) {
    Catalogue c(10);
    std::remove((c.dir.path + "/B/BETA").c_str());
    PtySession pty;
    ASSERT_TRUE(c.start(pty));
    pty.send("\x1b[B\r");
    EXPECT_EQ(pty.wait_for_exit(), 2);
    // The second line names the file as the user finds it in the catalogue, and why.
    EXPECT_EQ(pty.all_stderr,
              "Runtime error 2 at view_tip.\nB/BETA: " + std::string(std::strerror(ENOENT)) +
                  " (luettelo " + c.dir.path + ")\n");
    EXPECT_EQ(pty.termios_snapshot(), pty.termios_at_start);
    EXPECT_FALSE(pty.screen().on_alternate_screen());
}

struct TallCase {
    int rows;
    int prompt_row;
};

TEST(InfoScreenEndToEnd, TallModeInTerminalsOfEachSize) {
    for (TallCase t : {TallCase{50, 49}, TallCase{43, 43}}) {
        SCOPED_TRACE(t.rows);
        Catalogue c(10);
        PtySession pty;
        ASSERT_TRUE(c.start(pty, t.rows, 80));
        pty.send("\x1bm");
        ASSERT_TRUE(pty.wait_for_text("PAINA <ENTER> JATKAAKSESI"));
        const VtScreen& s = pty.screen();
        EXPECT_TRUE(begins_with(s.row_text(t.prompt_row), "  PAINA <ENTER> JATKAAKSESI"));
        EXPECT_TRUE(s.cell(3, t.prompt_row).blink);
        EXPECT_EQ(s.cell(3, t.prompt_row).fg, 15);
        EXPECT_TRUE(begins_with(s.row_text(3), "                              █▀▀▀"));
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
    Catalogue c(10);
    PtySession pty;
    ASSERT_TRUE(c.start(pty, 50, 80));
    pty.send("\x1b[B\x1bm");
    ASSERT_TRUE(pty.wait_for_text("PAINA <ENTER> JATKAAKSESI"));
    EXPECT_TRUE(begins_with(pty.screen().row_text(49), "  PAINA <ENTER> JATKAAKSESI"));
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
    Catalogue c(10);
    PtySession pty;
    ASSERT_TRUE(c.start(pty, 30, 80));
    pty.send("\x1bm");
    ASSERT_TRUE(pty.wait_for_text("Tarvitaan vähintään 80×43,"));
    pty.resize(43, 80);
    ASSERT_TRUE(pty.wait_for_text("PAINA <ENTER> JATKAAKSESI"));
    EXPECT_TRUE(begins_with(pty.screen().row_text(43), "  PAINA <ENTER> JATKAAKSESI"));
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
        Catalogue c(10);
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
        pty.send(key);
        ASSERT_TRUE(pty.wait_for_settle(300));
        pty.resize(25, 80);
        ASSERT_TRUE(pty.wait_for_text(" 2/3 "));
        pty.send("\x1b[B");
        ASSERT_TRUE(pty.wait_for_text(" 3/3 ")) << "a key typed at the list's notice was dropped";
    }
}

}  // namespace
