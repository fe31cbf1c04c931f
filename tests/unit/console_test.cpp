// The console's drawing operations on the screen record, and its keyboard: read_key with
// extended keys, the editing keys of read_line and read_field, Ctrl-Break, delays on the virtual
// clock, and the case fold of code page 437; and the signals and standard streams that a child
// process starts with, and whole writes.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "console/child_process.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/failure.h"
#include "console/fd_io.h"
#include "support/test_backend.h"
#include "support/test_catalogue.h"

namespace {

Screen fresh_screen(uint8_t attr = 0x1E) {
    Screen s;
    reset_screen(s, 25, attr);
    return s;
}

TEST(ScreenOps, WriteWrapsAndScrollsInCurrentColours) {
    Screen s = fresh_screen();
    screen_goto(s, 79, 1);
    screen_write(s, "ab");
    EXPECT_EQ(screen_text(s, 79, 1, 2), "ab");
    EXPECT_EQ(s.cursor_x, 1);
    EXPECT_EQ(s.cursor_y, 2);
    screen_goto(s, 1, 2);
    screen_write(s, "second");
    screen_set_text_background(s, 4);
    screen_goto(s, 1, 25);
    screen_write(s, "last\n");
    EXPECT_EQ(screen_text(s, 1, 24, 4), "last");  // everything moved up one row
    EXPECT_EQ(screen_text(s, 1, 1, 6), "second");
    EXPECT_TRUE(colours_are(s, 1, 25, 80, 0x0E, 4));
    EXPECT_EQ(s.cursor_x, 5);
    EXPECT_EQ(s.cursor_y, 25);
}

TEST(ScreenOps, WritingTheLastCellScrolls) {
    Screen s = fresh_screen();
    screen_goto(s, 1, 1);
    screen_write(s, "x");
    screen_goto(s, 80, 25);
    screen_write(s, "y");
    EXPECT_EQ(screen_text(s, 80, 24, 1), "y");
    EXPECT_EQ(s.cursor_y, 25);
    screen_put_cell(s, 80, 25, 0xDB);
    EXPECT_EQ(cell_at(s, 80, 25).ch, U'\u2588');
    EXPECT_EQ(cell_at(s, 80, 24).ch, U'y');
}

TEST(ScreenOps, ControlCodes) {
    Screen s = fresh_screen();
    screen_goto(s, 5, 3);
    screen_write(s,
                 "ab\x08"
                 "c\x07\r"
                 "d\ne");
    EXPECT_EQ(screen_text(s, 1, 3, 6), "d   ac");
    EXPECT_EQ(screen_text(s, 2, 4, 1), "e");
    EXPECT_EQ(s.bells, 1);
    screen_goto(s, 1, 10);
    screen_write(s, "\x08\x08");
    EXPECT_EQ(s.cursor_x, 1);
    screen_write(s, "\x0A\x0D\x08", false);
    EXPECT_EQ(screen_text(s, 1, 10, 3), "\x0A\x0D\x08");
}

TEST(ScreenOps, ColoursGotoAndPutCell) {
    Screen s = fresh_screen(0x00);
    screen_set_text_color(s, 47);
    screen_set_text_background(s, 9);
    EXPECT_EQ(s.attr, make_attr(15, 1, true));
    screen_set_text_color(s, 7);
    EXPECT_EQ(s.attr, make_attr(7, 1, false));
    screen_goto(s, 10, 10);
    screen_goto(s, 81, 1);
    screen_goto(s, 1, 26);
    screen_goto(s, 0, 5);
    EXPECT_EQ(s.cursor_x, 10);
    EXPECT_EQ(s.cursor_y, 10);
    screen_put_cell(s, 3, 3, 'Q');
    EXPECT_EQ(cell_at(s, 3, 3), (Cell{U'Q', 0x00}));
    EXPECT_EQ(s.cursor_x, 10);
}

// A wide character takes a left half and a right half in its colours, and whatever overwrites
// one half blanks the other in that half's colours. Row 3 starts with two wide characters at
// columns 10 and 12 in yellow on blue; each case draws in white on red.
TEST(ScreenOps, WideCharactersNeverLeaveAHalf) {
    const Cell blank{U' ', 0x1E}, left1{U'\u4E2D', 0x1E, 2}, left2{U'\u6587', 0x1E, 2};
    const Cell right{0, 0x1E, 0}, new_right{0, 0x4F, 0};
    struct Case {
        const char* name;
        std::function<void(Screen&)> draw;
        std::vector<Cell> cells;  // columns 9 to 14
        int cursor_x;
    };
    const Case cases[] = {
        {"as written", [](Screen&) {}, {blank, left1, right, left2, right, blank}, 14},
        {"a narrow one on a left half",
         [](Screen& s) {
             screen_goto(s, 10, 3);
             screen_write(s, "a");
         },
         {blank, Cell{U'a', 0x4F}, blank, left2, right, blank},
         11},
        {"a narrow one on a right half",
         [](Screen& s) {
             screen_goto(s, 11, 3);
             screen_write(s, "b");
         },
         {blank, blank, Cell{U'b', 0x4F}, left2, right, blank},
         12},
        {"a cell put on a right half keeps its colours",
         [](Screen& s) { screen_put_cell(s, 11, 3, 'c'); },
         {blank, blank, Cell{U'c', 0x1E}, left2, right, blank},
         14},
        {"a wide one across two",
         [](Screen& s) {
             screen_goto(s, 11, 3);
             screen_write_char(s, U'\u5B57', 2);
         },
         {blank, blank, Cell{U'\u5B57', 0x4F, 2}, new_right, blank, blank},
         13},
        {"a wide one on a wide one",
         [](Screen& s) {
             screen_goto(s, 12, 3);
             screen_write_char(s, U'\u5B57', 2);
         },
         {blank, left1, right, Cell{U'\u5B57', 0x4F, 2}, new_right, blank},
         14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s = fresh_screen();
        screen_goto(s, 10, 3);
        screen_write_char(s, U'\u4E2D', 2);
        screen_write_char(s, U'\u6587', 2);
        s.attr = 0x4F;
        c.draw(s);
        for (int x = 9; x <= 14; ++x)
            EXPECT_EQ(cell_at(s, x, 3), c.cells[static_cast<size_t>(x - 9)]) << "column " << x;
        EXPECT_EQ(s.cursor_x, c.cursor_x);
    }
}

// A wide character fits up to the last column; at the last column it would not, and one
// replacement cell stands there instead, so that the columns never shift.
TEST(ScreenOps, WideCharacterAtTheRightEdge) {
    struct Case {
        int x, y;
        Cell at_x;
        int cursor_x, cursor_y;
    };
    const Case cases[] = {
        {79, 3, Cell{U'\u4E2D', 0x1E, 2}, 1, 4},
        {80, 3, Cell{replacement_char, 0x1E}, 1, 4},
        {80, 25, Cell{replacement_char, 0x1E}, 1, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        Screen s = fresh_screen();
        screen_goto(s, c.x, c.y);
        screen_write_char(s, U'\u4E2D', 2);
        int row = c.y == 25 ? 24 : c.y;  // the screen scrolled under a write at the last cell
        EXPECT_EQ(cell_at(s, c.x, row), c.at_x);
        if (c.x < 80) {
            EXPECT_EQ(cell_at(s, c.x + 1, row), (Cell{0, 0x1E, 0}));
        }
        EXPECT_EQ(s.cursor_x, c.cursor_x);
        EXPECT_EQ(s.cursor_y, c.cursor_y);
    }
}

TEST(ScreenOps, InsertAndDeleteLine) {
    Screen s = fresh_screen(0x07);
    for (int row = 1; row <= 25; ++row) {
        screen_goto(s, 1, row);
        screen_write(s, std::string(1, static_cast<char>('A' + row - 1)));
    }
    screen_set_text_background(s, 3);
    screen_goto(s, 1, 2);
    screen_insert_line(s);
    EXPECT_EQ(screen_text(s, 1, 1, 1), "A");
    EXPECT_TRUE(colours_are(s, 1, 2, 80, 7, 3));
    EXPECT_EQ(screen_text(s, 1, 3, 1), "B");
    EXPECT_EQ(screen_text(s, 1, 25, 1), "X");  // Y dropped off the bottom
    screen_delete_line(s);
    EXPECT_EQ(screen_text(s, 1, 2, 1), "B");
    EXPECT_EQ(screen_text(s, 1, 24, 1), "X");
    EXPECT_TRUE(colours_are(s, 1, 25, 80, 7, 3));
}

// Rows inserted, deleted and scrolled in any mix give the cells that a screen of rows copied
// one by one would hold.
TEST(ScreenOps, MovedRowsHoldWhatCopiedRowsWould) {
    std::mt19937 random(14);
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    Screen s = fresh_screen(0x07);
    std::vector<std::string> model(26, std::string(80, ' '));  // model[y] is row y
    auto blank = std::string(80, ' ');
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        int op = pick(1, 4);
        if (op == 1 || op == 2) {
            int y = pick(1, 25);
            screen_goto(s, 1, y);
            op == 1 ? screen_delete_line(s) : screen_insert_line(s);
            if (op == 1) {
                model.erase(model.begin() + y);
                model.push_back(blank);
            } else {
                model.insert(model.begin() + y, blank);
                model.pop_back();
            }
        } else if (op == 3) {
            int x = pick(1, 79), y = pick(1, 25);
            char letter = static_cast<char>('a' + pick(0, 25));
            screen_goto(s, x, y);
            screen_write(s, std::string(1, letter));
            model[static_cast<size_t>(y)][static_cast<size_t>(x - 1)] = letter;
        } else {
            screen_goto(s, 80, 25);
            screen_write(s, "#");  // the last cell: the screen scrolls up
            model[25][79] = '#';
            model.erase(model.begin() + 1);
            model.push_back(blank);
        }
        for (int y = 1; y <= 25; ++y)
            ASSERT_EQ(screen_text(s, 1, y, 80), model[static_cast<size_t>(y)]) << "row " << y;
    }
}

// Runs a console body on the test console and returns its exit code.
int run_console(TestBackend& backend, const std::function<void()>& body) {
    return run_console_program(backend, body);
}

TEST(ReadLine, EditingKeys) {
    struct Case {
        const char* name;
        std::string first;   // keys of an earlier entry, ended by Enter, or nothing
        std::string second;  // keys of the entry under test
        std::string result;
    };
    const Case cases[] = {
        {"plain", "", "abc\r", "abc"},
        {"backspace", "", "abc\x08\x08z\r", "az"},
        {"ctrl-s deletes one", "", "abc\x13\r", "ab"},
        {"escape deletes all", "",
         "abc\x1b"
         "d\r",
         "d"},
        {"ctrl-a deletes all", "",
         "abc\x01"
         "e\r",
         "e"},
        {"ctrl-d brings back one", "hello\r", "\x04\x04\r", "he"},
        {"ctrl-f brings back the rest", "hello\r", "h\x06\r", "hello"},
        {"ctrl-d past the previous entry", "hi\r", "xyz\x04\r", "xyz"},
        {"control keys ignored", "",
         "a\x02\x09"
         "b\r",
         "ab"},
        {"code page 437 letters kept", "", "p\x84\x84\r", "p\x84\x84"},
        {"at most 126", "", std::string(130, 'q') + "\r", std::string(126, 'q')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestBackend backend;
        backend.keys(c.first).keys(c.second);
        bool previous_entry = !c.first.empty();
        std::string typed;
        run_console(backend, [&] {
            set_color_mode();
            if (previous_entry) read_line();
            typed = read_line();
        });
        EXPECT_EQ(typed, c.result);
    }
    TestBackend backend;
    backend.key('a').extended(72).extended(75).key('b').key('\r');
    std::string typed;
    run_console(backend, [&] { typed = read_line(); });
    EXPECT_EQ(typed, "ab");
}

TEST(ReadLine, EchoesAndEndsOnTheNextRow) {
    TestBackend backend;
    backend.keys("ab\x08z\r");
    run_console(backend, [] {
        set_color_mode();
        goto_xy(10, 5);
        read_line();
    });
    EXPECT_EQ(screen_text(Console.screen, 10, 5, 3), "az ");
    EXPECT_EQ(Console.screen.cursor_x, 1);
    EXPECT_EQ(Console.screen.cursor_y, 6);
}

FieldInput field;
int idle_runs;

TEST(ReadField, EditingKeysAndEscape) {
    struct Case {
        const char* name;
        std::string keys;
        FieldInput result;
    };
    const Case cases[] = {
        {"plain", "abc\r", {"abc", false}},
        {"empty", "\r", {"", false}},
        {"backspace and ctrl-s", "abc\x08\x13z\r", {"az", false}},
        {"ctrl-a deletes all", "abc\x01z\r", {"z", false}},
        {"escape cancels", "abc\x1b", {"abc", true}},
        {"escape on an empty entry cancels", "\x1b", {"", true}},
        {"ctrl-d brings back one of the previous text", "\x04\x04\r", {"ka", false}},
        {"ctrl-f brings back the rest, up to the length", "k\x06\r", {"kaappikelloka", false}},
        {"control keys ignored",
         "a\x02\x09"
         "b\r",
         {"ab", false}},
        {"at most the given length", std::string(20, 'q') + "\r", {std::string(13, 'q'), false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestBackend backend;
        backend.keys(c.keys).key('x');
        run_console(backend, [] {
            set_color_mode();
            goto_xy(60, 1);
            field = read_field(13, "kaappikellokaappi");
        });
        EXPECT_EQ(field.text, c.result.text);
        EXPECT_EQ(field.cancelled, c.result.cancelled);
        // The echo stays within the entry's columns and the cursor stays on its row.
        EXPECT_EQ(screen_text(Console.screen, 60, 1, 14),
                  c.result.text + std::string(14 - c.result.text.size(), ' '));
        EXPECT_EQ(Console.screen.cursor_y, 1);
        EXPECT_EQ(Console.screen.cursor_x, 60 + static_cast<int>(c.result.text.size()));
        EXPECT_EQ(backend.steps_left(), 1u) << "the field read past its end";
    }
}

TEST(ReadField, IdleRunsWhileNoKeyWaitsAndLeavesCursorAndColours) {
    TestBackend backend;
    backend.key('a').pause(3500).key('b').key('\r');
    idle_runs = 0;
    run_console(backend, [] {
        set_color_mode();
        set_text_color(14);
        set_text_background(2);
        goto_xy(30, 4);
        field = read_field(10, "", [] {
            ++idle_runs;
            set_text_color(1);
            set_text_background(7);
            goto_xy(70, 20);
            write_text("*");
        });
    });
    EXPECT_EQ(field.text, "ab");
    // Not while a key waits; about once a second during the pause.
    EXPECT_GE(idle_runs, 3);
    EXPECT_LE(idle_runs, 5);
    EXPECT_EQ(screen_text(Console.screen, 30, 4, 3), "ab ");
    EXPECT_TRUE(colours_are(Console.screen, 30, 4, 2, 14, 2));
    EXPECT_EQ(Console.screen.cursor_x, 32);
    EXPECT_EQ(Console.screen.cursor_y, 4);
}

TEST(CaseFold, CapitalsWhereCodePage437HasBothForms) {
    // The capital of a code point by Unicode's rules for the scripts that code page 437 holds:
    // ASCII, Latin-1 (but the multiplication and division signs, and ß and ÿ, whose capitals lie
    // elsewhere) and Greek (but final sigma).
    auto unicode_capital = [](char32_t c) -> char32_t {
        if (c >= U'a' && c <= U'z') return c - 32;
        if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
        if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
        return c;
    };
    int folded = 0;
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        auto byte = static_cast<uint8_t>(b);
        char32_t glyph = cp437_to_unicode(byte);
        char32_t capital = unicode_capital(glyph);
        int capital_byte = capital == glyph ? -1 : unicode_to_cp437(capital);
        uint8_t expected = capital_byte >= 0 ? static_cast<uint8_t>(capital_byte) : byte;
        EXPECT_EQ(cp437_fold_case(byte), expected);
        EXPECT_EQ(cp437_fold_case(cp437_fold_case(byte)), cp437_fold_case(byte));
        if (cp437_fold_case(byte) != byte) ++folded;
    }
    // a-z and the pairs Ç ü é ä å æ ö ñ σ φ.
    EXPECT_EQ(folded, 26 + 10);
    // No capital has more than one small letter: the search looks for two forms of a character.
    for (int capital = 0; capital < 256; ++capital) {
        int forms = 0;
        for (int b = 0; b < 256; ++b)
            forms += cp437_fold_case(static_cast<uint8_t>(b)) == capital;
        EXPECT_LE(forms, 2) << capital;
    }
    const std::pair<const char*, const char*> finnish[] = {
        {"ä", "Ä"}, {"ö", "Ö"}, {"å", "Å"}, {"é", "É"}, {"ü", "Ü"}};
    for (const auto& [small, capital] : finnish) {
        SCOPED_TRACE(small);
        EXPECT_EQ(cp437_fold_case(static_cast<uint8_t>(cp437(small)[0])),
                  static_cast<uint8_t>(cp437(capital)[0]));
    }
}

TEST(Keyboard, ExtendedKeyGivesZeroThenScanCode) {
    int codes[3] = {};
    TestBackend backend;
    backend.extended(72).key('x');
    run_console(backend, [&] {
        for (int& c : codes)
            c = read_key();
    });
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[1], 72);
    EXPECT_EQ(codes[2], 'x');
}

TEST(Keyboard, CtrlBreakEndsWith255AndCaret) {
    TestBackend backend;
    backend.keys("ab\x03");
    int code = run_console(backend, [] {
        set_color_mode();
        read_line();
    });
    EXPECT_EQ(code, 255);
    EXPECT_EQ(backend.final_text, "^C\r\n");
}

// Ctrl-Space gives 0 and scan code 3, which is not Ctrl-C, even when the 0 has been taken and
// the program polls before it takes the 3.
TEST(Keyboard, ScanCodeThreeIsNoBreak) {
    int codes[3] = {};
    TestBackend backend;
    backend.extended(3).key('x');
    int code = run_console(backend, [&] {
        codes[0] = read_key();
        key_pressed();
        codes[1] = read_key();
        codes[2] = read_key();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[1], 3);
    EXPECT_EQ(codes[2], 'x');
}

TEST(Keyboard, KeysTypedDuringADelayStayQueued) {
    bool pressed_before = true, pressed_after = false;
    int first = 0;
    int64_t took = 0;
    TestBackend backend;
    backend.pause(500).key('k');
    run_console(backend, [&] {
        pressed_before = key_pressed();
        int64_t start = Console.backend->monotonic_ms();
        delay_ms(12000);
        took = Console.backend->monotonic_ms() - start;
        pressed_after = key_pressed();
        first = read_key();
    });
    EXPECT_FALSE(pressed_before);
    EXPECT_EQ(took, 12000);
    EXPECT_TRUE(pressed_after);
    EXPECT_EQ(first, 'k');
}

TEST(Failure, HeldErrorSkipsWritesUntilChecked) {
    TestBackend backend;
    int code = run_console(backend, [] {
        set_color_mode();
        hold_error(error_file_not_found);
        write_text("hidden");
        check_io("somewhere");
    });
    EXPECT_EQ(code, 2);
    EXPECT_EQ(failure_report(), "Runtime error 2 at somewhere.");
    EXPECT_EQ(screen_text(Console.screen, 1, 1, 6), "      ");
}

// A child starts with every signal at its default and none blocked, whatever the program
// ignores or blocks: each case sends the child the signal, which must end it.
TEST(ChildProcess, StartsWithEverySignalAtItsDefault) {
    struct Case {
        const char* name;
        int sig;
        bool blocked;  // blocked in the program, else ignored
    };
    const Case cases[] = {
        {"SIGPIPE ignored", SIGPIPE, false},
        {"SIGINT ignored", SIGINT, false},
        {"SIGUSR1 ignored", SIGUSR1, false},
        {"SIGTERM blocked", SIGTERM, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct sigaction ignore {
        }, old_action{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigset_t only, old_mask;
        sigemptyset(&only);
        sigaddset(&only, c.sig);
        if (c.blocked) {
            sigprocmask(SIG_BLOCK, &only, &old_mask);
        } else {
            sigaction(c.sig, &ignore, &old_action);
        }
        std::string script = "kill -" + std::to_string(c.sig) + " $$; exit 3";
        const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
        int status = 0;
        int error = run_child_process(argv, ChildStreams{}, status);
        if (c.blocked) {
            sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        } else {
            sigaction(c.sig, &old_action, nullptr);
        }
        EXPECT_EQ(error, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
    }
}

TEST(ChildProcess, TakesItsInputFromTheDescriptorAndItsOutputGoesNowhere) {
    int job[2];
    ASSERT_EQ(pipe(job), 0);
    ASSERT_EQ(write(job[1], "JOB\n", 4), 4);
    close(job[1]);
    const char* argv[] = {"/bin/sh", "-c",
                          "read line && [ \"$line\" = JOB ] && "
                          "[ \"$(readlink /proc/$$/fd/1)\" = /dev/null ] && "
                          "[ \"$(readlink /proc/$$/fd/2)\" = /dev/null ]",
                          nullptr};
    int status = -1;
    EXPECT_EQ(run_child_process(argv, ChildStreams{job[0], true}, status), 0);
    close(job[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const char* missing[] = {"no-such-program-anywhere", nullptr};
    EXPECT_EQ(run_child_process(missing, ChildStreams{}, status), ENOENT);
    EXPECT_EQ(status, -1);
}

// A descriptor that would block takes the rest once its reader catches up; one whose reader has
// gone fails with the write's own error.
TEST(WriteWhole, WaitsForADescriptorThatWouldBlockAndReportsOneThatFails) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) | O_NONBLOCK), 0);
    std::string bytes(1 << 20, 'x');
    for (size_t i = 0; i < bytes.size(); i += 4093)
        bytes[i] = static_cast<char>(i / 4093);
    std::string got;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(p[0], buffer, sizeof buffer)) > 0)
            got.append(buffer, static_cast<size_t>(n));
    });
    bool written = write_whole(p[1], bytes);
    close(p[1]);
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(got, bytes);

    ASSERT_EQ(pipe(p), 0);
    close(p[0]);
    auto old_handler = signal(SIGPIPE, SIG_IGN);
    errno = 0;
    EXPECT_FALSE(write_whole(p[1], "lost"));
    EXPECT_EQ(errno, EPIPE);
    signal(SIGPIPE, old_handler);
    close(p[1]);
}

}  // namespace
