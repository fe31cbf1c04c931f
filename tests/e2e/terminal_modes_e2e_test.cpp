// The real programs as a terminal and its shell treat them: xterm's "Meta sends Escape" taken
// and given back on every way out and around the text editor, the user's cursor shape given
// back, Ctrl-Z and SIGTSTP under a shell's job control, deadly signals while the terminal takes
// no output (also with the terminal made non-blocking), LF apart from Enter, and output that
// holds only what the screen needs.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "support/browser_catalogue.h"

namespace {

namespace fs = std::filesystem;

constexpr char take_meta[] = "\x1b[?1036s\x1b[?1036h";
constexpr char give_back_meta[] = "\x1b[?1036r";
// The alternate scroll mode, in which the wheel sends Up and Down, saved and set in the same way.
constexpr char take_wheel[] = "\x1b[?1007s\x1b[?1007h";
constexpr char give_back_wheel[] = "\x1b[?1007r";
const std::pair<const char*, const char*> taken_modes[] = {{take_meta, give_back_meta},
                                                           {take_wheel, give_back_wheel}};

// How many times `part` occurs in `text`.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Each mode is taken before the program's screen shows, and given back after the last time it
// was taken.
void expect_meta_taken_and_given_back(const std::string& out) {
    for (auto [take, give_back] : taken_modes) {
        SCOPED_TRACE(take + 1);
        size_t taken = out.find(take);
        ASSERT_NE(taken, std::string::npos);
        EXPECT_LT(taken, out.find("\x1b[?1049h"));
        size_t last_taken = out.rfind(take);
        size_t given_back = out.rfind(give_back);
        ASSERT_NE(given_back, std::string::npos);
        EXPECT_GT(given_back, last_taken);
        EXPECT_EQ(occurrences(out, take), occurrences(out, give_back));
    }
}

// The process state letter of `pid` (R, S, T, ...), from /proc.
char process_state(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(f, line);
    size_t end = line.rfind(')');
    return end == std::string::npos || end + 2 >= line.size() ? '?' : line[end + 2];
}

// Waits up to ten seconds for `pid` to be in the state `state`.
testing::AssertionResult wait_for_state(pid_t pid, char state) {
    for (int i = 0; i < 2000; ++i) {
        if (process_state(pid) == state) return testing::AssertionSuccess();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return testing::AssertionFailure() << "the state stayed " << process_state(pid);
}

// Waits up to ten seconds for the program of `pty` to be blocked on writing to a terminal that
// nobody reads: asleep, with output waiting, and writing nothing more for a tenth of a second.
testing::AssertionResult blocked_on_output(const PtySession& pty) {
    long written = -1;
    for (int i = 0; i < 100; ++i) {
        bool asleep = process_state(pty.pid()) == 'S' && pty.unread_output() > 0;
        long now = pty.io_counts().written;
        if (asleep && now == written) return testing::AssertionSuccess();
        written = asleep ? now : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return testing::AssertionFailure() << "state " << process_state(pty.pid()) << ", "
                                       << pty.unread_output() << " bytes of output unread";
}

// Clock ticks of CPU time that `pid` has used.
long cpu_ticks(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(f, line);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

// The only child of `pid`, or -1.
pid_t child_of(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child = -1;
    f >> child;
    return child;
}

// Starts the browser of `cat` in `pty` and opens the first game's tip, of `lines` lines, in the
// viewer, once its output has settled.
void open_first_tip(PtySession& pty, const BrowserCatalogue& cat, int lines) {
    ASSERT_TRUE(pty.start(cat.browser()));
    ASSERT_TRUE(pty.wait_for_text(" 1/20 "));
    pty.send("\r");
    ASSERT_TRUE(pty.wait_for_text("1/" + std::to_string(lines)));
    ASSERT_TRUE(pty.wait_for_settle());
}

TEST(TerminalModes, MetaSendsEscapeIsTakenAndGivenBackOnEveryWayOut) {
    struct EndCase {
        const char* name;
        const char* keys;  // typed once the list shows, or nothing
        int sig;           // sent then, or 0
        int exit_code;
    };
    const EndCase cases[] = {
        {"Alt-L and Enter", "\x1bl\r", 0, 0}, {"Escape and Enter", "\x1b\r", 0, 0},
        {"Ctrl-C", "\x03", 0, 255},           {"SIGTERM", "", SIGTERM, 128 + SIGTERM},
        {"SIGHUP", "", SIGHUP, 128 + SIGHUP}, {"SIGQUIT", "", SIGQUIT, 128 + SIGQUIT},
        {"SIGINT", "", SIGINT, 255},          {"a crash", "", SIGSEGV, 128 + SIGSEGV},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserCatalogue cat;
        PtySession pty;
        ASSERT_TRUE(pty.start(cat.browser()));
        ASSERT_TRUE(pty.wait_for_text(" 1/20 "));
        if (c.sig != 0) {
            ASSERT_TRUE(pty.wait_for_settle());
            pty.signal(c.sig);
        } else {
            pty.send(c.keys);
        }
        EXPECT_EQ(pty.wait_for_exit(), c.exit_code);
        expect_meta_taken_and_given_back(pty.all_output);
        EXPECT_TRUE(terminal_given_back(pty));
    }
}

TEST(TerminalModes, MetaSendsEscapeIsGivenBackAroundTheTextEditor) {
    TempCatalogue dir;
    dir.write_lists({"BALL", "KARATE"}, {"B\\BALL", "K\\KARATE"});
    dir.write("edit.sh", "#!/bin/sh\nprintf 'TOIMITTAJA'\n");
    fs::permissions(dir.path + "/edit.sh", fs::perms::owner_all);
    PtySession pty;
    PtyOptions o = editor_options(dir.path);
    o.env = {"VISUAL=" + dir.path + "/edit.sh"};
    ASSERT_TRUE(pty.start(o));
    ASSERT_TRUE(pty.wait_for_text("HALUATKO P)OISTAA VAI L)ISÄTÄ VINKIN?"));
    pty.send("l");
    ASSERT_TRUE(pty.wait_for_text("ANNA UUDEN PELIN NIMI:"));
    pty.send("pallo\r");
    ASSERT_TRUE(pty.wait_for_text("JNE.):"));
    pty.send("p\r");
    ASSERT_TRUE(pty.wait_for_text("(MAX. 8 MERKKIÄ):"));
    pty.send("pallo\r");
    ASSERT_TRUE(pty.wait_for_text("(K/E)"));
    pty.send("k");
    EXPECT_EQ(pty.wait_for_exit(), 0);
    const std::string& out = pty.all_output;
    size_t editor = out.find("TOIMITTAJA");
    ASSERT_NE(editor, std::string::npos);
    size_t given_before = out.rfind(give_back_meta, editor);
    ASSERT_NE(given_before, std::string::npos);
    EXPECT_GT(given_before, out.rfind(take_meta, editor)) << "given back before the editor";
    expect_meta_taken_and_given_back(out);
    EXPECT_TRUE(terminal_given_back(pty));
}

TEST(TerminalModes, TheUsersCursorShapeIsGivenBack) {
    struct ShapeCase {
        const char* name;
        bool konstiko;  // konstiko shows its cursor; the browser's list does not
        bool answers;   // the terminal answers the query for the shape
        // The shape sequence after the program's last one, or "": the shape is never changed.
        const char* given_back;
    };
    const ShapeCase cases[] = {
        {"shown, answered", true, true, "\x1b[6 q"},
        {"shown, not answered", true, false, ""},
        {"never shown, answered", false, true, ""},
        {"never shown, not answered", false, false, ""},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserCatalogue cat;
        PtyOptions o = c.konstiko ? editor_options(cat.dir.path) : cat.browser();
        o.terminal_setup = "\x1b[6 q";  // the user's steady bar
        o.answer_queries = c.answers;
        PtySession pty;
        ASSERT_TRUE(pty.start(o));
        ASSERT_TRUE(pty.wait_for_text(c.konstiko ? "HALUATKO" : " 1/20 "));
        ASSERT_TRUE(pty.wait_for_settle());
        pty.send(c.konstiko ? "\x1b" : "\x1bl\r");
        EXPECT_EQ(pty.wait_for_exit(), 0);
        const std::string& out = pty.all_output;
        EXPECT_LT(out.find("\x1bP$q q\x1b\\"), out.find("\x1b[?1049h"))
            << "asked on the user's screen";
        EXPECT_EQ(out.find("\x1b[4 q") != std::string::npos, c.konstiko && c.answers);
        size_t last_own = out.rfind("\x1b[4 q");
        size_t after = last_own == std::string::npos ? 0 : last_own + 1;
        if (*c.given_back != '\0') {
            EXPECT_NE(out.find(c.given_back, after), std::string::npos);
        } else {
            for (char style = '0'; style <= '6'; ++style) {
                std::string shape = std::string("\x1b[") + style + " q";
                EXPECT_EQ(out.find(shape), std::string::npos) << "the shape is left alone";
            }
        }
        EXPECT_TRUE(terminal_given_back(pty));
    }
}

// The program under a shell with job control (dash, whose job control does not need an
// interactive shell), which reports each stop and continues the job in the foreground when a
// line is typed.
PtyOptions under_job_control(const BrowserCatalogue& cat) {
    PtyOptions o = cat.browser();
    o.argv = {"dash", "-c",
              "set -m; \"$0\"; s=$?; n=0\n"
              "while [ \"$s\" -gt 128 ]; do n=$((n+1)); echo \"PYSAYTETTY $n\"; read -r x;"
              " fg >/dev/null; s=$?; done\nexit $s",
              PK_PELIKONSTI_BIN};
    return o;
}

TEST(Suspend, CtrlZAndSigtstpGiveTheTerminalBackAndContinueWhereTheyWere) {
    BrowserCatalogue cat;
    PtySession pty;
    ASSERT_TRUE(pty.start(under_job_control(cat)));
    ASSERT_TRUE(pty.wait_for_text(" 1/20 "));
    pty.send("\x1b[B");
    ASSERT_TRUE(pty.wait_for_text(" 2/20 "));
    pid_t program = child_of(pty.pid());
    ASSERT_GT(program, 0);
    for (int n : {1, 2}) {
        SCOPED_TRACE(n == 1 ? "Ctrl-Z" : "SIGTSTP");
        if (n == 1) {
            pty.send("\x1a");
        } else {
            ASSERT_EQ(kill(program, SIGTSTP), 0);
        }
        ASSERT_TRUE(pty.wait_for_text("PYSAYTETTY " + std::to_string(n)));
        EXPECT_EQ(process_state(program), 'T');
        EXPECT_FALSE(pty.screen().on_alternate_screen());
        EXPECT_TRUE(pty.screen().cursor_visible());
        EXPECT_EQ(pty.termios_snapshot(), pty.termios_at_start);
        for (auto [take, give_back] : taken_modes)
            EXPECT_EQ(occurrences(pty.all_output, take), occurrences(pty.all_output, give_back));
        size_t full_redraws = occurrences(pty.all_output, "\x1b[2J");
        pty.send("\r");
        ASSERT_TRUE(pty.wait_for_text(" 2/20 "));
        ASSERT_TRUE(pty.wait_for_settle());
        EXPECT_GT(occurrences(pty.all_output, "\x1b[2J"), full_redraws) << "redrawn in full";
        EXPECT_NE(process_state(program), 'T');
        EXPECT_TRUE(pty.screen().on_alternate_screen());
        EXPECT_FALSE(pty.screen_contains("PYSAYTETTY"));
    }
    pty.send("\x1b[B");
    ASSERT_TRUE(pty.wait_for_text(" 3/20 "));
    pty.send("\x1bl\r");
    EXPECT_EQ(pty.wait_for_exit(), 0);
    EXPECT_TRUE(terminal_given_back(pty));
}

TEST(Suspend, SigstopAndSigcontFromOutsideRedraw) {
    BrowserCatalogue cat;
    PtySession pty;
    ASSERT_TRUE(pty.start(cat.browser()));
    ASSERT_TRUE(pty.wait_for_text(" 1/20 "));
    ASSERT_TRUE(pty.wait_for_settle());
    pty.signal(SIGSTOP);
    ASSERT_TRUE(wait_for_state(pty.pid(), 'T'));
    pty.signal(SIGCONT);
    ASSERT_TRUE(pty.wait_for_settle());
    EXPECT_TRUE(pty.all_output.rfind("\x1b[2J") > pty.all_output.find(" 1/20 "))
        << "drawn again in full";
    pty.send("\x1b[B");
    ASSERT_TRUE(pty.wait_for_text(" 2/20 "));
}

TEST(Signals, DeadlySignalWhileTheTerminalTakesNoOutputEndsWithinASecond) {
    for (bool nonblocking : {false, true}) {
        SCOPED_TRACE(nonblocking ? "terminal made non-blocking" : "blocking terminal");
        BrowserCatalogue cat(20, 2000);
        PtySession pty;
        ASSERT_NO_FATAL_FAILURE(open_first_tip(pty, cat, 2000));
        if (nonblocking) pty.set_terminal_nonblocking();
        // Pages back and forth, each a whole page of output, which nobody reads.
        std::string keys;
        for (int i = 0; i < 400; ++i)
            keys += "\x1b[6~\x1b[5~";
        ASSERT_GT(pty.send_unread(keys), 1000u);
        ASSERT_TRUE(blocked_on_output(pty));
        ASSERT_FALSE(pty.ended_within(0));
        // Measured over a second of that wait.
        long before = cpu_ticks(pty.pid());
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_LE(cpu_ticks(pty.pid()) - before, 10) << "the program waits, it does not spin";
        EXPECT_EQ(process_state(pty.pid()), 'S');
        auto sent = std::chrono::steady_clock::now();
        pty.signal(SIGTERM);
        EXPECT_TRUE(pty.ended_within(1000));
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(1000));
        EXPECT_EQ(pty.wait_for_exit(), 128 + SIGTERM);
        EXPECT_EQ(pty.termios_snapshot(), pty.termios_at_start);
    }
}

TEST(SmallWindow, KonstikoAsksNothingTillTheWindowHas43Rows) {
    TempCatalogue dir;
    dir.write_lists({"BALL", "KARATE"}, {"B\\BALL", "K\\KARATE"});
    PtySession pty;
    PtyOptions o = editor_options(dir.path);
    o.rows = 24;
    ASSERT_TRUE(pty.start(o));
    ASSERT_TRUE(pty.wait_for_text("Tarvitaan vähintään 80×43,"));
    EXPECT_TRUE(pty.screen_contains("nyt 80×24."));
    ASSERT_TRUE(pty.send_and_wait_read("l"));  // not taken: the question is not on the screen
    ASSERT_TRUE(pty.wait_for_settle(300));
    pty.resize(43, 80);
    ASSERT_TRUE(pty.wait_for_text("HALUATKO P)OISTAA VAI L)ISÄTÄ VINKIN?"));
    EXPECT_FALSE(pty.screen_contains("ANNA UUDEN PELIN NIMI:"));
    pty.resize(60, 80);
    ASSERT_TRUE(pty.wait_for_settle());
    EXPECT_EQ(pty.screen().cell(1, 50).bg, pty.screen().cell(1, 4).bg) << "50 rows of its colour";
    pty.send("l");
    ASSERT_TRUE(pty.wait_for_text("ANNA UUDEN PELIN NIMI:"));
    pty.send("\x03");
    EXPECT_EQ(pty.wait_for_exit(), 255);
    EXPECT_TRUE(terminal_given_back(pty));
}

TEST(Keys, LfAloneIsNotEnterAndCrLfIsOneEnter) {
    BrowserCatalogue cat;
    PtySession pty;
    ASSERT_TRUE(pty.start(cat.browser()));
    ASSERT_TRUE(pty.wait_for_text(" 1/20 "));
    pty.send("\n");  // Ctrl-J: the list does nothing with it
    pty.send("\x1b[B");
    ASSERT_TRUE(pty.wait_for_text(" 2/20 "));
    EXPECT_FALSE(pty.screen_contains("1/3")) << "the viewer did not open";
    // Alt-L, Down to "EI", then a pasted line end: one Enter closes the box, and no second one
    // opens the viewer.
    pty.send("\x1bl\x1b[B");
    ASSERT_TRUE(pty.wait_for_text("KYLLÄ"));
    ASSERT_TRUE(pty.send_and_wait_read("\n"));
    ASSERT_TRUE(pty.wait_for_settle(300));
    EXPECT_TRUE(pty.screen_contains("KYLLÄ")) << "LF does not close the quit box";
    pty.send("\r\n");
    pty.send("\x1b[A");
    ASSERT_TRUE(pty.wait_for_text(" 1/20 "));
    EXPECT_FALSE(pty.screen_contains("KYLLÄ"));
    EXPECT_FALSE(pty.screen_contains("1/3")) << "the viewer did not open";
    EXPECT_TRUE(pty.running());
    pty.send("\r");
    ASSERT_TRUE(pty.wait_for_text("1/3"));
}

// Nothing goes to the terminal but what the screen needs: a run recorded by script(1), which
// keeps every byte the program writes, holds no NUL.
TEST(TerminalOutput, ARunUnderScriptLeavesNoNulInItsTypescript) {
    BrowserCatalogue cat(20, 60);
    std::string typescript = cat.dir.path + "/typescript";
    PtyOptions o = cat.browser();
    o.argv = {"script", "-q", "-e", "-c", PK_PELIKONSTI_BIN, typescript};
    PtySession pty;
    ASSERT_TRUE(pty.start(o));
    ASSERT_TRUE(pty.wait_for_text(" 1/20 "));
    struct Step {
        const char* keys;
        const char* shows;
    };
    const Step steps[] = {{"\x1b[B", " 2/20 "}, {"\x1b[A", " 1/20 "}, {"\r", "1/60"},
                          {"\x1b[B", "2/60"},   {"\x1b[6~", "/60"},   {"\r", " 1/20 "}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.shows);
        pty.send(step.keys);
        ASSERT_TRUE(pty.wait_for_text(step.shows));
        ASSERT_TRUE(pty.wait_for_settle());
    }
    pty.send("\x1bl\r");
    EXPECT_EQ(pty.wait_for_exit(), 0);
    std::ifstream f(typescript, std::ios::binary);
    std::string recorded((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(recorded.find("rivi 1"), std::string::npos) << "the run was recorded";
    EXPECT_EQ(recorded.find('\0'), std::string::npos);
    EXPECT_EQ(pty.all_output.find('\0'), std::string::npos);
    EXPECT_TRUE(terminal_given_back(pty));
}

// Any deadly signal ends the program however many other signals came just before it.
TEST(Signals, DeadlySignalAfterABurstOfOthersEndsTheProgram) {
    BrowserCatalogue cat;
    PtySession pty;
    ASSERT_TRUE(pty.start(cat.browser()));
    ASSERT_TRUE(pty.wait_for_text(" 1/20 "));
    ASSERT_TRUE(pty.wait_for_settle());
    for (int i = 0; i < 3000; ++i)
        pty.signal(SIGWINCH);
    pty.signal(SIGTERM);
    EXPECT_EQ(pty.wait_for_exit(1000), 128 + SIGTERM);
    EXPECT_TRUE(terminal_given_back(pty));
}

// A terminal type that cannot show the screen is said to be the reason, in one line, and
// nothing is written to the terminal.
TEST(TerminalStart, ATerminalTypeThatCannotShowTheScreenIsNamedAsTheReason) {
    struct Case {
        const char* program;
        const char* name;
        bool term_unset;  // else TERM=dumb
        const char* message;
    };
    const Case cases[] = {
        {PK_PELIKONSTI_BIN, "pelikonsti", false,
         "päätetyyppi dumb (TERM) ei pysty näyttämään ohjelman ruutua."},
        {PK_KONSTIKO_BIN, "konstiko", false,
         "päätetyyppi dumb (TERM) ei pysty näyttämään ohjelman ruutua."},
        {PK_PELIKONSTI_BIN, "pelikonsti", true,
         "päätetyyppiä ei ole annettu (TERM), joten ohjelman ruutua ei voi näyttää."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.term_unset ? ", TERM unset" : ", TERM=dumb"));
        BrowserCatalogue cat;
        PtyOptions o = cat.browser();
        o.argv = {c.program};
        if (c.term_unset) {
            o.unset = {"TERM"};
        } else {
            o.env = {"TERM=dumb"};
        }
        PtySession pty;
        ASSERT_TRUE(pty.start(o));
        EXPECT_EQ(pty.wait_for_exit(), 1);
        EXPECT_EQ(pty.all_stderr, std::string(c.name) + ": " + c.message + "\n");
        EXPECT_EQ(pty.all_output, "");
        EXPECT_EQ(pty.termios_snapshot(), pty.termios_at_start);
    }
}

// Ctrl-Z where a job-control shell knows only a wrapper (sh -c here, make in `make run`): the
// shell sees the wrapper stop and takes the terminal back at once, the browser stops with it,
// and fg continues the whole job, which the browser takes as its continuation, not as a stop
// still to make. Twice, with the terminal modes the shell's own at its prompt each time.
TEST(Suspend, CtrlZUnderAWrapperStopsOnceAndFgBringsTheScreenBack) {
    BrowserCatalogue cat;
    PtyOptions o = cat.browser();
    // The shell's prompt and job notices go to standard error: here the terminal.
    o.argv = {"bash", "-c",
              "PS1='KEHOTE$ ' HISTFILE=/dev/null exec bash --norc --noprofile -i 2>&1"};
    PtySession pty;
    ASSERT_TRUE(pty.start(o));
    ASSERT_TRUE(pty.wait_for_text("KEHOTE$"));
    ASSERT_TRUE(pty.wait_for_settle());
    std::string shell_modes = pty.termios_snapshot();
    pty.send(std::string("sh -c '") + PK_PELIKONSTI_BIN + "; echo LOPPU $?'\r");
    ASSERT_TRUE(pty.wait_for_text(" 1/20 "));
    ASSERT_TRUE(pty.wait_for_settle());
    pid_t program = child_of(child_of(pty.pid()));
    ASSERT_GT(program, 0);
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        pty.send("\x1a");
        for (int i = 0; i < 100 && occurrences(pty.all_output, "Stopped") < size_t(n); ++i)
            pty.pump(100);
        ASSERT_EQ(occurrences(pty.all_output, "Stopped"), size_t(n)) << pty.screen().dump();
        // The shell takes commands again: its answer, not the line typed, shows.
        pty.send("echo TAUKO$((10+" + std::to_string(n) + "))\r");
        ASSERT_TRUE(pty.wait_for_text("TAUKO1" + std::to_string(n)));
        ASSERT_TRUE(pty.wait_for_settle());
        EXPECT_TRUE(pty.screen_contains("Stopped")) << "on the screen shown";
        EXPECT_EQ(process_state(program), 'T');
        EXPECT_TRUE(pty.screen().cursor_visible());
        EXPECT_EQ(pty.termios_snapshot(), shell_modes);
        pty.send("fg\r");
        pty.send("\x1b[B");
        ASSERT_TRUE(pty.wait_for_text(" " + std::to_string(n + 1) + "/20 "));
        ASSERT_TRUE(pty.wait_for_settle());
        EXPECT_TRUE(pty.screen().on_alternate_screen());
        EXPECT_FALSE(pty.screen_contains("KEHOTE")) << pty.screen().dump();
        EXPECT_NE(process_state(program), 'T');
    }
    pty.send("\x1bl\r");
    ASSERT_TRUE(pty.wait_for_text("LOPPU 0"));
    ASSERT_TRUE(pty.wait_for_settle());
    EXPECT_FALSE(pty.screen().on_alternate_screen());
    EXPECT_TRUE(pty.screen().cursor_visible());
    EXPECT_EQ(pty.termios_snapshot(), shell_modes);
    expect_meta_taken_and_given_back(pty.all_output);
    pty.send("exit\r");
    EXPECT_EQ(pty.wait_for_exit(), 0);
}

// The window resized while the program is stopped: at fg its size is read again and the tall
// mode chosen again for it.
TEST(Suspend, TheTallModeIsChosenAgainForAWindowResizedWhileStopped) {
    struct Case {
        int rows;
        const char* shows;
        int row;           // a row of the screen then
        const char* text;  // and what it begins with
    };
    const Case cases[] = {
        {45, "PELIKONSTI V3.5", 4, "                                PELIKONSTI V3.5"},
        {40, "nyt 80×40.", 2, "Tarvitaan vähintään 80×43,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows");
        BrowserCatalogue cat;
        PtyOptions o = under_job_control(cat);
        o.rows = 50;
        PtySession pty;
        ASSERT_TRUE(pty.start(o));
        ASSERT_TRUE(pty.wait_for_text(" 1/20 "));
        pty.send("\x1bm");
        ASSERT_TRUE(pty.wait_for_text("JATKAAKSESI"));
        pty.send("\x1a");
        ASSERT_TRUE(pty.wait_for_text("PYSAYTETTY 1"));
        pty.resize(c.rows, 80);
        pty.send("\r");
        ASSERT_TRUE(pty.wait_for_text(c.shows));
        ASSERT_TRUE(pty.wait_for_settle());
        EXPECT_TRUE(pty.screen().row_text(c.row).starts_with(c.text)) << pty.screen().dump();
        EXPECT_FALSE(pty.screen_contains("80×50"));
    }
}

}  // namespace
