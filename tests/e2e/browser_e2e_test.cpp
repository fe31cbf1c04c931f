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

#include "support/pty_session.h"
#include "support/test_catalogue.h"

namespace {

// Whether `text` begins with `start`.
bool begins_with(const std::string& text, const std::string& start) {
    // compare clamps the count to the length of `text`, so a row shorter than `start` simply
    // differs and nothing is read past its end.
    return text.compare(0, start.size(), start) == 0;
}

// A browser in a catalogue of its own. The constructor writes the files and start() runs the
// program, so a test can change or remove a file in between. `pty` is declared after `catalogue`
// and is therefore destroyed first, before the directory the program ran in.
struct Browser {
    TempCatalogue catalogue;
    PtySession pty;

    explicit Browser(int games = 20) {
        catalogue.write_lists(numbered_games(games), numbered_tips(games));
        catalogue.write_default_cfg();
    }
    // Waits for the title as well as the start, so keys sent afterwards meet a drawn list. Tests
    // where the title never shows, or that need an environment of their own, fill PtyOptions
    // themselves.
    testing::AssertionResult start(int rows = 25, int cols = 80) {
        PtyOptions o;
        o.argv = {PK_PELIKONSTI_BIN};
        o.cwd = catalogue.path;
        o.rows = rows;
        o.cols = cols;
        auto started = pty.start(o);
        if (!started) return started;
        return pty.wait_for_text("PELIKONSTI V3.5");
    }
};

TEST(BrowserEndToEnd, StartScreenAsTheTerminalShowsIt) {
    Browser b;
    ASSERT_TRUE(b.start());
    // The title may be seen before the rest of the screen has been read, so cells are looked at
    // only once the output is quiet.
    ASSERT_TRUE(b.pty.wait_for_settle());
    const VtScreen& s = b.pty.screen();
    EXPECT_TRUE(s.on_alternate_screen());
    EXPECT_TRUE(begins_with(s.row_text(6), "            ╔══")) << s.row_text(6);
    EXPECT_EQ(s.row_text(25),
              "[+]           ♦                  PELIKONSTI V3.5                  ♦            █");
    EXPECT_TRUE(begins_with(s.row_text(7), "            ║  GAME 0001")) << s.row_text(7);
    // cell takes the column first, then the row, both from 1: the twelve blanks of row 6 put the
    // corner in column 13.
    VtCell frame = s.cell(13, 6);
    EXPECT_EQ(frame.ch, U'╔');
    EXPECT_EQ(frame.fg, ansi_of_pc(15));
    EXPECT_EQ(frame.bg, ansi_of_pc(3));
    // Row 7 holds the selected game. Its frame is in column 13 and two blanks follow, so the name
    // begins in column 16, white on blue.
    VtCell bar = s.cell(16, 7);
    EXPECT_EQ(bar.fg, ansi_of_pc(15));
    EXPECT_EQ(bar.bg, ansi_of_pc(1));
    VtCell background = s.cell(5, 12);
    EXPECT_EQ(background.bg, ansi_of_pc(1));
    VtCell shadow = s.cell(70, 10);
    EXPECT_EQ(shadow.ch, U'█');
    EXPECT_EQ(shadow.fg, ansi_of_pc(0));
    // The game below the selected one has the list's plain colours, black on cyan.
    VtCell name = s.cell(16, 8);
    EXPECT_EQ(name.ch, U'G');
    EXPECT_EQ(name.fg, ansi_of_pc(0));
    EXPECT_EQ(name.bg, ansi_of_pc(3));
    EXPECT_FALSE(name.bold);
    EXPECT_FALSE(s.cursor_visible());
}

TEST(BrowserEndToEnd, ArrowKeysInBothCursorKeyModes) {
    Browser b;
    ASSERT_TRUE(b.start());
    // ESC [ B is Down in the normal cursor-key mode and ESC O B in the application mode. The
    // position goes 1, 2, 3 and back to 2, so each key must count exactly once.
    b.pty.send("\x1b[B");
    ASSERT_TRUE(b.pty.wait_for_text(" 2/20 "));
    b.pty.send("\x1bOB");
    ASSERT_TRUE(b.pty.wait_for_text(" 3/20 "));
    b.pty.send("\x1bOA");
    ASSERT_TRUE(b.pty.wait_for_text(" 2/20 "));
    // End goes to game 20. The selected game is still on row 7: the list moves under the bar.
    b.pty.send("\x1b[F");
    ASSERT_TRUE(b.pty.wait_for_text(" 20/20 "));
    EXPECT_TRUE(begins_with(b.pty.screen().row_text(7), "            ║  GAME 0020"))
        << b.pty.screen().row_text(7);
}

TEST(BrowserEndToEnd, EscapeThenEnterEndsWithTheClosingScreen) {
    Browser b;
    ASSERT_TRUE(b.start());
    b.pty.send("\x1b");
    // The question must be on the screen before Enter is sent: an ESC with a CR close behind it
    // can be read as one Alt-Enter.
    ASSERT_TRUE(b.pty.wait_for_text("KYLLÄ"));
    b.pty.send("\r");
    EXPECT_EQ(b.pty.wait_for_exit(), 0);
    // The exit can be noticed before the last output has been read, so the rest is taken in before
    // the screen is examined.
    b.pty.pump(50);
    const VtScreen& s = b.pty.screen();
    EXPECT_TRUE(begins_with(s.row_text(3), "║   ENNEN KUIN KÄYTÄ")) << s.row_text(3);
    EXPECT_EQ(s.row_text(11), "Kiitos, kun käytit Divivedador!");
    EXPECT_EQ(s.cell(1, 11).fg, ansi_of_pc(14));
    EXPECT_EQ(s.cell(2, 2).bg, ansi_of_pc(1));
    // The cursor is left on the row below the last line, where the shell's prompt does not
    // overwrite it.
    EXPECT_EQ(s.cursor_y(), 12);
    EXPECT_TRUE(terminal_given_back(b.pty));
    EXPECT_EQ(b.pty.all_stderr, "");
}

TEST(BrowserEndToEnd, MissingCfgIsRuntimeError103) {
    Browser b;
    // CFG has to go before the program starts. start() is not used here, since it would wait for a
    // title that does not come.
    std::remove((b.catalogue.path + "/CFG").c_str());
    PtyOptions o;
    o.argv = {PK_PELIKONSTI_BIN};
    o.cwd = b.catalogue.path;
    ASSERT_TRUE(b.pty.start(o));
    EXPECT_EQ(b.pty.wait_for_exit(), 103);
    // rfind from position 0 can match only at the start, so this tests a prefix; what follows "at"
    // is left open.
    EXPECT_EQ(b.pty.all_stderr.rfind("Runtime error 103 at ", 0), 0u) << b.pty.all_stderr;
    // The second line gives the cause: the file that was missing, not the 103 that followed.
    std::string second = b.pty.all_stderr.substr(b.pty.all_stderr.find('\n') + 1);
    // The comparison runs to the end of the output, so a third line would fail it too.
    EXPECT_EQ(second, "CFG: " + std::string(std::strerror(ENOENT)) + " (luettelo " +
                          b.catalogue.path + ")\n");
    EXPECT_TRUE(terminal_given_back(b.pty));
}

TEST(BrowserEndToEnd, CtrlCEndsWith255) {
    Browser b;
    std::string cfg = b.catalogue.read("CFG");
    // With the default CFG "[+]" is on the screen from the start. Starting in the other mode makes
    // its appearance proof that the key was acted on.
    cfg[0] = '-';
    b.catalogue.write("CFG", cfg);
    ASSERT_TRUE(b.start());
    // The mode changed before Ctrl-C is not saved: CFG stays as it was, byte for byte.
    b.pty.send("+");
    ASSERT_TRUE(b.pty.wait_for_text("[+]"));
    // This is the byte a keyboard sends, not a signal; SIGINT in the next test must give the same
    // 255.
    b.pty.send("\x03");
    EXPECT_EQ(b.pty.wait_for_exit(), 255);
    b.pty.pump(50);
    EXPECT_TRUE(b.pty.screen_contains("^C"));
    EXPECT_TRUE(terminal_given_back(b.pty));
    EXPECT_EQ(b.catalogue.read("CFG"), cfg);
}

TEST(BrowserEndToEnd, SignalsGiveTheTerminalBack) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(sig);
        Browser b;
        ASSERT_TRUE(b.start());
        ASSERT_TRUE(b.pty.wait_for_settle());
        b.pty.signal(sig);
        int code = b.pty.wait_for_exit();
        // SIGINT ends like Ctrl-C; the others give 128 plus their number, so SIGTERM (15) gives
        // 143 and SIGHUP (1) gives 129.
        EXPECT_EQ(code, sig == SIGINT ? 255 : 128 + sig);
        b.pty.pump(50);
        EXPECT_TRUE(terminal_given_back(b.pty));
    }
}

// A printer that is a FIFO whose reader went away after the start: the job's write fails, and
// the browser reports it and gives the terminal back instead of dying of SIGPIPE.
TEST(BrowserEndToEnd, PrinterWhoseReaderHasGoneIsARuntimeError) {
    Browser b;
    std::string fifo = b.catalogue.path + "/printer";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // O_NONBLOCK lets the open succeed with no writer yet. O_CLOEXEC keeps the browser from
    // inheriting the read end: with that copy open, the FIFO would still have a reader after the
    // close below, and the write would not fail.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    PtyOptions o;
    o.argv = {PK_PELIKONSTI_BIN};
    o.cwd = b.catalogue.path;
    o.env = {"PELIKONSTI_PRINTER=" + fifo};
    ASSERT_TRUE(b.pty.start(o));
    ASSERT_TRUE(b.pty.wait_for_text("PELIKONSTI V3.5"));
    close(reader);
    // Enter opens the tip, whose menu line has "=ALAS"; the first T brings up the print question
    // and the second starts the job.
    b.pty.send("\r");
    ASSERT_TRUE(b.pty.wait_for_text("=ALAS"));
    b.pty.send("T");
    ASSERT_TRUE(b.pty.wait_for_text("P = PERUUTA", 30000));
    b.pty.send("T");
    EXPECT_EQ(b.pty.wait_for_exit(), 101);
    EXPECT_EQ(b.pty.all_stderr, "Runtime error 101 at print_whole_tip.\n" + fifo + ": " +
                                    std::strerror(EPIPE) +
                                    ". Tulostimen voi valita: PELIKONSTI_PRINTER (laite, "
                                    "tiedosto tai |komento) tai lpoptions -d TULOSTIN.\n");
    EXPECT_TRUE(terminal_given_back(b.pty));
}

TEST(BrowserEndToEnd, SmallTerminalShowsOnlyANoticeAndTakesNoKeysTillResized) {
    struct Case {
        int rows, cols;
        const char* size_now;  // the notice's last line, as it fits the window
        TerminalSize resized;  // the size that then holds the list
    };
    // The list needs 25 rows and 80 columns, so 24×80 is one row short. The notice gives columns
    // before rows, the reverse of the fields here. In the window of 8 columns and 2 rows only the
    // cut first word can be waited for.
    const Case cases[] = {{24, 80, "nyt 80×24.", {25, 80}},
                          {20, 60, "nyt 60×20.", {30, 100}},
                          {2, 8, "Tarvitaa", {26, 81}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
        Browser b;
        PtyOptions o;
        o.argv = {PK_PELIKONSTI_BIN};
        o.cwd = b.catalogue.path;
        o.rows = c.rows;
        o.cols = c.cols;
        ASSERT_TRUE(b.pty.start(o));
        ASSERT_TRUE(b.pty.wait_for_text(c.size_now));
        EXPECT_FALSE(b.pty.screen_contains("PELIKONSTI")) << b.pty.screen().dump();
        EXPECT_FALSE(b.pty.screen().cursor_visible());
        // Down, Alt-L with Enter, Enter and a jump: none is acted on while the notice shows.
        b.pty.send("\x1b[B\x1bl\r\rG");
        ASSERT_TRUE(b.pty.wait_for_settle(300));
        ASSERT_TRUE(b.pty.running());
        b.pty.resize(c.resized.rows, c.resized.cols);
        ASSERT_TRUE(b.pty.wait_for_text("[+]"));
        ASSERT_TRUE(b.pty.wait_for_settle());
        EXPECT_FALSE(b.pty.screen_contains("Ikkuna"));
        // Still game 1: the Down sent during the notice was dropped, not kept for later.
        EXPECT_TRUE(b.pty.screen_contains(" 1/20 ")) << b.pty.screen().dump();
        EXPECT_TRUE(begins_with(b.pty.screen().row_text(7), "            ║  GAME 0001"))
            << "the first game selected: " << b.pty.screen().row_text(7);
        // The picture keeps its 25 rows in a taller window, so its bottom line is on row 25 even
        // when there are 30.
        EXPECT_TRUE(begins_with(b.pty.screen().row_text(25), "[+]"));
        // The picture is 80 columns wide; the last column of a wider window, 100 or 81, must not
        // be painted in its colours.
        if (c.resized.cols > 80) {
            EXPECT_EQ(b.pty.screen().cell(c.resized.cols, 10).bg, -1);
        }
        b.pty.send("\x1b[B");
        ASSERT_TRUE(b.pty.wait_for_text(" 2/20 "));
        b.pty.resize(c.rows, c.cols);
        ASSERT_TRUE(b.pty.wait_for_text(c.size_now));
        b.pty.send("\x03");  // Ctrl-C still ends it
        EXPECT_EQ(b.pty.wait_for_exit(), 255);
        EXPECT_TRUE(terminal_given_back(b.pty));
    }
}

TEST(BrowserEndToEnd, OneDownCostsLittleOnTheWire) {
    Browser b(786);
    ASSERT_TRUE(b.start());
    ASSERT_TRUE(b.pty.wait_for_settle());
    // Counted from a quiet screen, so the tail of the first drawing is not included. Repainting
    // all 80×25 cells would take at least 2000 bytes, and the limit of 250 rules that out.
    size_t before = b.pty.all_output.size();
    b.pty.send("\x1b[B");
    ASSERT_TRUE(b.pty.wait_for_text(" 2/786 "));
    ASSERT_TRUE(b.pty.wait_for_settle());
    EXPECT_LE(b.pty.all_output.size() - before, 250u);
}

TEST(BrowserEndToEnd, SearchInTheViewerAndTheList) {
    Browser b;
    std::string tip;
    for (int i = 1; i <= 60; ++i)
        tip += i == 40 ? "Ämpäri on kaivossa\r\n" : "RIVI " + std::to_string(i) + "\r\n";
    b.catalogue.write("G/G0001", tip);  // UTF-8, as today's editors write it
    ASSERT_TRUE(b.start());
    b.pty.send("\r");
    ASSERT_TRUE(b.pty.wait_for_text("1/60"));
    // Typed in UTF-8 and in small letters; the file has the capital.
    b.pty.send("/ämpäri");
    ASSERT_TRUE(b.pty.wait_for_text("HAKU: ämpäri"));
    EXPECT_EQ(b.pty.screen().cell(3, 1).bg, ansi_of_pc(1));
    b.pty.send("\r");
    ASSERT_TRUE(b.pty.wait_for_text("40/60"));
    ASSERT_TRUE(b.pty.wait_for_settle());
    const VtScreen& s = b.pty.screen();
    EXPECT_TRUE(begins_with(s.row_text(1), "f ↓=ALAS")) << s.row_text(1);
    EXPECT_EQ(s.row_text(2), " Ämpäri on kaivossa");
    EXPECT_EQ(s.row_text(3), " RIVI 41");
    // The match is marked by characters, not bytes: "Ämpäri" is six letters in columns 2 to 7
    // after the leading blank, though eight bytes in UTF-8. Column 9, the next word, keeps the
    // plain colour.
    for (int x = 2; x <= 7; ++x) {
        EXPECT_EQ(s.cell(x, 2).fg, ansi_of_pc(15)) << "column " << x;
        EXPECT_EQ(s.cell(x, 2).bg, ansi_of_pc(3)) << "column " << x;
    }
    EXPECT_EQ(s.cell(9, 2).fg, ansi_of_pc(0));
    // The only match again: round the end, said on the menu line.
    b.pty.send("n");
    ASSERT_TRUE(b.pty.wait_for_text("HAKU JATKUI ALUSTA"));
    b.pty.send("\x1b[B");
    ASSERT_TRUE(b.pty.wait_for_text("41/60"));
    ASSERT_TRUE(b.pty.wait_for_settle());
    EXPECT_TRUE(begins_with(b.pty.screen().row_text(1), "f ↓=ALAS")) << b.pty.screen().row_text(1);
    EXPECT_EQ(b.pty.screen().row_text(2), " RIVI 41");

    b.pty.send("\r");
    ASSERT_TRUE(b.pty.wait_for_text("PELIKONSTI V3.5"));
    // The list's search ignores case as well, and takes the text and its Enter sent in one go.
    b.pty.send("/game 0015\r");
    ASSERT_TRUE(b.pty.wait_for_text(" 15/20 "));
    ASSERT_TRUE(b.pty.wait_for_settle());
    EXPECT_TRUE(begins_with(b.pty.screen().row_text(7), "            ║  GAME 0015"))
        << b.pty.screen().row_text(7);
    EXPECT_TRUE(begins_with(b.pty.screen().row_text(1), "  Lopeta")) << b.pty.screen().row_text(1);
}

TEST(BrowserEndToEnd, WithoutATerminalSaysSoAndEndsWith1) {
    TempCatalogue catalogue;
    // Input, output and errors all go elsewhere than a terminal, each output to a file of its own
    // so that they can be checked apart.
    std::string command = std::string(PK_PELIKONSTI_BIN) + " </dev/null >" + catalogue.path +
                          "/out 2>" + catalogue.path + "/err";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::string err = catalogue.read("err");
    // One newline means a message of one line; the empty "out" shows that no screen codes were
    // written to a redirected output.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(catalogue.read("out"), "");
}

}  // namespace
