// The pseudo-terminal harness itself, against small standard programs: what the screen shows,
// answers to terminal queries, the terminal's modes, resizes, standard error, exit codes and
// signals, the child's environment, and waits that fail instead of hanging.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/pty_session.h"

namespace {

// A directory of the test's own, removed with everything in it at the end.
struct TempDir {
    std::filesystem::path path;
    // mkdtemp fills in the X's of `name` in place, hence the mutable buffer. The path is made
    // canonical because a test compares it with what `pwd -P` prints, which has every symbolic
    // link resolved.
    TempDir() {
        std::string name = (std::filesystem::temp_directory_path() / "pk-pty-XXXXXX").string();
        path = std::filesystem::canonical(mkdtemp(name.data()));
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

// The POSIX shell running `script`.
PtyOptions shell(const std::string& script) {
    return PtyOptions{.argv = {"/bin/sh", "-c", script}};
}

// The octal bytes 342 226 210 are the UTF-8 form of U+2588, so three bytes of output must become
// one cell. The shell then blocks in `read`, which holds the screen still while the cells are
// checked.
TEST(PtyHarness, ScreenShowsColoursAndGlyphsAndTypedLinesAreEchoedAndRead) {
    PtySession pty;
    ASSERT_TRUE(
        pty.start(shell(R"(printf '\033[31mA\033[0m\342\226\210'; read x; echo "got $x")")));
    ASSERT_TRUE(pty.wait_for_text("A\u2588"));
    // SGR 31 selects palette colour 1. The reset before the block puts its cell back to the
    // default colour, which the screen reports as -1.
    EXPECT_EQ(pty.screen().cell(1, 1).fg, 1);
    EXPECT_EQ(pty.screen().cell(2, 1).fg, -1);
    EXPECT_EQ(pty.screen().cell(2, 1).ch, U'\u2588');
    EXPECT_TRUE(pty.send_and_wait_read("hello\r"));
    ASSERT_TRUE(pty.wait_for_text("got hello"));
    EXPECT_EQ(pty.wait_for_exit(), 0);
    EXPECT_EQ(pty.screen().row_text(1), "A\u2588hello");
    // The raw stream keeps the escape sequences that the screen has consumed. The typed CR is
    // echoed as CR LF, and the shell's own LF also leaves the terminal as CR LF.
    EXPECT_EQ(pty.all_output, "\033[31mA\033[0m\342\226\210hello\r\ngot hello\r\n");
    EXPECT_EQ(pty.all_stderr, "");
}

TEST(PtyHarness, TerminalQueriesAreAnswered) {
    PtySession pty;
    // After `ab` the cursor is at row 1, column 3, so the reply to ESC[6n is ESC[1;3R: six bytes,
    // as many as dd reads. Canonical mode must be off because the reply has no line end, and echo
    // off keeps it from the screen. tr turns ESC into a printable E.
    ASSERT_TRUE(pty.start(shell(
        "stty -icanon -echo; printf 'ab\\033[6n'; r=$(dd bs=1 count=6 2>/dev/null | tr '\\033' E);"
        " stty icanon echo; echo; echo \"reply $r\"")));
    ASSERT_TRUE(pty.wait_for_text("reply E[1;3R"));
    EXPECT_EQ(pty.wait_for_exit(), 0);
}

TEST(PtyHarness, TermiosSnapshotReadsAsSttyPrintsIt) {
    PtySession pty;
    PtyOptions o = shell("stty -g; read x");
    // The line from `stty -g` can be longer than 80 columns. The extra width keeps it on one row,
    // so the snapshot can be found as one text.
    o.cols = 200;
    ASSERT_TRUE(pty.start(o));
    std::string snapshot = pty.termios_snapshot();
    ASSERT_TRUE(pty.wait_for_text(snapshot));
    pty.send("\r");
    EXPECT_EQ(pty.wait_for_exit(), 0);
}

TEST(PtyHarness, TermiosSnapshotFollowsModeChangesAndOutlivesTheProgram) {
    struct Case {
        const char* name;
        const char* script;
        bool restores;
    } cases[] = {
        {"restores the modes",
         "saved=$(stty -g); stty raw -echo; printf changed;"
         " dd bs=1 count=1 >/dev/null 2>&1; stty \"$saved\"",
         true},
        {"leaves raw mode", "stty raw -echo; printf changed; dd bs=1 count=1 >/dev/null 2>&1",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession pty;
        ASSERT_TRUE(pty.start(shell(c.script)));
        ASSERT_TRUE(pty.wait_for_text("changed"));
        // The script prints `changed` only after stty has run, and dd then waits for a byte, so
        // the snapshot is taken while the modes are surely different.
        EXPECT_NE(pty.termios_snapshot(), pty.termios_at_start);
        // Raw mode hands over single bytes, so dd ends without an Enter.
        pty.send("x");
        EXPECT_EQ(pty.wait_for_exit(), 0);
        EXPECT_EQ(pty.termios_snapshot() == pty.termios_at_start, c.restores);
    }
}

TEST(PtyHarness, ResizeSendsSigwinchWithTheNewSize) {
    PtySession pty;
    // A shell runs a trap only once its foreground command has ended, so the short sleeps bound
    // the delay. The first size is printed after the trap is set; waiting for it keeps the resize
    // from coming too early.
    ASSERT_TRUE(pty.start(
        shell("trap 'stty size; exit 0' WINCH; stty size; while :; do sleep 0.05; done")));
    ASSERT_TRUE(pty.wait_for_text("25 80"));
    pty.resize(30, 100);
    ASSERT_TRUE(pty.wait_for_text("30 100"));
    EXPECT_EQ(pty.wait_for_exit(), 0);
    EXPECT_EQ(pty.screen().rows(), 30);
    EXPECT_EQ(pty.screen().cols(), 100);
}

TEST(PtyHarness, StandardErrorIsKeptOffTheScreen) {
    PtySession pty;
    ASSERT_TRUE(
        pty.start(shell("echo on screen; echo 'Runtime error 103 at view_tip.' >&2; exit 103")));
    EXPECT_EQ(pty.wait_for_exit(), 103);
    EXPECT_EQ(pty.all_stderr, "Runtime error 103 at view_tip.\n");
    EXPECT_EQ(pty.screen().row_text(1), "on screen");
    EXPECT_FALSE(pty.screen_contains("Runtime"));
}

TEST(PtyHarness, ProgramEndedBySignalReportsOneHundredTwentyEightPlusTheSignal) {
    struct Case {
        const char* name;
        int sig;            // sent with kill
        const char* typed;  // or typed on the terminal
        int status;
    } cases[] = {
        {"SIGTERM", SIGTERM, nullptr, 128 + SIGTERM},
        {"SIGKILL", SIGKILL, nullptr, 128 + SIGKILL},
        {"Ctrl-C typed", 0, "\x03", 128 + SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession pty;
        // With exec, sleep takes the place of the shell, so the signal ends the very process whose
        // status is collected.
        ASSERT_TRUE(pty.start(shell("echo ready; exec sleep 30")));
        ASSERT_TRUE(pty.wait_for_text("ready"));
        if (c.typed) {
            // The terminal itself turns byte 3 into SIGINT for the foreground processes, which
            // gives 128 + 2 = 130.
            pty.send(c.typed);
        } else {
            pty.signal(c.sig);
        }
        EXPECT_EQ(pty.wait_for_exit(), c.status);
        EXPECT_FALSE(pty.running());
    }
}

TEST(PtyHarness, ChildGetsTheTerminalsEnvironmentAndDirectory) {
    // setenv changes the whole test process, so the previous EDITOR is kept and put back at the
    // end, or unset again if there was none.
    std::optional<std::string> editor;
    if (const char* e = getenv("EDITOR")) editor = e;
    setenv("EDITOR", "from-the-test", 1);
    setenv("PK_PTY_PROBE", "inherited", 1);
    struct Case {
        const char* name;
        std::vector<std::string> env;
        std::vector<std::string> unset;
        const char* expected;
    } cases[] = {
        {"defaults", {}, {}, "T=xterm-256color L=C.UTF-8 A=C.UTF-8 E=none P=inherited X=none"},
        {"changed",
         {"TERM=xterm", "EDITOR=nano", "X=yes"},
         {"LC_ALL", "PK_PTY_PROBE"},
         "T=xterm L=C.UTF-8 A=none E=nano P=none X=yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PtySession pty;
        // The form ${NAME-none} gives `none` only for an unset variable; one set to nothing would
        // print as empty.
        PtyOptions o = shell(
            "pwd -P; echo \"T=${TERM-none} L=${LANG-none} A=${LC_ALL-none} E=${EDITOR-none}"
            " P=${PK_PTY_PROBE-none} X=${X-none}\"");
        o.cwd = dir.path.string();
        o.env = c.env;
        o.unset = c.unset;
        // A temporary directory's path longer than 80 columns would wrap and push the variables
        // off row 2.
        o.cols = 120;
        ASSERT_TRUE(pty.start(o));
        EXPECT_EQ(pty.wait_for_exit(), 0);
        EXPECT_EQ(pty.screen().row_text(1), dir.path.string());
        EXPECT_EQ(pty.screen().row_text(2), c.expected);
    }
    unsetenv("PK_PTY_PROBE");
    if (editor) {
        setenv("EDITOR", editor->c_str(), 1);
    } else {
        unsetenv("EDITOR");
    }
}

TEST(PtyHarness, StartSaysWhatCannotBeRun) {
    struct Case {
        std::vector<std::string> argv;
        std::string cwd;
        const char* message;
    } cases[] = {
        {{"/nonexistent/program"}, "", "cannot run /nonexistent/program"},
        {{"pk-no-such-program"}, "", "cannot run pk-no-such-program"},
        {{"/bin/sh", "-c", "true"}, "/nonexistent", "cannot enter /nonexistent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        PtySession pty;
        // A failure to run the program or enter the directory has to come back from start itself,
        // not later as an exit status.
        testing::AssertionResult started = pty.start(PtyOptions{.argv = c.argv, .cwd = c.cwd});
        EXPECT_FALSE(started);
        EXPECT_PRED_FORMAT2(testing::IsSubstring, c.message, started.message());
    }
}

TEST(PtyHarness, WaitsThatCannotSucceedFailAndShowTheScreen) {
    PtySession sleeper;
    ASSERT_TRUE(sleeper.start(shell("echo shown; exec sleep 30")));
    ASSERT_TRUE(sleeper.wait_for_text("shown"));
    testing::AssertionResult absent = sleeper.wait_for_text("absent", 200);
    EXPECT_FALSE(absent);
    EXPECT_PRED_FORMAT2(testing::IsSubstring, "shown", absent.message());
    // sleep never reads its input, so all six bytes, the CR included, stay unread.
    testing::AssertionResult unread = sleeper.send_and_wait_read("typed\r", 200);
    EXPECT_FALSE(unread);
    EXPECT_PRED_FORMAT2(testing::IsSubstring, "read 0 of 6 typed bytes", unread.message());
    int status = 0;
    // On a timeout wait_for_exit records a test failure of its own, which this macro catches and
    // expects. The program must also be gone afterwards, though its sleep had not run out.
    EXPECT_NONFATAL_FAILURE(status = sleeper.wait_for_exit(200), "did not end");
    EXPECT_EQ(status, -1);
    EXPECT_FALSE(sleeper.running());

    PtySession quitter;
    ASSERT_TRUE(quitter.start(shell("echo shown; exit 4")));
    // No short limit is given here: the wait fails because the program has ended, and the message
    // carries both its status and the last screen.
    testing::AssertionResult never = quitter.wait_for_text("absent");
    EXPECT_FALSE(never);
    EXPECT_PRED_FORMAT2(testing::IsSubstring, "ended (status 4)", never.message());
    EXPECT_PRED_FORMAT2(testing::IsSubstring, "shown", never.message());

    PtySession chatterer;
    ASSERT_TRUE(chatterer.start(shell("exec yes")));
    // yes writes without a pause, so the output never settles and the wait has to give up at its
    // limit.
    EXPECT_FALSE(chatterer.wait_for_settle(150, 500));
}

}  // namespace
