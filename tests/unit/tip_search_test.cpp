// The search in every tip (F3 in the list) run in-process on the test console: the results
// screen cell for cell, case and the Finnish letters in code page 437 and UTF-8 tips, the lines
// counted, a text found nowhere, Enter into the viewer and back, Esc back to the list, Esc while
// the tips are read, the progress shown meanwhile, and tips that cannot be read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser/browser_state.h"
#include "browser/tip_search.h"
#include "catalogue/journal.h"
#include "console/console.h"
#include "support/test_catalogue.h"

namespace {

// The colours of distinct_colour_cfg().
constexpr int list_text = 14, selected_game = 10, border = 12, list_bg = 3, selector = 4;
constexpr int viewer_bg = 6, header = 13;

enum : uint8_t { f3 = 61, home = 71, up = 72, pgup = 73, end = 79, down = 80, pgdn = 81 };

// A test console whose monotonic clock moves on a millisecond each time it is read, as if each
// step of the program took that long, with the time of day moving along; it keeps every frame.
class BusyBackend : public FrameRecorder {
  public:
    using FrameRecorder::FrameRecorder;
    int64_t monotonic_ms() override { return TestBackend::monotonic_ms() + ++reads_; }
    TimeOfDay time_of_day() override {
        TimeOfDay t = TestBackend::time_of_day();
        int64_t ms =
            ((t.hours * 60LL + t.minutes) * 60 + t.seconds) * 1000 + t.milliseconds + reads_;
        t.milliseconds = static_cast<int>(ms % 1000);
        t.hundredths = t.milliseconds / 10;
        t.seconds = static_cast<int>(ms / 1000 % 60);
        t.minutes = static_cast<int>(ms / 60000 % 60);
        t.hours = static_cast<int>(ms / 3600000 % 24);
        return t;
    }

  private:
    int64_t reads_ = 0;
};

// A run on `games` numbered games with empty tips (but those written after) in the distinct
// colours, the clock at 12:34:56.
BrowserSetup search_setup(int games = 6) {
    BrowserSetup setup;
    setup.games = numbered_games(games);
    setup.cfg = distinct_colour_cfg("+");
    setup.start = TimeOfDay{12, 34, 56, 0, 0};
    return setup;
}

std::string four_digits(int n) {
    std::string text = std::to_string(n);
    return std::string(4 - std::min<size_t>(text.size(), 4), '0') + text;
}

// Writes the tip of game `number` (from 1).
void write_tip(const BrowserRun& r, int number, const std::string& bytes) {
    r.catalogue.write("G/G" + four_digits(number), bytes);
}

// F3, the text (code page 437) and Enter.
void type_search(TestBackend& b, const std::string& text) {
    b.extended(f3).keys(text).key(13);
}

// Runs the browser of `r` on the test console `b` instead of its own; the PC screen it left.
const Screen& run_on(BrowserRun& r, TestBackend& b) {
    r.exit_code = run_browser_in(r.catalogue.path, b);
    return Console.screen;
}

// Columns 4 to 77 of a result's two rows: the name and the count, and the line.
std::string result_name_row(const Screen& s, int slot) {
    return screen_text(s, 4, 4 + 2 * slot, 74);
}
std::string result_line_row(const Screen& s, int slot) {
    return screen_text(s, 6, 5 + 2 * slot, 72);
}

// `name` and `count` as a result's first row shows them, 74 columns.
std::string name_row(const std::string& name, const std::string& count) {
    std::string row = name;
    row.resize(74 - count.size(), ' ');
    return row + count;
}

// `n` double horizontal lines, in UTF-8.
std::string double_edge(int n) {
    std::string edge;
    for (int i = 0; i < n; ++i)
        edge += "═";
    return edge;
}

std::string padded(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
}

TEST(TipSearch, ResultsScreenCellForCell) {
    BrowserRun r(search_setup());
    write_tip(r, 1, "Alku\r\nEi mit\x84\x84n\r\n");
    write_tip(r, 2, "Salasana on KULTA\r\nToinen rivi\r\nkulta taas ja Kulta\r\n");
    write_tip(r, 4, std::string(90, 'x') + "kulta" + std::string(20, 'y') + "\r\n");
    write_tip(r, 5, "Kultainen kyp\xc3\xa4r\xc3\xa4\r\n");
    r.catalogue.write("G/G0003", "Ei mit\x84\x84n\r\n");
    std::filesystem::remove(r.catalogue.path + "/G/G0006");
    type_search(r.backend, "kulta");
    const Screen& s = r.run();
    ASSERT_EQ(r.exit_code, script_ended_exit_code);

    // The hint bar: the keys and the clock.
    EXPECT_EQ(screen_text(s, 1, 1, 80),
              padded("  Enter=Vinkki Esc=Takaisin listaan", 64) + "Kello: 12:34:56k")
        << dump_screen(s);
    EXPECT_TRUE(colours_are(s, 3, 1, 5, border, list_bg));
    EXPECT_TRUE(colours_are(s, 8, 1, 7, list_text, list_bg));
    EXPECT_TRUE(colours_are(s, 16, 1, 3, border, list_bg));
    EXPECT_TRUE(colours_are(s, 72, 1, 7, border, list_bg));
    // The frame with the counter, its shadow, and the bar.
    EXPECT_EQ(screen_row(s, 3), " ╔" + double_edge(69) + " 1/3 ══╗");
    EXPECT_TRUE(colours_are(s, 2, 3, 78, border, list_bg));
    EXPECT_EQ(screen_text(s, 80, 4, 1), "\xDB");
    EXPECT_EQ(screen_text(s, 3, 23, 78), std::string(78, '\xDF'));
    EXPECT_EQ(screen_text(s, 1, 25, 79),
              padded(" HAKU: kulta   3 PELISS\x8E   LUKEMATTA: G\\G0006", 79));
    EXPECT_TRUE(colours_are(s, 1, 25, 79, list_text, list_bg));

    // The games in the list's order, each with its count and its first line, the text marked.
    struct Row {
        std::string name, line;
        int mark_column, mark_length;
    };
    const Row rows[] = {
        {name_row("GAME 0002", "2 RIVI\x8E"), "Salasana on KULTA", 12, 5},
        {name_row("GAME 0004", "1 RIVI"), std::string(8, 'x') + "kulta" + std::string(20, 'y'), 8,
         5},
        {name_row("GAME 0005", "1 RIVI"), "Kultainen kyp\x84r\x84", 0, 5},
    };
    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE("result " + std::to_string(slot));
        const Row& row = rows[slot];
        int fg = slot == 0 ? selected_game : list_text;
        int bg = slot == 0 ? selector : list_bg;
        EXPECT_EQ(result_name_row(s, slot), row.name) << dump_screen(s);
        EXPECT_EQ(result_line_row(s, slot), padded(row.line, 72));
        EXPECT_TRUE(colours_are(s, 3, 4 + 2 * slot, 76, fg, bg));
        EXPECT_TRUE(colours_are(s, 3, 5 + 2 * slot, 3 + row.mark_column, fg, bg));
        EXPECT_TRUE(colours_are(s, 6 + row.mark_column, 5 + 2 * slot, row.mark_length, border, bg));
        int after = 6 + row.mark_column + row.mark_length;
        EXPECT_TRUE(colours_are(s, after, 5 + 2 * slot, 79 - after, fg, bg));
    }
    for (int row = 10; row <= 21; ++row) {
        SCOPED_TRACE("empty row " + std::to_string(row));
        EXPECT_EQ(screen_text(s, 3, row, 76), std::string(76, ' '));
        EXPECT_TRUE(colours_are(s, 3, row, 76, list_text, list_bg));
    }
}

struct ExcerptCase {
    const char* name;
    std::string tip;
    std::string line;  // the excerpt shown, code page 437
    int mark_column;   // where the marked text begins in it
    int mark_length;
};

TEST(TipSearch, TheFirstLineIsCutToFitWithTheTextInSight) {
    std::string utf8_letters;
    for (int i = 0; i < 70; ++i)
        utf8_letters += "\xc3\xa4";
    const ExcerptCase cases[] = {
        {"a short line whole", "ei\r\nvanha KULTA-aarre\r\nkulta\r\n", "vanha KULTA-aarre", 6, 5},
        {"the text at the edge, from the start", std::string(67, '-') + "kulta\r\n",
         std::string(67, '-') + "kulta", 67, 5},
        {"the text past the edge, a few characters before it",
         std::string(68, '-') + "kulta" + std::string(10, '+') + "\r\n",
         std::string(8, '-') + "kulta" + std::string(10, '+'), 8, 5},
        {"UTF-8 counted in characters", utf8_letters + "kulta\r\n",
         std::string(8, '\x84') + "kulta", 8, 5},
        {"the LF of a CR LF is not in the line", "x\r\nkulta\r\n", "kulta", 0, 5},
        {"an LF after it is", "x\r\n\nkulta\r\n", "\nkulta", 1, 5},
        {"a line longer than the excerpt is cut", "kulta" + std::string(100, '=') + "\r\n",
         "kulta" + std::string(67, '='), 0, 5},
    };
    for (const ExcerptCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserRun r(search_setup(1));
        write_tip(r, 1, c.tip);
        type_search(r.backend, "kulta");
        const Screen& s = r.run();
        EXPECT_EQ(result_line_row(s, 0), padded(c.line, 72)) << dump_screen(s);
        EXPECT_TRUE(colours_are(s, 6 + c.mark_column, 5, c.mark_length, border, selector));
        EXPECT_TRUE(colours_are(s, 6, 5, c.mark_column, selected_game, selector));
    }
}

TEST(TipSearch, TheWindowScrollsToKeepTheSelectionInSight) {
    struct Case {
        const char* name;
        std::vector<uint8_t> scans;
        int selected, first_shown;
    };
    const Case cases[] = {
        {"PgDn", {pgdn}, 9, 1},
        {"End", {end}, 11, 3},
        {"End, then Up to the window's top and past it",
         {end, up, up, up, up, up, up, up, up, up},
         2,
         2},
        {"End, then Home", {end, home}, 0, 0},
        {"PgDn twice stops at the last", {pgdn, pgdn}, 11, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserRun r(search_setup(12));
        for (int i = 1; i <= 12; ++i)
            write_tip(r, i, "kulta\r\n");
        type_search(r.backend, "kulta");
        for (uint8_t scan : c.scans)
            r.backend.extended(scan);
        const Screen& s = r.run();
        EXPECT_EQ(TipSearch.selected, c.selected);
        for (int slot = 0; slot < 9; ++slot) {
            int index = c.first_shown + slot;
            EXPECT_EQ(result_name_row(s, slot),
                      name_row("GAME " + four_digits(index + 1), "1 RIVI"))
                << "slot " << slot << "\n"
                << dump_screen(s);
            int bg = index == c.selected ? selector : list_bg;
            EXPECT_EQ(cell_background(cell_at(s, 3, 4 + 2 * slot).attr), bg) << "slot " << slot;
        }
    }
}

struct MatchCase {
    const char* name;
    std::string tip;   // the bytes of the one tip
    std::string text;  // typed, code page 437
    int lines;         // lines that hold it; 0: found nowhere
};

TEST(TipSearch, CaseLettersAndLinesInBothEncodings) {
    const MatchCase cases[] = {
        {"capitals found by small letters", "SALASANA\r\n", "salasana", 1},
        {"small letters found by capitals", "salasana\r\n", "SaLaSaNa", 1},
        {"code page 437: ä finds Ä", "P\x8E\x8ELLIKK\x99\r\n", "p\x84\x84llikk\x94", 1},
        {"UTF-8: Ä finds ä", "p\xc3\xa4\xc3\xa4llikk\xc3\xb6\r\n", "P\x8E\x8ELLIKK\x99", 1},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBFkyp\xc3\xa4r\xc3\xa4\r\n", "KYP\x8ER\x8E", 1},
        {"code page 437: ä does not find å", "\x86\r\n", "\x84", 0},
        {"UTF-8: σ does not find the letter of Σ's and σ's bytes mixed", "\xCF\xA3\r\n", "\xE5", 0},
        {"UTF-8: σ finds Σ", "\xCE\xA3\r\n", "\xE5", 1},
        {"a character the code page lacks is not a question mark", "5 \xE2\x82\xAC\r\n", "?", 0},
        {"each line counts once", "kulta kulta\r\nKULTA\r\nei\r\nkULTa\r\n", "kulta", 3},
        {"a lone LF is no line end", "kulta\nkulta\r\n", "kulta", 1},
        {"the last line without a line end", "ei\r\nkulta", "kulta", 1},
        {"Ctrl-Z ends the text", "ei\r\n\x1Akulta\r\n", "kulta", 0},
        {"not across a line end", "kul\r\nta\r\n", "kulta", 0},
        {"one character", "x\r\ny\r\nx\r\n", "X", 2},
        {"longer than the tip", "kult", "kulta", 0},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserRun r(search_setup(2));
        write_tip(r, 2, c.tip);
        type_search(r.backend, c.text);
        const Screen& s = r.run();
        ASSERT_EQ(r.exit_code, script_ended_exit_code);
        if (c.lines == 0) {
            EXPECT_EQ(screen_text(s, 1, 1, 13), "  EI L\x99YTYNYT") << dump_screen(s);
        } else {
            std::string count = std::to_string(c.lines) + (c.lines == 1 ? " RIVI" : " RIVI\x8E");
            EXPECT_EQ(result_name_row(s, 0), name_row("GAME 0002", count)) << dump_screen(s);
            EXPECT_EQ(result_name_row(s, 1), std::string(74, ' '));
        }
    }
}

TEST(TipSearch, TextFoundNowhereSaysSoAndChangesNothing) {
    BrowserRun plain(search_setup(20));
    plain.backend.extended(down).extended(down);
    const Screen& before = plain.run();
    Screen expected = before;

    BrowserRun r(search_setup(20));
    write_tip(r, 3, "kulta\r\n");
    r.backend.extended(down).extended(down);
    type_search(r.backend, "hopea");
    const Screen& s = r.run();
    EXPECT_EQ(screen_text(s, 1, 1, 64), padded("  EI L\x99YTYNYT", 64)) << dump_screen(s);
    for (int row = 2; row <= 25; ++row)
        EXPECT_EQ(screen_row(s, row), screen_row(expected, row)) << "row " << row;
    EXPECT_EQ(List.selected_index, 2);

    // The notice goes at the next key, and the screen is the list's as it was.
    BrowserRun again(search_setup(20));
    again.backend.extended(down).extended(down);
    type_search(again.backend, "hopea");
    again.backend.key('+');
    const Screen& after = again.run();
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(screen_row(after, row), screen_row(expected, row)) << "row " << row;
}

// The numbered lines of a tip, "LINE 1" ..., with `extra` appended to the lines given.
std::string tip_with_text_on(int count, const std::vector<int>& on) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += "LINE " + std::to_string(i + 1);
        for (int k : on)
            if (k == i) out += " kulta";
        out += "\r\n";
    }
    return out;
}

struct WalkCase {
    const char* name;
    std::vector<uint8_t> then;  // after the search: codes, 0 followed by a scan code
    const char* screen;         // "viewer", "results" or "list"
    int value;                  // the viewer's top line, the selected result, the list's game
};

TEST(TipSearch, EnterOpensTheTipOnItsMatchAndEverythingLeadsBack) {
    const WalkCase cases[] = {
        {"Enter on the first result", {13}, "viewer", 4},
        {"Enter on the second result", {0, down, 13}, "viewer", 1},
        {"n goes on through the tip", {0, down, 13, 'n'}, "viewer", 29},
        {"n twice", {0, down, 13, 'n', 'n'}, "viewer", 44},
        {"N goes back", {0, down, 13, 'n', 'n', 'N'}, "viewer", 29},
        {"leaving the viewer comes back on the same game", {0, down, 13, 'n', 13}, "results", 1},
        {"Down at the last result stays", {0, down, 0, down}, "results", 1},
        {"Up at the first stays", {0, up}, "results", 0},
        {"End and Home", {0, end, 0, home}, "results", 0},
        {"PgDn to the last", {0, pgdn}, "results", 1},
        {"PgUp to the first", {0, end, 0, pgup}, "results", 0},
        {"Esc goes back to the list on the game before", {0, down, 27}, "list", 6},
        {"Esc after the viewer", {0, down, 13, 13, 27}, "list", 6},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserRun r(search_setup(20));
        write_tip(r, 3, tip_with_text_on(10, {4}));
        write_tip(r, 10, tip_with_text_on(60, {1, 29, 44}));
        for (int i = 0; i < 6; ++i)
            r.backend.extended(down);
        type_search(r.backend, "KULTA");
        for (uint8_t code : c.then)
            r.backend.key(code);
        const Screen& s = r.run();
        ASSERT_EQ(r.exit_code, script_ended_exit_code);
        std::string what = c.screen;
        if (what == "viewer") {
            EXPECT_EQ(Viewer.top_line, c.value) << dump_screen(s);
            std::string line = "LINE " + std::to_string(c.value + 1) + " kulta";
            EXPECT_EQ(screen_text(s, 2, 2, static_cast<int>(line.size())), line);
            int column = 2 + static_cast<int>(line.size()) - 5;
            EXPECT_TRUE(colours_are(s, column, 2, 5, header, viewer_bg));
            EXPECT_EQ(Viewer.search_text, "KULTA");
        } else if (what == "results") {
            EXPECT_EQ(TipSearch.selected, c.value);
            EXPECT_EQ(screen_text(s, 72, 3, 4), " " + std::to_string(c.value + 1) + "/2")
                << dump_screen(s);
            EXPECT_TRUE(colours_are(s, 3, 4 + 2 * c.value, 76, selected_game, selector));
        } else {
            EXPECT_EQ(List.selected_index, c.value);
            EXPECT_EQ(screen_text(s, 16, 7, 9), "GAME 0007") << dump_screen(s);
            EXPECT_EQ(screen_text(s, 3, 1, 6), "Lopeta");
        }
    }
}

TEST(TipSearch, EscWhileTheTipsAreReadStopsTheSearch) {
    BrowserRun r(search_setup(300));
    write_tip(r, 300, "kulta\r\n");
    BusyBackend busy(TimeOfDay{12, 34, 56, 0, 0});
    busy.extended(down).extended(f3).keys("kulta").key(13).key(27);
    const Screen& s = run_on(r, busy);
    ASSERT_EQ(r.exit_code, script_ended_exit_code);
    // The list as it was, its hint bar's keys back, no results.
    EXPECT_EQ(screen_text(s, 3, 1, 6), "Lopeta") << dump_screen(s);
    EXPECT_EQ(screen_text(s, 16, 7, 9), "GAME 0002");
    EXPECT_EQ(List.selected_index, 1);
    EXPECT_TRUE(TipSearch.results.empty());
}

TEST(TipSearch, ALongSearchShowsItsProgressAndTheClockGoesOn) {
    BrowserRun r(search_setup(300));
    write_tip(r, 300, "kulta\r\n");
    BusyBackend busy(TimeOfDay{12, 34, 56, 0, 800});
    busy.extended(f3).keys("kulta").key(13);
    const Screen& s = run_on(r, busy);
    ASSERT_EQ(r.exit_code, script_ended_exit_code);
    EXPECT_EQ(result_name_row(s, 0), name_row("GAME 0300", "1 RIVI")) << dump_screen(s);
    // The frames while it read: the count of tips read going up, never before a tenth of a
    // second, and the clock turning beside it.
    std::vector<int> counts;
    bool clock_turned = false;
    for (const FrameRecorder::Frame& frame : busy.frames) {
        std::string row = screen_row(frame.screen, 1);
        size_t at = row.find("LUETTU ");
        if (at == std::string::npos) continue;
        EXPECT_NE(row.find("/300 VINKKIÄ   ESC LOPETTAA"), std::string::npos) << row;
        counts.push_back(std::stoi(row.substr(at + 7)));
        if (row.find("Kello: 12:34:57") != std::string::npos) clock_turned = true;
    }
    ASSERT_GE(counts.size(), 2u);
    EXPECT_GE(counts.front(), 50);  // a millisecond a step: 100 ms is well past the first tips
    for (size_t i = 1; i < counts.size(); ++i)
        EXPECT_GT(counts[i], counts[i - 1]);
    EXPECT_LT(counts.back(), 300);
    EXPECT_TRUE(clock_turned);
}

struct UnreadableCase {
    const char* name;
    void (*make)(const std::string& tip, const std::string& outside);
    bool readable;
};

TEST(TipSearch, ATipThatCannotBeReadIsNamedOnceAndEndsNothing) {
    const UnreadableCase cases[] = {
        {"missing",
         [](const std::string& tip, const std::string&) { std::filesystem::remove(tip); }, false},
        {"a directory",
         [](const std::string& tip, const std::string&) {
             std::filesystem::remove(tip);
             std::filesystem::create_directory(tip);
         },
         false},
        {"a FIFO",
         [](const std::string& tip, const std::string&) {
             std::filesystem::remove(tip);
             mkfifo(tip.c_str(), 0644);
         },
         false},
        {"a link out of the catalogue",
         [](const std::string& tip, const std::string& outside) {
             std::filesystem::remove(tip);
             std::filesystem::create_symlink(outside, tip);
         },
         false},
        {"a link inside the catalogue",
         [](const std::string& tip, const std::string&) {
             std::filesystem::remove(tip);
             std::filesystem::create_symlink("G0001", tip);
         },
         true},
    };
    TempCatalogue outside;
    outside.write("SECRET", "kulta\r\n");
    for (const UnreadableCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserRun r(search_setup(4));
        write_tip(r, 1, "kulta\r\n");
        write_tip(r, 3, "kulta\r\n");
        c.make(r.catalogue.path + "/G/G0002", outside.path + "/SECRET");
        type_search(r.backend, "kulta");
        const Screen& s = r.run();
        ASSERT_EQ(r.exit_code, script_ended_exit_code);
        std::string bar = screen_text(s, 1, 25, 79);
        if (c.readable) {
            EXPECT_EQ(bar, padded(" HAKU: kulta   3 PELISS\x8E", 79)) << dump_screen(s);
            EXPECT_EQ(result_name_row(s, 1), name_row("GAME 0002", "1 RIVI"));
        } else {
            EXPECT_EQ(bar, padded(" HAKU: kulta   2 PELISS\x8E   LUKEMATTA: G\\G0002", 79))
                << dump_screen(s);
            EXPECT_EQ(result_name_row(s, 1), name_row("GAME 0003", "1 RIVI"));
        }
    }
}

// A committed update whose new tip of game 2 is only in the journal yet: the search finds it and
// opens it as the viewer does, whether the update changes the tip or makes it.
TEST(TipSearch, ATipThatAnUnfinishedUpdateWritesIsReadAsTheViewerReadsIt) {
    struct Case {
        const char* name;
        const char* old_tip;  // on disk, or nullptr for none
    };
    for (const Case& c : {Case{"changed", "vanha\r\n"}, Case{"made", nullptr}}) {
        SCOPED_TRACE(c.name);
        BrowserRun r(search_setup(3));
        std::string base = no_file_checksum;
        if (c.old_tip != nullptr) {
            write_tip(r, 2, c.old_tip);
            base = content_checksum(c.old_tip);
        } else {
            std::filesystem::remove(r.catalogue.path + "/G/G0002");
        }
        r.catalogue.write(
            journal_file_name,
            journal_text({{UpdateStep::write_file, "G/G0002", "uusi kulta\r\n", base}}));
        type_search(r.backend, "kulta");
        r.backend.key(13);
        const Screen& s = r.run();
        ASSERT_EQ(r.exit_code, script_ended_exit_code);
        EXPECT_EQ(screen_text(s, 2, 2, 10), "uusi kulta") << dump_screen(s);
    }
}

TEST(TipSearch, ManyUnreadableTipsAreCountedWhereTheyDoNotFit) {
    BrowserRun r(search_setup(12));
    write_tip(r, 12, "kulta\r\n");
    for (int i = 1; i <= 11; ++i)
        std::filesystem::remove(r.catalogue.path + "/G/G" + four_digits(i));
    type_search(r.backend, "kulta");
    const Screen& s = r.run();
    std::string bar = screen_text(s, 1, 25, 79);
    EXPECT_EQ(bar.substr(0, 45), " HAKU: kulta   1 PELISS\x8E   LUKEMATTA: G\\G0001") << bar;
    // Each name once, as many as fit, then how many more.
    EXPECT_NE(bar.find("G\\G0003, G\\G0004"), std::string::npos) << bar;
    EXPECT_EQ(bar.find("G\\G0001", 40), std::string::npos) << bar;
    EXPECT_NE(bar.find(" +"), std::string::npos) << bar;
}

}  // namespace
