// The settings file CFG: how a hand-edited file is read, validated and written back, and the
// browser's start-up and shutdown around it, including the quit confirmation.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "browser/pelikonsti.h"
#include "browser/settings.h"
#include "console/console.h"
#include "console/failure.h"
#include "support/test_catalogue.h"

namespace {

// CFG as the browser writes it with the default settings, line by line.
std::string default_cfg() {
    const char* lines[] = {
        "+ +=valitsin jää katsomasi vinkin kohdalle ja",
        "  -=valitsin palaa aina pelilistan alkuun.",
        "",
        "Pelilistan värien määritys:",
        "",
        "0 Pelilistan tekstin väri (0-15)",
        "15 Valittuna olevan pelin väri (0-15)",
        "15 Reunojen väri (0-15)",
        "3 Pelilistan taustaväri (0-7)",
        "5 Valittuna olevan valikon taustaväri (0-7)",
        "1 Taustan väri (0-7)",
        "1 Valitsimen väri (0-7)",
        "",
        "Vinkkien katsonnan värien määritys:",
        "",
        "1 Valikon väri (0-7)",
        "15 Valikon tekstin väri (0-15)",
        "3 Tausta (0-7)",
        "0 Tekstiväri (0-15)",
        "15 Laitteistovaatimuksien, valmistajan yms. tekstiväri (0-15)",
        "",
        "",
        "Värien vaihtaminen vaikuttaa joissakin kohdissa muuhunkin kuin pelkästään",
        "siihen mitä on ilmoitettu (esim. pelilistan taustavärin vaihto vaikuttaa myös",
        "valikkojen väriin).",
        "",
        "Värien numerot:",
        "",
        " 0 = Musta",
        " 1 = Sininen",
        " 2 = Vihreä",
        " 3 = Syaani",
        " 4 = Punainen",
        " 5 = Violetinpunainen",
        " 6 = Ruskea",
        " 7 = Vaaleanharmaa",
        " 8 = Tummanruskea",
        " 9 = Vaaleansininen",
        "10 = Vaaleanvihreä",
        "11 = Vaalea syaani",
        "12 = Vaaleanpunainen",
        "13 = Vaalea violetinpunainen",
        "14 = Keltainen",
        "15 = Valkoinen",
    };
    std::string out;
    // The last line gets its CR LF like the rest, so the text ends with a line break and can be
    // compared byte for byte with a written file.
    for (const char* line : lines)
        out += cp437(line) + "\r\n";
    return out;
}

// A CFG with the twelve numbers given as the text of their lines.
std::string cfg_with(char mode, const std::vector<std::string>& numbers) {
    std::string out(1, mode);
    out += "\r\n\r\n\r\n\r\n\r\n";
    for (size_t i = 0; i < numbers.size(); ++i) {
        out += numbers[i] + "\r\n";
        if (i == 6) out += "\r\nheading\r\n\r\n";
    }
    return out;
}

TEST(Settings, WrittenFileIsTheDocumentedFortyFourLines) {
    // Settings is a global that runs of the browser in other tests fill from their CFG, so it is
    // put back to the defaults before it is formatted.
    Settings = SettingsRecord{};
    EXPECT_EQ(format_settings(), default_cfg());
}

// The sample's CFG, the default settings file in UTF-8 as the catalogue ships it.
std::string sample_cfg() {
    return read_bytes(std::string(PK_SAMPLE_DIR) + "/CFG");
}

// CFG is written back in the encoding it was read in: a user who saved it in UTF-8 from their
// editor, with or without a byte order mark, finds it unchanged but for the mode.
TEST(Settings, CfgKeepsItsEncoding) {
    struct Case {
        const char* what;
        std::string cfg;
    };
    const Case cases[] = {
        {"code page 437", default_cfg()},
        {"UTF-8", sample_cfg()},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + sample_cfg()},
    };
    ASSERT_NE(sample_cfg(), default_cfg());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BrowserRun r;
        size_t mode = c.cfg.find('+');
        ASSERT_LE(mode, 3u);
        std::string before = c.cfg;
        before[mode] = '-';
        r.catalogue.write("CFG", before);
        r.backend.keys("+").key(27).key(13);
        r.run();
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.catalogue.read("CFG"), c.cfg);
        EXPECT_EQ(exit_notes(), "");
    }
}

TEST(Settings, QuitRewritesCfgByteForByte) {
    BrowserRun r;
    r.catalogue.write("CFG", default_cfg());
    r.backend.key(27).key(13);
    r.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.catalogue.read("CFG"), default_cfg());
    EXPECT_EQ(Settings, SettingsRecord{});
}

TEST(Settings, ModeChangeIsSavedAndOddModesSurvive) {
    BrowserRun r;
    std::string cfg = default_cfg();
    cfg[0] = '-';
    r.catalogue.write("CFG", cfg);
    r.backend.keys("+").key(27).key(13);
    r.run();
    EXPECT_EQ(r.catalogue.read("CFG"), default_cfg());

    // A mode that is neither plus nor minus is kept when no mode key is pressed. The text in cfg
    // still differs from the default file in its first byte alone.
    BrowserRun odd;
    cfg[0] = 'x';
    odd.catalogue.write("CFG", cfg);
    odd.backend.key(27).key(13);
    odd.run();
    EXPECT_EQ(odd.catalogue.read("CFG"), cfg);
}

// One CFG text and the whole record expected after start-up, so that a wrong value in a field the
// case is not about shows too.
struct ReadCase {
    const char* name;
    std::string cfg;
    SettingsRecord expected;
};

// The default record with one field and, if given, the mode replaced. The pointer to member lets a
// table row name the field it is about.
SettingsRecord with(int16_t SettingsRecord::*field, int16_t value, char mode = '+') {
    SettingsRecord s;
    s.selector_mode = mode;
    s.*field = value;
    return s;
}

TEST(Settings, ReadingAndValidation) {
    const std::vector<std::string> d = {"0", "15", "15", "3", "5", "1",
                                        "1", "1",  "15", "3", "0", "15"};
    auto change = [&d](size_t i, const std::string& v) {
        std::vector<std::string> n = d;
        n[i] = v;
        return n;
    };
    const ReadCase cases[] = {
        {"defaults", cfg_with('+', d), SettingsRecord{}},
        {"hexadecimal", cfg_with('+', change(0, "$0A")),
         with(&SettingsRecord::list_text_color, 10)},
        {"plus sign", cfg_with('+', change(0, "+7")), with(&SettingsRecord::list_text_color, 7)},
        {"minus one is replaced", cfg_with('+', change(1, "-1")), SettingsRecord{}},
        {"65535 is minus one", cfg_with('+', change(1, "65535")), SettingsRecord{}},
        {"65536 plus a colour", cfg_with('+', change(0, "65545")),
         with(&SettingsRecord::list_text_color, 9)},
        {"$FFFFFFFF is minus one", cfg_with('+', change(2, "$FFFFFFFF")), SettingsRecord{}},
        {"8 in a background", cfg_with('+', change(3, "8")), SettingsRecord{}},
        {"16 in a text colour", cfg_with('+', change(0, "16")), SettingsRecord{}},
        {"viewer background out of range", cfg_with('+', change(9, "9")), SettingsRecord{}},
        {"text after the number", cfg_with('+', change(0, "4 whatever 99")),
         with(&SettingsRecord::list_text_color, 4)},
        {"tab before the number", cfg_with('+', change(0, "\t 6")),
         with(&SettingsRecord::list_text_color, 6)},
        {"other mode character", cfg_with('#', d), with(&SettingsRecord::list_text_color, 0, '#')},
        {"a short file takes the replacement values", "+\r\n\r\n\r\n\r\n\r\n2\r\n",
         with(&SettingsRecord::list_text_color, 2)},
        {"an empty file takes them all", "", SettingsRecord{}},
        {"a file that begins with ctrl-z is empty", "\x1A-\r\n", SettingsRecord{}},
        {"ctrl-z ends the file",
         "-\r\n\r\n\r\n\r\n\r\n5\x1A"
         "7\r\n",
         with(&SettingsRecord::list_text_color, 5, '-')},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserRun r;
        r.catalogue.write("CFG", c.cfg);
        r.run();
        EXPECT_EQ(r.exit_code, script_ended_exit_code) << failure_report();
        EXPECT_EQ(Settings, c.expected);
    }
}

// An empty CFG is written back as the default file, which reads back the same: never a
// Ctrl-Z mode with every colour 0, which would draw black on black at every start after.
TEST(Settings, EmptyFileIsWrittenBackAsTheDefaults) {
    BrowserRun r;
    r.catalogue.write("CFG", "");
    r.backend.key(27).key(13);
    r.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.catalogue.read("CFG"), default_cfg());
}

// A start that must fail, with the runtime error code it ends in. As an empty text stands for no
// file here, an empty CFG cannot be a case of this table; it is no failure anyway, as the tests
// above show.
struct StartFailure {
    const char* name;
    std::string cfg;  // empty: no CFG at all
    bool list = true;
    int code;
};

TEST(Settings, StartFailuresEndBeforeTheFirstKey) {
    const std::vector<std::string> d = {"0", "15", "15", "3", "5", "1",
                                        "1", "1",  "15", "3", "0", "15"};
    // Index 4 is the fifth number of the list block. In the next vector 2147483648 is 2^31, one
    // more than the largest signed 32-bit value, so it is refused as a number instead of being cut
    // to 16 bits like 65545.
    std::vector<std::string> word = d;
    word[4] = "five";
    std::vector<std::string> too_big = d;
    too_big[0] = "2147483648";
    std::vector<std::string> long_token = d;
    long_token[0] = std::string(40, '1');
    // Line 8 left empty: the seventh number of the block meets the heading of the next one.
    std::string empty_line =
        "+\r\n\r\n\r\n\r\n\r\n0\r\n15\r\n\r\n3\r\n5\r\n1\r\n1\r\n"
        "\r\nVinkkien katsonnan v\x84rien m\x84\x84ritys:\r\n\r\n1\r\n15\r\n3\r\n0\r\n15\r\n";
    // Code 103 goes with a file that is not there, 106 with text that cannot be read as a number.
    const StartFailure cases[] = {
        {"missing CFG", "", true, 103},
        {"missing game list", default_cfg(), false, 103},
        {"a word for a number", cfg_with('+', word), true, 106},
        {"beyond 32 bits", cfg_with('+', too_big), true, 106},
        {"empty line in a number block", empty_line, true, 106},
        {"a token longer than 32 characters", cfg_with('+', long_token), true, 106},
    };
    for (const StartFailure& c : cases) {
        SCOPED_TRACE(c.name);
        TempCatalogue catalogue;
        catalogue.write_lists(numbered_games(3), numbered_tips(3));
        if (!c.cfg.empty()) catalogue.write("CFG", c.cfg);
        if (!c.list) std::remove((catalogue.path + "/A/AZLISTA").c_str());
        TestBackend backend;
        // The one scripted key is there to stay unread: a count of one step left after the run
        // shows that the failure came before the browser asked for input.
        backend.key('x');
        EXPECT_EQ(run_browser_in(catalogue.path, backend), c.code);
        // rfind with position 0 looks only at the start of the report, so this is a test for a
        // prefix.
        EXPECT_EQ(failure_report().rfind("Runtime error " + std::to_string(c.code) + " at ", 0), 0u)
            << failure_report();
        EXPECT_EQ(backend.steps_left(), 1u) << "a key was read";
        // Only the cleared screen: no text of the list was written.
        EXPECT_EQ(screen_row(Console.screen, 1), "");
        EXPECT_EQ(screen_row(Console.screen, 6), "");
    }
}

TEST(Settings, RandomBytesNeverCrash) {
    std::mt19937 random(1234);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::string junk(static_cast<size_t>(random() % 2000), '\0');
        for (char& c : junk)
            c = static_cast<char>(random());
        BrowserRun r;
        r.catalogue.write("CFG", junk);
        r.run();
        int code = r.exit_code;
        EXPECT_TRUE(code == script_ended_exit_code || code == 106) << code;
        if (code == script_ended_exit_code) {
            EXPECT_GE(Settings.list_background, 0);
            EXPECT_LE(Settings.list_background, 7);
            EXPECT_LE(Settings.viewer_header_color, 15);
        }
    }
}

// The script ends with the box still open, which leaves it on the screen to be examined. The box
// takes columns 1 to 10 of rows 2 to 5; its shadow lies one cell to the right and one row below,
// in column 11 and row 6. The colours are the defaults: 15 on 1 for the chosen line and 0 on 3 for
// the other.
TEST(QuitBox, DrawnUnderTheHintBar) {
    BrowserRun r;
    r.catalogue.write("CFG", default_cfg());
    r.backend.key(27);
    r.run();
    const Screen& s = Console.screen;
    EXPECT_EQ(screen_row(s, 1).substr(0, 12), "  Lopeta    ");
    EXPECT_TRUE(colours_are(s, 1, 1, 10, 15, 5));
    EXPECT_EQ(screen_row(s, 2), "╔════════╗");
    EXPECT_EQ(screen_row(s, 3), "║ KYLLÄ  ║█");
    EXPECT_EQ(screen_row(s, 4), "║ EI     ║█");
    EXPECT_EQ(screen_row(s, 5), "╚════════╝█");
    EXPECT_EQ(screen_text(s, 1, 6, 12), " " + std::string(10, '\xDF') + " ");
    EXPECT_TRUE(colours_are(s, 2, 3, 8, 15, 1));  // chosen
    EXPECT_TRUE(colours_are(s, 3, 4, 2, 0, 3));   // not chosen
    EXPECT_TRUE(colours_are(s, 11, 3, 1, 0, 1));  // shadow
    EXPECT_TRUE(colours_are(s, 2, 6, 10, 0, 1));
    EXPECT_EQ(Browser.end_word, "LOPPU");
}

// Keys sent to the open box and whether they end the browser. An empty list of codes means that
// the box is opened with Alt-L in place of Escape and accepted at once.
struct QuitCase {
    const char* name;
    std::vector<int> codes;  // after Escape; an extended key as 0 and its scan code
    bool ends;
};

TEST(QuitBox, Choices) {
    // Scan codes 80 and 72, down and up, are also the character codes of P and H, which is why
    // those capitals move the choice while a small p does not. The box opens on the choice that
    // quits. Going down twice stays on the second one, with no wrap to the first, and Escape
    // inside the box does not close it.
    const QuitCase cases[] = {
        {"enter at once", {13}, true},
        {"down, enter", {0, 80, 13}, false},
        {"down, up, enter", {0, 80, 0, 72, 13}, true},
        {"P and H move it too", {'P', 13}, false},
        {"H after P", {'P', 'H', 13}, true},
        {"down twice", {0, 80, 0, 80, 13}, false},
        {"other keys do nothing", {27, 0, 75, 0, 77, 9, 'x', 'p', 13}, true},
        {"alt-l opens it", {}, true},
    };
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserRun r;
        r.catalogue.write("CFG", default_cfg());
        if (c.codes.empty()) {
            r.backend.extended(38).key(13);
        } else {
            r.backend.key(27);
            for (int code : c.codes)
                r.backend.key(static_cast<uint8_t>(code));
        }
        r.run();
        // After a refusal the browser is back in the list with no keys left, so the run ends as an
        // exhausted script and end_word is "0" again.
        EXPECT_EQ(r.exit_code, c.ends ? 0 : script_ended_exit_code);
        EXPECT_EQ(Browser.end_word, c.ends ? "LOPPU" : "0");
    }
}

TEST(QuitBox, DecliningLeavesTheListAsItWas) {
    BrowserRun before;
    before.catalogue.write("CFG", default_cfg());
    before.backend.extended(80);
    before.run();
    Screen expected = Console.screen;
    BrowserRun r;
    r.catalogue.write("CFG", default_cfg());
    r.backend.extended(80).key(27).extended(80).key(13);
    r.run();
    for (int y = 1; y <= 25; ++y) {
        for (int x = 1; x <= 80; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const Cell& want = cell_at(expected, x, y);
            const Cell& got = cell_at(Console.screen, x, y);
            // What shows: the glyph's colour where it has one, the background everywhere.
            bool blank = want.ch == U' ';
            bool got_blank = got.ch == U' ';
            if (x == 1 && y == 1) {
                EXPECT_EQ(got.ch, U'\u2588');  // the full block that hides the cursor
                EXPECT_EQ(cell_foreground(got.attr), cell_background(want.attr));
                continue;
            }
            EXPECT_EQ(blank, got_blank);
            if (!blank) {
                EXPECT_EQ(got, want);
            }
            EXPECT_EQ(cell_background(got.attr), cell_background(want.attr));
        }
    }
}

TEST(QuitBox, ClockGoesOnWhileTheBoxWaits) {
    BrowserRun r;
    r.catalogue.write("CFG", default_cfg());
    // Three seconds pass in the script while the box is open, and the clock must show them. The x
    // is a key the box ignores, so the box stays up until the script ends.
    r.backend.key(27).pause(3000).key('x');
    r.run();
    EXPECT_EQ(screen_text(Console.screen, 72, 1, 8), "12:00:03");
}

TEST(Shutdown, ClosingScreenAndExitCode) {
    BrowserRun r;
    r.catalogue.write("CFG", default_cfg());
    r.backend.key(27).key(13);
    r.run();
    EXPECT_EQ(r.exit_code, 0);
    const Screen& s = Console.screen;
    EXPECT_EQ(r.backend.screen_leaves, 1);
    EXPECT_EQ(screen_text(s, 1, 1, 80), "\xC9" + std::string(78, '\xCD') + "\xBB");
    EXPECT_EQ(screen_text(s, 1, 3, 4), "\xBA   ");
    EXPECT_EQ(screen_text(s, 5, 3, 67),
              cp437("ENNEN KUIN KÄYTÄT HUIJAUKSIA, MUISTA OTTAA VARMUUSKOPIOT PELISTÄ JA"));
    EXPECT_EQ(screen_text(s, 72, 3, 9), "        \xBA");
    EXPECT_EQ(screen_text(s, 5, 4, 15), "TALLENTEISTASI.");
    EXPECT_EQ(screen_text(s, 5, 6, 71),
              cp437("JOS SINULLA ON JOTAIN KOMMENTOITAVAA, NIIN LÄHETÄ IHMEESSÄ SÄHKÖPOSTIA."));
    EXPECT_EQ(screen_text(s, 5, 7, 23), cp437("SÄHKÖPOSTIOSOITTEENI ON"));
    EXPECT_TRUE(colours_are(s, 5, 7, 23, 15, 1));
    EXPECT_TRUE(colours_are(s, 29, 7, 5, 3, 1));
    EXPECT_EQ(cell_at(s, 1, 9).ch, U'\u255A');
    EXPECT_EQ(cell_at(s, 80, 9).ch, U'\u255D');
    EXPECT_EQ(screen_row(s, 10), "");
    EXPECT_EQ(screen_row(s, 11), "Kiitos, kun käytit Divivedador!");
    EXPECT_TRUE(colours_are(s, 1, 11, 31, 14, 0));
    EXPECT_EQ(s.cursor_y, 12);
    EXPECT_NE(r.backend.final_text.find("Divivedador"), std::string::npos);
}

// A user who may read the catalogue. A CFG that the user may not write is not replaced, also
// where the directory would take a new file, which is said on standard error at the end: exit
// code 0, no report, the closing screen drawn all the same. One that the user may write in a
// directory that takes no new file is rewritten in place, and nothing is said.
TEST(Shutdown, CfgInAReadOnlyDirectory) {
    struct Case {
        const char* name;
        mode_t cfg_mode;
        mode_t dir_mode;
        bool saved;
    };
    for (const Case& c :
         {Case{"CFG not writable", 0444, 0555, false}, Case{"CFG writable", 0666, 0555, true},
          Case{"CFG not writable in a writable directory", 0444, 0777, false}}) {
        SCOPED_TRACE(c.name);
        BrowserRun r;
        std::string cfg = default_cfg();
        cfg[0] = '-';
        r.catalogue.write("CFG", cfg);
        r.backend.keys("+").key(27).key(13);
        ASSERT_EQ(chmod((r.catalogue.path + "/CFG").c_str(), c.cfg_mode), 0);
        ASSERT_EQ(chmod(r.catalogue.path.c_str(), c.dir_mode), 0);
        // Root passes every permission check, so as root the browser runs in a child that gives
        // up its rights. The run goes back to the directory it started in, which that user must
        // be able to enter: the build directory may lie in a private one.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool root = geteuid() == 0;
            if (chdir("/") != 0 || (root && (setgid(65534) != 0 || setuid(65534) != 0))) _exit(90);
            r.run();
            int code = r.exit_code;
            bool drawn = screen_row(Console.screen, 3).find("ENNEN KUIN") != std::string::npos;
            const std::string& notes = exit_notes();
            bool warned = notes.find("asetuksia ei tallennettu: CFG: ") != std::string::npos &&
                          notes.find(r.catalogue.path) != std::string::npos;
            if (code != 0 || !failure_report().empty()) _exit(92);
            _exit(!drawn ? 91 : warned == c.saved ? 93 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        chmod(r.catalogue.path.c_str(), 0700);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::string expected = cfg;
        if (c.saved) expected[0] = '+';
        EXPECT_EQ(r.catalogue.read("CFG"), expected);
    }
}

// The index counts from 0 and the counter on the screen from 1, so three games give a last index
// of 2 and "1/3" for the first.
TEST(Start, ThreeLinesGiveCounterOneOfThree) {
    BrowserRun r;
    r.catalogue.write("CFG", default_cfg());
    r.run();
    EXPECT_EQ(Browser.last_game_index, 2);
    EXPECT_EQ(screen_text(Console.screen, 57, 6, 5), " 1/3 ");
}

TEST(Start, CountingLines) {
    struct Case {
        const char* list;
        int last;
    };
    // A last line counts with or without its CR LF, and an empty line counts too. LF alone ends no
    // line, so "A\nB\nC\n" is a single one. Ctrl-Z ends the file: A and B count and C does not.
    // That literal is in two pieces because C is a hexadecimal digit and would otherwise become
    // part of the escape.
    const Case cases[] = {
        {"", -1},
        {"A\r\n", 0},
        {"A", 0},
        {"A\r\n\r\n", 1},
        {"A\nB\nC\n", 0},
        {"A\r\nB\x1A"
         "C\r\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        BrowserRun r;
        r.catalogue.write("CFG", default_cfg());
        r.catalogue.write("A/AZLISTA", c.list);
        r.run();
        EXPECT_EQ(Browser.last_game_index, c.last);
    }
}

// The temporary files of CFG saves that were killed (their process has ended) are removed at
// the next start; one of a browser that still saves is left to it.
TEST(Settings, LeftoversOfKilledSavesAreRemovedAtTheNextStart) {
    pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    const std::string dead = ".CFG.tmp-" + std::to_string(ended) + "-1";
    // The process that started this test runs while it runs.
    const std::string live = ".CFG.tmp-" + std::to_string(getppid()) + "-1";
    BrowserRun r;
    r.catalogue.write("CFG", default_cfg());
    for (const std::string& name : {dead, live, std::string(".CFG.tmp-x-1")})
        r.catalogue.write(name, "half");
    r.backend.key(27).key(13);
    r.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(r.catalogue.exists(dead));
    EXPECT_TRUE(r.catalogue.exists(live));
    EXPECT_TRUE(r.catalogue.exists(".CFG.tmp-x-1"));
    EXPECT_EQ(r.catalogue.read("CFG"), default_cfg());
}

}  // namespace
