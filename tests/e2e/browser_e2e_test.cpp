// The real pelikonsti in a pseudo-terminal, read through libvterm: the start screen as the
// terminal shows it, keys in both cursor-key modes, the search typed in UTF-8, the ways the
// program ends, and the terminal given back as it was after each of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/browser_catalogue.h"

namespace {

// Rows and columns count from 1, and cells are given as column, then row. Twelve blanks put the
// frame's corner in column 13, and two more after the frame put the first letter of a game's name
// in column 16. So cell (16, 7) lies on the selected game and (16, 8) on the next one, and only
// their colours tell them apart: 15 on 1 for the bar, 0 on 3 for a name outside it.
TEST(BrowserEndToEnd, StartScreenAsTheTerminalShowsIt) {
    BrowserCatalogue cat;
    PtySession pty;
    ASSERT_TRUE(cat.start(pty));
    // The checks below read single cells, so they must wait until the whole screen is drawn.
    ASSERT_TRUE(pty.wait_for_settle());
    const VtScreen& s = pty.screen();
    EXPECT_TRUE(s.on_alternate_screen());
    EXPECT_TRUE(s.row_text(6).starts_with("            ╔══")) << s.row_text(6);
    EXPECT_EQ(s.row_text(25),
              "[+]           ♦                  PELIKONSTI V3.5                  ♦            █");
    EXPECT_TRUE(s.row_text(7).starts_with("            ║  GAME 0001")) << s.row_text(7);
    VtCell frame = s.cell(13, 6);
    EXPECT_EQ(frame.ch, U'╔');
    EXPECT_EQ(frame.fg, ansi_of_pc(15));
    EXPECT_EQ(frame.bg, ansi_of_pc(3));
    VtCell bar = s.cell(16, 7);
    EXPECT_EQ(bar.fg, ansi_of_pc(15));
    EXPECT_EQ(bar.bg, ansi_of_pc(1));
    VtCell background = s.cell(5, 12);
    EXPECT_EQ(background.bg, ansi_of_pc(1));
    VtCell shadow = s.cell(70, 10);
    EXPECT_EQ(shadow.ch, U'█');
    EXPECT_EQ(shadow.fg, ansi_of_pc(0));
    VtCell name = s.cell(16, 8);
    EXPECT_EQ(name.ch, U'G');
    EXPECT_EQ(name.fg, ansi_of_pc(0));
    EXPECT_EQ(name.bg, ansi_of_pc(3));
    EXPECT_FALSE(name.bold);
    EXPECT_FALSE(s.cursor_visible());
}

// ESC [ B is Down in the normal cursor-key mode and ESC O B in the application mode. Each wait
// proves one step before the next key goes out: 1 to 2, 3, back to 2, then End to 20. The blank
// before the number matters: without it "2/20" would also match in "12/20".
TEST(BrowserEndToEnd, ArrowKeysInBothCursorKeyModes) {
    BrowserCatalogue cat;
    PtySession pty;
    ASSERT_TRUE(cat.start(pty));
    pty.send("\x1b[B");
    ASSERT_TRUE(pty.wait_for_text(" 2/20 "));
    pty.send("\x1bOB");
    ASSERT_TRUE(pty.wait_for_text(" 3/20 "));
    pty.send("\x1bOA");
    ASSERT_TRUE(pty.wait_for_text(" 2/20 "));
    pty.send("\x1b[F");
    ASSERT_TRUE(pty.wait_for_text(" 20/20 "));
    // The jump puts the last game in row 7, where the first one stood at the start, and not at the
    // foot of the list.
    EXPECT_TRUE(pty.screen().row_text(7).starts_with("            ║  GAME 0020"))
        << pty.screen().row_text(7);
}

TEST(BrowserEndToEnd, EscapeThenEnterEndsWithTheClosingScreen) {
    BrowserCatalogue cat;
    PtySession pty;
    ASSERT_TRUE(cat.start(pty));
    pty.send("\x1b");
    // This wait also keeps the two keys apart: ESC and CR arriving together could be read as Enter
    // with Alt.
    ASSERT_TRUE(pty.wait_for_text("KYLLÄ"));
    pty.send("\r");
    EXPECT_EQ(pty.wait_for_exit(), 0);
    // Takes in what the program wrote just before it ended and may still be in the
    // pseudo-terminal.
    pty.pump(50);
    const VtScreen& s = pty.screen();
    EXPECT_TRUE(s.row_text(3).starts_with("║   ENNEN KUIN KÄYTÄ")) << s.row_text(3);
    EXPECT_EQ(s.row_text(11), "Kiitos, kun käytit Divivedador!");
    EXPECT_EQ(s.cell(1, 11).fg, ansi_of_pc(14));
    EXPECT_EQ(s.cell(2, 2).bg, ansi_of_pc(1));
    // The cursor is left on the row below the thanks in row 11, so that what the shell writes next
    // does not overwrite them.
    EXPECT_EQ(s.cursor_y(), 12);
    EXPECT_TRUE(terminal_given_back(pty));
    EXPECT_EQ(pty.all_stderr, "");
}

TEST(BrowserEndToEnd, MissingCfgIsRuntimeError103) {
    BrowserCatalogue cat;
    PtySession pty;
    std::remove((cat.dir.path + "/CFG").c_str());
    ASSERT_TRUE(pty.start(cat.browser()));
    EXPECT_EQ(pty.wait_for_exit(), 103);
    EXPECT_EQ(pty.all_stderr.rfind("Runtime error 103 at ", 0), 0u) << pty.all_stderr;
    // The second line gives the cause: the file that was missing, not the 103 that followed.
    std::string second = pty.all_stderr.substr(pty.all_stderr.find('\n') + 1);
    // The comparison is exact to the last newline, so nothing may follow the second line. If there
    // were no newline at all, find would give npos, npos + 1 would wrap to 0, and the whole text
    // would be compared and fail.
    EXPECT_EQ(second,
              "CFG: " + std::string(std::strerror(ENOENT)) + " (luettelo " + cat.dir.path + ")\n");
    EXPECT_TRUE(terminal_given_back(pty));
}

TEST(BrowserEndToEnd, CtrlCEndsWith255) {
    BrowserCatalogue cat;
    PtySession pty;
    std::string cfg = cat.dir.read("CFG");
    // CFG must start in the other mode: if it held "+" already, "[+]" would be on the screen from
    // the start and the wait below would prove nothing about the key.
    cfg[0] = '-';
    cat.dir.write("CFG", cfg);
    ASSERT_TRUE(cat.start(pty));
    // The mode changed before Ctrl-C is not saved: CFG stays as it was, byte for byte.
    pty.send("+");
    ASSERT_TRUE(pty.wait_for_text("[+]"));
    pty.send("\x03");
    EXPECT_EQ(pty.wait_for_exit(), 255);
    pty.pump(50);
    EXPECT_TRUE(pty.screen_contains("^C"));
    EXPECT_TRUE(terminal_given_back(pty));
    EXPECT_EQ(cat.dir.read("CFG"), cfg);
}

TEST(BrowserEndToEnd, SignalsGiveTheTerminalBack) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(sig);
        BrowserCatalogue cat;
        PtySession pty;
        ASSERT_TRUE(cat.start(pty));
        // The signal must find the program with its screen up, or there would be nothing to give
        // back.
        ASSERT_TRUE(pty.wait_for_settle());
        pty.signal(sig);
        int code = pty.wait_for_exit();
        // SIGINT ends like a typed Ctrl-C, with 255. The others give 128 plus their number: 129
        // for SIGHUP, 131 for SIGQUIT, 143 for SIGTERM.
        EXPECT_EQ(code, sig == SIGINT ? 255 : 128 + sig);
        pty.pump(50);
        EXPECT_TRUE(terminal_given_back(pty));
    }
}

// A printer that is a FIFO whose reader went away after the start: the job's write fails, and
// the browser reports it and gives the terminal back instead of dying of SIGPIPE.
TEST(BrowserEndToEnd, PrinterWhoseReaderHasGoneIsARuntimeError) {
    BrowserCatalogue cat;
    PtySession pty;
    std::string fifo = cat.dir.path + "/printer";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // O_NONBLOCK lets the read end open at once, with no writer there yet. O_CLOEXEC keeps the
    // browser from inheriting it: a copy there would still count as a reader after the close
    // below, and the write would not fail.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    PtyOptions o = cat.browser();
    o.env = {"PELIKONSTI_PRINTER=" + fifo};
    ASSERT_TRUE(pty.start(o));
    ASSERT_TRUE(pty.wait_for_text("PELIKONSTI V3.5"));
    // The EPIPE expected below can only come from a descriptor opened while the reader was there,
    // since opening a FIFO just for writing without one blocks or fails with ENXIO. The reader
    // therefore goes only after the start screen is up.
    close(reader);
    pty.send("\r");
    ASSERT_TRUE(pty.wait_for_text("=ALAS"));
    pty.send("T");
    ASSERT_TRUE(pty.wait_for_text("P = PERUUTA", 30000));
    pty.send("T");
    EXPECT_EQ(pty.wait_for_exit(), 101);
    EXPECT_EQ(pty.all_stderr, "Runtime error 101 at print_whole_tip.\n" + fifo + ": " +
                                  std::strerror(EPIPE) +
                                  ". Tulostimen voi valita: PELIKONSTI_PRINTER (laite, "
                                  "tiedosto tai |komento) tai lpoptions -d TULOSTIN.\n");
    EXPECT_TRUE(terminal_given_back(pty));
}

TEST(BrowserEndToEnd, SmallTerminalShowsOnlyANoticeAndTakesNoKeysTillResized) {
    struct Case {
        int rows, cols;
        const char* size_now;  // the notice's last line, as it fits the window
        TerminalSize resized;  // the size that then holds the list
    };
    // Rows come first here, but the notice says columns×rows. The windows are one row short, short
    // both ways, and so narrow that only the 8 letters of "Tarvitaa" fit. The new sizes are the
    // exact minimum of 25 by 80, a much larger one, and one row and one column more than needed.
    const Case cases[] = {{24, 80, "nyt 80×24.", {25, 80}},
                          {20, 60, "nyt 60×20.", {30, 100}},
                          {2, 8, "Tarvitaa", {26, 81}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
        BrowserCatalogue cat;
        PtySession pty;
        ASSERT_TRUE(pty.start(cat.browser(c.rows, c.cols)));
        ASSERT_TRUE(pty.wait_for_text(c.size_now));
        EXPECT_FALSE(pty.screen_contains("PELIKONSTI")) << pty.screen().dump();
        EXPECT_FALSE(pty.screen().cursor_visible());
        // Down, Alt-L with Enter, Enter and a jump: none is acted on while the notice shows.
        ASSERT_TRUE(pty.send_and_wait_read("\x1b[B\x1bl\r\rG"));
        // Gives a key that was wrongly acted on the time to show its effect before the checks.
        ASSERT_TRUE(pty.wait_for_settle(300));
        ASSERT_TRUE(pty.running());
        pty.resize(c.resized.rows, c.resized.cols);
        ASSERT_TRUE(pty.wait_for_text("[+]"));
        ASSERT_TRUE(pty.wait_for_settle());
        EXPECT_FALSE(pty.screen_contains("Ikkuna"));
        // Keys kept back and acted on after the resize would show here: Down or the jump would
        // have moved the counter, and Enter would have opened a tip.
        EXPECT_TRUE(pty.screen_contains(" 1/20 ")) << pty.screen().dump();
        EXPECT_TRUE(pty.screen().row_text(7).starts_with("            ║  GAME 0001"))
            << "the first game selected: " << pty.screen().row_text(7);
        EXPECT_TRUE(pty.screen().row_text(25).starts_with("[+]"));
        // The picture stays 80 columns wide: the last column, 100 or 81, keeps no background
        // colour of its own. At exactly 80 there is no such column to look at.
        if (c.resized.cols > 80) {
            EXPECT_EQ(pty.screen().cell(c.resized.cols, 10).bg, -1);
        }
        pty.send("\x1b[B");
        ASSERT_TRUE(pty.wait_for_text(" 2/20 "));
        pty.resize(c.rows, c.cols);
        ASSERT_TRUE(pty.wait_for_text(c.size_now));
        pty.send("\x03");  // Ctrl-C still ends it
        EXPECT_EQ(pty.wait_for_exit(), 255);
        EXPECT_TRUE(terminal_given_back(pty));
    }
}

TEST(BrowserEndToEnd, OneDownCostsLittleOnTheWire) {
    BrowserCatalogue cat(786);
    PtySession pty;
    ASSERT_TRUE(cat.start(pty));
    ASSERT_TRUE(pty.wait_for_settle());
    // Counted after the start screen has settled, so that none of its bytes fall into the
    // difference.
    size_t before = pty.all_output.size();
    pty.send("\x1b[B");
    ASSERT_TRUE(pty.wait_for_text(" 2/786 "));
    ASSERT_TRUE(pty.wait_for_settle());
    // Sending every cell of 25 rows by 80 columns would take at least 2000 bytes, so the limit
    // holds only if the browser sends little more than what changed.
    EXPECT_LE(pty.all_output.size() - before, 250u);
}

TEST(BrowserEndToEnd, SearchInTheViewerAndTheList) {
    BrowserCatalogue cat;
    PtySession pty;
    std::string tip;
    for (int i = 1; i <= 60; ++i)
        tip += i == 40 ? "Ämpäri on kaivossa\r\n" : "RIVI " + std::to_string(i) + "\r\n";
    cat.dir.write("G/G0001", tip);  // UTF-8, as today's editors write it
    ASSERT_TRUE(cat.start(pty));
    pty.send("\r");
    ASSERT_TRUE(pty.wait_for_text("1/60"));
    // Typed in UTF-8 and in small letters; the file has the capital.
    pty.send("/ämpäri");
    ASSERT_TRUE(pty.wait_for_text("HAKU: ämpäri"));
    EXPECT_EQ(pty.screen().cell(3, 1).bg, ansi_of_pc(1));
    pty.send("\r");
    ASSERT_TRUE(pty.wait_for_text("40/60"));
    ASSERT_TRUE(pty.wait_for_settle());
    const VtScreen& s = pty.screen();
    EXPECT_TRUE(s.row_text(1).starts_with("f ↓=ALAS")) << s.row_text(1);
    EXPECT_EQ(s.row_text(2), " Ämpäri on kaivossa");
    EXPECT_EQ(s.row_text(3), " RIVI 41");
    // The word's 6 letters stand in columns 2 to 7, after one blank. In UTF-8 they take 8 bytes,
    // so a highlight measured in bytes would run on to column 9, the "o" of the next word, which
    // is checked below.
    for (int x = 2; x <= 7; ++x) {
        EXPECT_EQ(s.cell(x, 2).fg, ansi_of_pc(15)) << "column " << x;
        EXPECT_EQ(s.cell(x, 2).bg, ansi_of_pc(3)) << "column " << x;
    }
    EXPECT_EQ(s.cell(9, 2).fg, ansi_of_pc(0));
    // The only match again: round the end, said on the menu line.
    pty.send("n");
    ASSERT_TRUE(pty.wait_for_text("HAKU JATKUI ALUSTA"));
    pty.send("\x1b[B");
    ASSERT_TRUE(pty.wait_for_text("41/60"));
    ASSERT_TRUE(pty.wait_for_settle());
    // The next key takes the message away and brings the menu line back.
    EXPECT_TRUE(pty.screen().row_text(1).starts_with("f ↓=ALAS")) << pty.screen().row_text(1);
    EXPECT_EQ(pty.screen().row_text(2), " RIVI 41");

    pty.send("\r");
    ASSERT_TRUE(pty.wait_for_text("PELIKONSTI V3.5"));
    // The same search works in the list, again without regard to case, and puts the found game in
    // row 7.
    pty.send("/game 0015\r");
    ASSERT_TRUE(pty.wait_for_text(" 15/20 "));
    ASSERT_TRUE(pty.wait_for_settle());
    EXPECT_TRUE(pty.screen().row_text(7).starts_with("            ║  GAME 0015"))
        << pty.screen().row_text(7);
    EXPECT_TRUE(pty.screen().row_text(1).starts_with("  Lopeta")) << pty.screen().row_text(1);
}

TEST(BrowserEndToEnd, WithoutATerminalSaysSoAndEndsWith1) {
    TempCatalogue catalogue;
    std::string command = std::string(PK_PELIKONSTI_BIN) + " </dev/null >" + catalogue.path +
                          "/out 2>" + catalogue.path + "/err";
    // The shell's status is that of the program. If the shell could not start it, the status would
    // be 127 or 126, and the check for 1 would fail.
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::string err = catalogue.read("err");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // Nothing may reach the output, not even the control sequences that set up a screen.
    EXPECT_EQ(catalogue.read("out"), "");
}

}  // namespace
