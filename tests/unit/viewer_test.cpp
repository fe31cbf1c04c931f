// The tip viewer run in-process on the test console: loading and the first page, the header
// lines, every scrolling key and its bounds, the line counter, the key help, the product screen,
// the way back to the list, long files, the run-time errors of a tip that cannot be opened, and
// the search keys.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "browser/list_screen.h"
#include "browser/viewer.h"
#include "console/console.h"
#include "console/failure.h"
#include "support/test_catalogue.h"

namespace {

// The distinct colours (viewer_text_color not 0), with a comment after the selector mode.
std::string viewer_cfg(char mode) {
    // The mode is the first character of the string handed to distinct_colour_cfg. The text after
    // it holds a plus sign of its own, so a run with '-' or 'x' also shows that a later '+' does
    // not change the mode.
    return distinct_colour_cfg(std::string(1, mode) + " +=valitsin");
}
// These are the expected colour numbers and have to agree with what distinct_colour_cfg writes. No
// two of the nine are equal, so a check for one colour fails when the viewer draws with another.
constexpr int selected_game = 10, border = 12, screen_bg = 1, selector = 4;
constexpr int menu = 2, menu_text = 11, viewer_bg = 6, text = 9, header = 13;

// These are scan codes, sent as extended keys. The same number typed as an ordinary key is a
// different key: 20 through extended() is Alt-T, 20 through key() is Ctrl-T.
enum : uint8_t {
    alt_t = 20,
    f1 = 59,
    home = 71,
    up = 72,
    pgup = 73,
    end = 79,
    down = 80,
    pgdn = 81
};

// The text of line i of a numbered tip file.
std::string numbered_line(int i) {
    return "LINE " + std::to_string(i + 1);
}

// A tip file of `count` numbered lines, each ended by CR LF.
std::string numbered_tip(int count) {
    // A count of 0 gives an empty string, which the scrolling test uses as its empty file.
    std::string out;
    for (int i = 0; i < count; ++i)
        out += numbered_line(i) + "\r\n";
    return out;
}

// The last line gets its CR LF too, so the number of strings passed in is the count that the
// viewer should report.
std::string joined_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l + "\r\n";
    return out;
}

// A catalogue of three games whose first tip file holds `tip`; Enter opens it.
BrowserSetup viewing(const std::string& tip) {
    return {.cfg = viewer_cfg('+'), .first_tip = tip};
}

// Row `row` of the text area, columns 2 to 79, with the blank filler and trailing blanks taken
// off.
std::string shown(const Screen& s, int row) {
    // Blanks at the start stay, which the tab test needs. Blanks at the end go, so an untouched
    // row and a row filled with blanks both come back as "". A test that must see the margins or
    // the filler has to read screen_text or the cells instead.
    std::string t = screen_text(s, 2, row, 78);
    for (char& c : t)
        if (c == '\xFF') c = ' ';
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    return t;
}

// The line counter of row 1 without the blanks around it.
std::string counter(const Screen& s) {
    // Reads the twelve cells from column 69 to 80 and returns "" when they are blank. From "
    // 9/120    " it returns "9/120". Where the counter starts is lost here, so the tests that care
    // about its column compare the raw cells.
    std::string t = screen_text(s, 69, 1, 12);
    size_t first = t.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return t.substr(first, t.find_last_not_of(' ') - first + 1);
}

// Rows 2 to 25 show lines top to top + 23 of a numbered file of `count` lines, empty past its
// end, and the counter reads top + 1 of count.
void expect_page(const Screen& s, int top, int count) {
    EXPECT_EQ(Viewer.top_line, top);
    EXPECT_EQ(counter(s), std::to_string(top + 1) + "/" + std::to_string(count));
    for (int row = 2; row <= 25; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        int index = top + row - 2;
        EXPECT_EQ(shown(s, row), index < count ? numbered_line(index) : "") << dump_screen(s);
    }
}

TEST(Viewer, FirstPageCellForCell) {
    std::vector<std::string> lines;
    for (int i = 0; i < 30; ++i)
        lines.push_back(numbered_line(i));
    lines[0] = "Versio: 1.0";
    BrowserRun r(viewing(joined_lines(lines)));
    const Screen& s = r.run();
    EXPECT_EQ(r.exit_code, script_ended_exit_code);
    EXPECT_EQ(screen_row(s, 1),
              "f ↓=ALAS  ↑=YLÖS   T=TULOSTA   ENTER=PALUU VALIKKOON   F1=MUUT NAPIT   1/30");
    // The "f" in column 1 is drawn in the menu's background colour on that same background, so it
    // is in the cells but cannot be seen. The menu text proper starts at column 3.
    EXPECT_TRUE(colours_are(s, 1, 1, 1, menu, menu));
    EXPECT_TRUE(colours_are(s, 3, 1, 66, menu_text, menu));
    EXPECT_TRUE(colours_are(s, 72, 1, 4, menu_text, menu));
    for (int x = 1; x <= 80; ++x)
        EXPECT_EQ(cell_background(cell_at(s, x, 1).attr), menu);
    EXPECT_EQ(screen_text(s, 1, 2, 12), " Versio: 1.0");
    EXPECT_TRUE(colours_are(s, 1, 2, 12, header, viewer_bg));
    for (int row = 3; row <= 25; ++row) {
        SCOPED_TRACE(row);
        // Row 3 shows index 1, so the number is row - 2. The blank put in front stands for column
        // 1, the margin that every unwrapped line leaves free.
        std::string expected = " " + numbered_line(row - 2);
        EXPECT_EQ(screen_text(s, 1, row, static_cast<int>(expected.size())), expected);
        EXPECT_TRUE(colours_are(s, 1, row, static_cast<int>(expected.size()), text, viewer_bg));
        EXPECT_EQ(cell_background(cell_at(s, 80, row).attr), viewer_bg);
    }
    EXPECT_EQ(s.cursor_x, 1);
    EXPECT_EQ(s.cursor_y, 1);
    // The catalogue's own path is kept as given and the tip's part is joined to it with
    // backslashes, in the form the tip list uses.
    EXPECT_EQ(Viewer.tip_full_path, r.catalogue.path + "\\G\\G0001");
}

// One tip of 30 plain lines with some replaced, and the indexes that must count as header lines. A
// listed line that is missing from `headers` is expected in the ordinary text colour.
struct HeaderCase {
    const char* name;
    std::vector<std::pair<int, std::string>> lines;  // lines that differ from "plain i"
    std::vector<int> headers;                        // the lines drawn in the header colour
};

// The cases pin the rules of recognition: letter case counts, the key must start the line, and a
// key ending in a colon needs the colon and a blank after it. Index 11 is the last that can be a
// header, so "Pisteet: 3" on 12 is plain. When a key stands on both 2 and 5, the later line is the
// header and the earlier one is plain.
TEST(Viewer, HeaderLines) {
    const HeaderCase cases[] = {
        {"every key",
         {{0, "Versio: 2"},
          {1, "Pelityyppi: tasohyppely"},
          {2, "Valmistaja: X"},
          {3, "Laitteisto: 386"},
          {4, "Pisteet: 5"},
          {5, "Muuta: ei"},
          {6, "Testattu: kyll\x84"}},
         {0, 1, 2, 3, 4, 5, 6}},
        {"keys on lines 11 and 12", {{11, "Testattu"}, {12, "Pisteet: 3"}}, {11}},
        {"one key on lines 2 and 5", {{2, "Valmistaja: A"}, {5, "Valmistaja: B"}}, {5}},
        {"near misses",
         {{0, "Muuta:ei blankoa"}, {1, "muuta: pieni"}, {2, "Versio"}, {3, " Versio: 1"}},
         {}},
        {"a key followed by more text on line 0", {{0, "Versio: 1.0 beta, korjattu"}}, {0}},
    };
    for (const HeaderCase& c : cases) {
        // Each case runs once as the file is opened and once with Home typed afterwards, because
        // the first page and a page drawn again later must give the same colours.
        for (bool redrawn : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (redrawn ? ", redrawn by Home" : ", first page"));
            std::vector<std::string> lines;
            for (int i = 0; i < 30; ++i)
                lines.push_back("plain " + std::to_string(i));
            for (const auto& [index, line] : c.lines)
                lines[static_cast<size_t>(index)] = line;
            BrowserRun r(viewing(joined_lines(lines)));
            if (redrawn) r.press({home});
            const Screen& s = r.run();
            for (int i = 0; i < 24; ++i) {
                SCOPED_TRACE(i);
                // The decision is checked in two ways: is_header_line is asked for the index, and
                // the colour of the drawn text is read from row i + 2. Either one could be wrong
                // while the other is right.
                bool is_header =
                    std::find(c.headers.begin(), c.headers.end(), i) != c.headers.end();
                EXPECT_EQ(is_header_line(i), is_header);
                EXPECT_EQ(screen_text(s, 2, i + 2, static_cast<int>(lines[i].size())), lines[i]);
                EXPECT_TRUE(colours_are(s, 2, i + 2, static_cast<int>(lines[i].size()),
                                        is_header ? header : text, viewer_bg));
            }
        }
    }
}

// A raw tip with the number of lines it must count as, and the start of its first text row.
struct CountCase {
    const char* name;
    std::string tip;
    int count;
    const char* row2;  // what row 2 shows, as code page 437 glyphs
};

// A carriage return ends a line and a line feed by itself does not, so "one\ntwo\nthree\n" is a
// single line whose line feeds take up cells. Text after the last carriage return still counts, as
// in "a\r\nb" with 2 lines, and nothing after Ctrl-Z is read.
TEST(Viewer, LineEndsAndCount) {
    const CountCase cases[] = {
        {"empty file", "", 0, ""},
        {"line feeds only", "one\ntwo\nthree\n", 1, "one\ntwo\nthree\n"},
        {"last line without line end", "a\r\nb", 2, "a"},
        {"Ctrl-Z ends the file",
         "a\r\nb\r\n\x1A"
         "c\r\nd\r\n",
         2, "a"},
        {"carriage returns only", "a\rb\rc\r", 3, "a"},
        {"UTF-8 text", "Tekij\xC3\xA4: \xE2\x94\x80\r\n", 1, "Tekij\x84: \xC4"},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserRun r(viewing(c.tip));
        const Screen& s = r.run();
        EXPECT_EQ(Viewer.tip_line_count, c.count);
        // The counter is compared together with the blanks up to column 80: for 3 lines that is
        // "1/3" and six blanks, nine cells in all. An empty file reads "1/0", since the first
        // number is the top index plus one even when there is no line.
        EXPECT_EQ(
            screen_text(s, 72, 1, 9),
            "1/" + std::to_string(c.count) + std::string(7 - std::to_string(c.count).size(), ' '));
        std::string row2 = c.row2;
        // One cell more than the text is compared and must be blank. Without it a carriage return
        // or a Ctrl-Z drawn as a character after the text would go unnoticed.
        EXPECT_EQ(screen_text(s, 2, 2, static_cast<int>(row2.size()) + 1), row2 + " ");
        // With one line or none, rows 3 to 25 must stay empty. The other cases have further lines
        // to show there, so they are left out of this check.
        if (c.count <= 1) {
            for (int row = 3; row <= 25; ++row)
                EXPECT_EQ(shown(s, row), "");
        }
        for (int i = 0; i < 12; ++i)
            EXPECT_FALSE(is_header_line(i));
    }
}

// The limit is 78 cells. The line of exactly 78 must take one row and leave no empty continuation
// behind it, and the line of 100 splits into 78 and 22. Three lines thus fill four rows while the
// counter still says 3.
TEST(Viewer, LongLinesWrapOntoMarkedRows) {
    std::string exact;
    for (int i = 0; i < 78; ++i)
        exact += static_cast<char>('0' + i % 10);
    std::string hundred = std::string(78, 'B') + std::string(22, 'C');
    std::string tip = exact + "\r\n" + hundred + "\r\nNEXT\r\n";
    for (bool redrawn : {false, true}) {
        SCOPED_TRACE(redrawn ? "redrawn by Home" : "first page");
        BrowserRun r(viewing(tip));
        if (redrawn) r.press({home});
        const Screen& s = r.run();
        EXPECT_EQ(screen_text(s, 1, 2, 80), " " + exact + " ");
        EXPECT_EQ(screen_text(s, 1, 3, 80), " " + std::string(78, 'B') + " ");
        // Column 1 tells a continuation row from the first row of a line: it holds the mark here
        // and a blank on row 5, where the next line begins.
        EXPECT_EQ(screen_text(s, 1, 4, 1), "\xAF");  // the row continues the line above
        EXPECT_EQ(shown(s, 4), std::string(22, 'C'));
        EXPECT_EQ(shown(s, 5), "NEXT");
        EXPECT_EQ(screen_text(s, 1, 5, 1), " ");
        EXPECT_EQ(Viewer.tip_line_count, 3);
        EXPECT_EQ(counter(s), "1/3");
        EXPECT_TRUE(colours_are(s, 2, 4, 22, text, viewer_bg));
    }
}

// Line k has k letters before its tab, so the nine lines try every distance to a tab stop. They
// are plain ASCII in both runs, and the tenth line alone makes the tip UTF-8 or code page 437.
TEST(Viewer, TabsGoToTheNextStopAndUtf8IsComposed) {
    for (bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8 tip" : "code page 437 tip");
        std::vector<std::string> lines;
        for (int k = 0; k <= 8; ++k)
            lines.push_back(std::string(static_cast<size_t>(k), 'x') + "\t|");
        // A UTF-8 tip is told by its multi-byte characters: é composed and decomposed, ä.
        lines.push_back(utf8 ? "caf\u00e9 cafe\u0301 \u00e4" : "caf\x82 \x84");
        BrowserRun r(viewing(joined_lines(lines)));
        const Screen& s = r.run();
        for (int k = 0; k <= 8; ++k) {
            SCOPED_TRACE(k);
            // Stops lie 8 cells apart, counted from the start of the text. After 7 letters the tab
            // gives one blank; after 8 it already stands on a stop and goes on to 16, giving eight
            // blanks.
            size_t stop = k < 8 ? 8 : 16;
            EXPECT_EQ(shown(s, 2 + k), std::string(static_cast<size_t>(k), 'x') +
                                           std::string(stop - static_cast<size_t>(k), ' ') + "|");
        }
        // The decomposed letter, an "e" and a combining accent, has to end up in one cell like the
        // composed one. The code page 437 run shows that single bytes above 127 are still taken as
        // they are.
        EXPECT_EQ(shown(s, 11), utf8 ? "caf\x82 caf\x82 \x84" : "caf\x82 \x84");
    }
}

// A UTF-8 tip on the test console, cell by cell: the characters as the file has them, wide ones
// in two cells with what follows in place, and one replacement glyph for what cannot be shown.
TEST(Viewer, Utf8TipCellByCell) {
    // Seven lines on eight rows, as the fifth one wraps. The literal with the control character is
    // cut in two after \x01 because a hex escape takes in every hex digit that follows, so "\x01b"
    // would become one other character.
    const std::vector<std::string> lines = {
        "\u20ac \u201clainaus\u201d \u2014 odota\u2026",  // row 2
        "caf\u00e9 cafe\u0301!",                          // row 3: é composed and decomposed
        "\u65e5\u672c\u8a9e x",                           // row 4: three wide characters
        "\U0001F600 ok",                                  // row 5: an emoji
        std::string(77, 'a') + "\u65e5b",                 // rows 6, 7: wide at column 79
        "a\x01"
        "b\uE000"
        "c",                   // row 8: control, private use
        "\u65e5\u672c aarre",  // row 9: a match after wide ones
    };
    BrowserRun r(viewing(joined_lines(lines)));
    r.backend.keys("/aarre\r");
    r.press({home});
    const Screen& s = r.run();
    // One expected cell. A wide character has width 2 in its first cell, and the cell after it is
    // expected to hold character 0 with width 0.
    struct Cell_ {
        int x, y;
        char32_t ch;
        int width;
    };
    // On row 6 the 77 letters fill columns 2 to 78. Only column 79 is left, too little for a
    // character of two cells, so it shows the replacement glyph and "b" goes on at row 7 after the
    // continuation mark. On row 9 two wide characters take columns 2 to 5 and a blank column 6,
    // which puts the match at column 7.
    const Cell_ cells[] = {
        {2, 2, U'\u20ac', 1},
        {4, 2, U'\u201c', 1},
        {12, 2, U'\u201d', 1},
        {14, 2, U'\u2014', 1},
        {21, 2, U'\u2026', 1},
        {5, 3, U'\u00e9', 1},
        {10, 3, U'\u00e9', 1},
        {11, 3, U'!', 1},
        {2, 4, U'\u65e5', 2},
        {3, 4, 0, 0},
        {4, 4, U'\u672c', 2},
        {6, 4, U'\u8a9e', 2},
        {8, 4, U' ', 1},
        {9, 4, U'x', 1},
        {2, 5, U'\U0001F600', 2},
        {4, 5, U' ', 1},
        {5, 5, U'o', 1},
        {78, 6, U'a', 1},
        {79, 6, replacement_char, 1},
        {1, 7, U'\u00bb', 1},
        {2, 7, U'b', 1},
        {2, 8, U'a', 1},
        {3, 8, replacement_char, 1},
        {4, 8, U'b', 1},
        {5, 8, replacement_char, 1},
        {6, 8, U'c', 1},
        {7, 9, U'a', 1},
    };
    for (const Cell_& c : cells) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(static_cast<uint32_t>(cell_at(s, c.x, c.y).ch), static_cast<uint32_t>(c.ch));
        EXPECT_EQ(cell_at(s, c.x, c.y).width, c.width);
    }
    EXPECT_EQ(counter(s), "1/7");
    EXPECT_EQ(shown(s, 7), "b");
    EXPECT_EQ(shown(s, 9).substr(shown(s, 9).size() - 5), "aarre");

    SCOPED_TRACE("the search marks the match after the wide characters");
    // This run stops right after the search, so the matching line is on top and still marked. The
    // mark must be placed by cells: the match begins after three characters, but five cells into
    // the line, at column 7.
    BrowserRun found(viewing(joined_lines(lines)));
    found.backend.keys("/aarre\r");
    const Screen& t = found.run();
    EXPECT_EQ(Viewer.top_line, 6);
    EXPECT_TRUE(colours_are(t, 7, 2, 5, header, viewer_bg)) << dump_screen(t);
    EXPECT_TRUE(colours_are(t, 2, 2, 5, text, viewer_bg));
}

// A tip of 30 lines whose line 2 wraps onto three rows ("B" 170 times, "AARRE", "C" 25 times):
// 32 rows. Each key moves by rows; the counter shows the line of the top row.
TEST(Viewer, WrappedTipScrollsByRows) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 30; ++i)
        lines.push_back("RIVI " + std::to_string(i));
    lines[1] = std::string(170, 'B') + "AARRE" + std::string(25, 'C');
    const std::string row_a = std::string(78, 'B');
    const std::string row_c = std::string(14, 'B') + "AARRE" + std::string(25, 'C');
    struct Case {
        const char* name;
        std::vector<uint8_t> keys;
        std::string top_row;   // what row 2 shows
        bool marked;           // row 2 is a continuation row
        std::string count;     // the counter
        std::string last_row;  // what row 25 shows
    };
    const Case cases[] = {
        {"first page", {}, "RIVI 1", false, "1/30", "RIVI 22"},
        {"Down twice: the line's second row on top", {down, down}, row_a, true, "2/30", "RIVI 24"},
        {"Down four times: past the wrapped line",
         {down, down, down, down},
         "RIVI 3",
         false,
         "3/30",
         "RIVI 26"},
        {"Up from its second row", {down, down, up}, row_a, false, "2/30", "RIVI 23"},
        {"PgDn: 24 rows on", {pgdn}, "RIVI 23", false, "23/30", ""},
        {"End: the last row on row 25", {end}, "RIVI 7", false, "7/30", "RIVI 30"},
        {"PgUp from End: back to the first row", {end, pgup}, "RIVI 1", false, "1/30", "RIVI 22"},
        {"Home", {down, down, down, home}, "RIVI 1", false, "1/30", "RIVI 22"},
        {"Down stops at the last row", std::vector<uint8_t>(40, down), "RIVI 30", false, "30/30",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserRun r(viewing(joined_lines(lines)));
        for (uint8_t key : c.keys)
            r.press({key});
        const Screen& s = r.run();
        EXPECT_EQ(shown(s, 2), c.top_row);
        EXPECT_EQ(screen_text(s, 1, 2, 1), c.marked ? "\xAF" : " ");
        EXPECT_EQ(counter(s), c.count);
        EXPECT_EQ(shown(s, 25), c.last_row);
    }
    {
        // The search puts the start of the line on top, not the row with the match, so the match
        // is seen on row 4. It starts at column 2 + 14 = 16, and the text on both sides of it
        // keeps the ordinary colour.
        SCOPED_TRACE("search marks the match on the line's third row");
        BrowserRun r(viewing(joined_lines(lines)));
        r.backend.keys("/aarre\r");
        const Screen& s = r.run();
        EXPECT_EQ(Viewer.top_line, 1);
        EXPECT_EQ(shown(s, 2), row_a);
        EXPECT_EQ(shown(s, 4), row_c);
        EXPECT_TRUE(colours_are(s, 16, 4, 5, header, viewer_bg)) << dump_screen(s);
        EXPECT_TRUE(colours_are(s, 2, 4, 14, text, viewer_bg));
        EXPECT_TRUE(colours_are(s, 21, 4, 25, text, viewer_bg));
    }
    {
        // After one Down the marked row is still on the screen, one row higher. The mark must be
        // cleared there too, although scrolling could simply have carried the old cells along.
        SCOPED_TRACE("the mark goes at the next move");
        BrowserRun r(viewing(joined_lines(lines)));
        r.backend.keys("/aarre\r");
        r.press({down});
        const Screen& s = r.run();
        EXPECT_EQ(shown(s, 3), row_c);
        EXPECT_TRUE(colours_are(s, 16, 3, 5, text, viewer_bg)) << dump_screen(s);
    }
}

// The keys typed one after another on a numbered tip of `lines` lines, and the top index they must
// lead to.
struct ScrollCase {
    const char* name;
    int lines;
    std::vector<uint8_t> keys;  // extended keys typed in the viewer
    int top;                    // top line afterwards
};

TEST(Viewer, ScrollingKeysAndBounds) {
    std::vector<uint8_t> thirty_downs(30, down);
    // Twelve Downs and then three Ups, which leaves the top at index 9.
    std::vector<uint8_t> up_twelve(12, down);
    for (int i = 0; i < 3; ++i)
        up_twelve.push_back(up);
    // End aims at the line count less 24 and moves forward only: 25 lines give 1, 50 give 26, and
    // from 48 it stays. PgDn adds 24 as long as that index exists, so 25 lines go to 24 but 24
    // lines stay at 0. Down goes on until the last line is on top, and the upward keys stop at 0.
    const ScrollCase cases[] = {
        {"up and pgup on the first line", 50, {up, pgup}, 0},
        {"home after end", 50, {end, home}, 0},
        {"24 lines: end does nothing", 24, {end}, 0},
        {"24 lines: pgdn does nothing", 24, {pgdn}, 0},
        {"24 lines: down stops at the last line", 24, thirty_downs, 23},
        {"25 lines: end", 25, {end}, 1},
        {"25 lines: pgdn", 25, {pgdn}, 24},
        {"50 lines: pgdn", 50, {pgdn}, 24},
        {"50 lines: pgdn twice", 50, {pgdn, pgdn}, 48},
        {"50 lines: no pgdn past 48", 50, {pgdn, pgdn, pgdn}, 48},
        {"50 lines: no end from 48", 50, {pgdn, pgdn, end}, 48},
        {"50 lines: end", 50, {end}, 26},
        {"pgup by a page", 50, {pgdn, pgdn, pgup}, 24},
        {"pgup not past 0", 50, {down, down, pgup}, 0},
        {"up after downs", 50, up_twelve, 9},
        {"empty file", 0, {down, end, pgdn, up, pgup, home}, 0},
        {"other extended keys", 50, {down, 59 + 1, 82, 83, 38}, 1},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserRun r(viewing(numbered_tip(c.lines)));
        for (uint8_t k : c.keys)
            r.backend.extended(k);
        const Screen& s = r.run();
        expect_page(s, c.top, c.lines);
        for (int row = 2; row <= 25; ++row) {
            SCOPED_TRACE(row);
            // The text colour is checked as far as the row has text, the background over the full
            // width. Together they catch a row whose text was replaced but whose old colours
            // stayed.
            EXPECT_TRUE(
                colours_are(s, 2, row, static_cast<int>(shown(s, row).size()), text, viewer_bg));
            for (int x = 2; x <= 79; ++x)
                EXPECT_EQ(cell_background(cell_at(s, x, row).attr), viewer_bg);
        }
    }
}

// The keys go in as PgDns, then Downs, then Ups, so the last step can be the one that makes the
// counter a digit shorter.
struct CounterCase {
    const char* name;
    int lines;
    int pgdns, downs, ups;
    int top;
    const char* cells;  // row 1 from column 69 to 80
};

// The counter starts at column 72, but at 70 when the line count has five digits: "11977/12000" is
// 11 cells and ends exactly at column 80. For "1000 to 999", 41 pages and 15 lines reach index
// 999, and one Up makes it 998, where a leftover digit would show.
TEST(Viewer, CounterLeavesNoStaleDigits) {
    const CounterCase cases[] = {
        {"10 to 9", 120, 0, 9, 1, 8, "   9/120    "},
        {"100 to 99", 120, 4, 3, 1, 98, "   99/120   "},
        {"1000 to 999", 1200, 41, 15, 1, 998, "   999/1200 "},
        {"five digits start at column 70", 12000, 0, 0, 0, 0, " 1/12000    "},
        {"10000 to 9999", 12000, 416, 15, 1, 9998, " 9999/12000 "},
        {"down to 10", 120, 0, 9, 0, 9, "   10/120   "},
        {"four digits on a redrawn page", 2000, 42, 0, 0, 1008, "   1009/2000"},
        {"five digits on a redrawn page", 12000, 499, 0, 0, 11976, " 11977/12000"},
    };
    for (const CounterCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserRun r(viewing(numbered_tip(c.lines)));
        r.press({pgdn}, c.pgdns).press({down}, c.downs).press({up}, c.ups);
        const Screen& s = r.run();
        expect_page(s, c.top, c.lines);
        EXPECT_EQ(screen_text(s, 69, 1, 12), c.cells);
        EXPECT_TRUE(colours_are(s, 72, 1, 4, menu_text, menu));
        // Row 2 directly follows the counter's last column. A counter written past column 80 would
        // run on into this cell with the menu's background.
        EXPECT_EQ(cell_background(cell_at(s, 1, 2).attr), viewer_bg) << "the counter wrapped";
    }
    // Home from a counter that reached column 80.
    BrowserRun r(viewing(numbered_tip(1500)));
    // End brings the counter to "1477/1500", filling columns 72 to 80. Home shortens it to
    // "1/1500", so the three cells that are left over must be blanked.
    r.press({end}).press({home});
    const Screen& s = r.run();
    expect_page(s, 0, 1500);
    EXPECT_EQ(screen_text(s, 69, 1, 12), "   1/1500   ");
}

// A key sequence and the top index it leads to; the lines themselves are the same for every case.
struct ColourScrollCase {
    const char* name;
    std::vector<uint8_t> keys;
    int top;
};

TEST(Viewer, HeaderColourFollowsScrolledLines) {
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i)
        lines.push_back(numbered_line(i));
    lines[5] = "Versio: 2";
    lines[11] = "Pelityyppi: pulma";
    lines[24] = "Versio: ei otsake";  // a key past line 11 is no header line
    lines[25] = "Muuta: ei otsake";
    std::vector<uint8_t> down_12_up(12, down);
    down_12_up.push_back(up);
    const ColourScrollCase cases[] = {
        {"down brings line 24 in at row 25", {down}, 1},
        {"down twice", {down, down}, 2},
        {"up brings line 11 in at row 2", down_12_up, 11},
        {"up brings line 5 in at row 2", {pgdn, pgup, down, down, down, down, down, down, up}, 5},
    };
    for (const ColourScrollCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserRun r(viewing(joined_lines(lines)));
        for (uint8_t k : c.keys)
            r.backend.extended(k);
        const Screen& s = r.run();
        EXPECT_EQ(Viewer.top_line, c.top);
        for (int row = 2; row <= 25; ++row) {
            SCOPED_TRACE(row);
            int index = c.top + row - 2;
            const std::string& line = lines[static_cast<size_t>(index)];
            EXPECT_EQ(shown(s, row), line);
            // The expected colour follows the index in the file, not the row on the screen. The
            // largest index reached is 11 + 23 = 34, inside the 40 lines.
            EXPECT_TRUE(colours_are(s, 2, row, static_cast<int>(line.size()),
                                    index == 5 || index == 11 ? header : text, viewer_bg));
        }
    }
}

TEST(Viewer, LinesAtTheAbsentHeaderValuesAreNoHeaders) {
    // Lines 32001 to 32007 are the values of header keys that a file lacks.
    BrowserRun r(viewing(numbered_tip(32010)));
    // End gives 32010 - 24 = 31986 as the top, so the page covers indexes 31986 to 32009 and with
    // them the range in question.
    r.press({end});
    const Screen& s = r.run();
    expect_page(s, 31986, 32010);
    for (int row = 2; row <= 25; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(colours_are(s, 2, row, 10, text, viewer_bg));
    }
}

// Puts `cells` at column x of an 80-column row.
void place(std::string& row, int x, const std::string& cells) {
    // Columns count from 1, so column x is character x - 1. The text replaces as many cells as it
    // has, which keeps the row at 80, and a later call draws over an earlier one: frames have to
    // be placed before the texts inside them.
    row.replace(static_cast<size_t>(x - 1), cells.size(), cells);
}

// Builds the whole expected screen as text first and compares it row by row, then checks the
// colours apart from that. A stray character anywhere between the boxes fails the first part.
TEST(Viewer, KeyHelpScreen) {
    BrowserRun r(viewing(numbered_tip(60)));
    r.press({f1});
    const Screen& s = r.run();
    // There are 26 rows so that the index is the screen row; row 0 is not used.
    std::vector<std::string> rows(26, std::string(80, ' '));
    // Makes one row of a box, `inner` + 2 cells wide. With 26 the title box covers columns 27 to
    // 54. Its shadow is one column to the right and one row down, so it stands in column 55 and in
    // columns 28 to 55 of row 5, and the top row has none.
    auto edge = [](char l, char fill, char rt, int inner) {
        return l + std::string(static_cast<size_t>(inner), fill) + rt;
    };
    place(rows[2], 27, edge('\xC9', '\xCD', '\xBB', 26));
    place(rows[3], 27, edge('\xBA', ' ', '\xBA', 26) + "\xDB");
    place(rows[3], 36, "N\x8EPP\x8EIMET");
    place(rows[4], 27, edge('\xC8', '\xCD', '\xBC', 26) + "\xDB");
    place(rows[5], 28, std::string(28, '\xDF'));
    place(rows[6], 19, edge('\xC9', '\xCD', '\xBB', 41));
    for (int row = 7; row <= 18; ++row)
        place(rows[row], 19, edge('\xBA', ' ', '\xBA', 41) + "\xDB");
    place(rows[19], 19, edge('\xC8', '\xCD', '\xBC', 41) + "\xDB");
    place(rows[20], 20, std::string(43, '\xDF'));
    place(rows[21], 19, edge('\xC9', '\xCD', '\xBB', 41));
    place(rows[22], 19, edge('\xBA', ' ', '\xBA', 41) + "\xDB");
    place(rows[23], 19, edge('\xC8', '\xCD', '\xBC', 41) + "\xDB");
    place(rows[24], 20, std::string(43, '\xDF'));
    place(rows[8], 23, "\x18");
    place(rows[8], 36, "Yl\x94s");
    place(rows[9], 23, "\x19");
    place(rows[9], 36, "Alas");
    const char* keys[] = {
        "Enter        Paluu valikkoon",        "Page Up      Yksi sivu yl\x94sp\x84in",
        "Page Down    Yksi sivu alasp\x84in",  "Home         Tekstin alkuun",
        "End          Tekstin loppuun",        "T            Tulosta",
        "Alt-T        Tulostaa halutut rivit", "F1           T\x84m\x84 ruutu",
    };
    // The eight texts go on rows 10 to 17, below the two arrow lines and inside the frame that
    // ends at row 19.
    for (int k = 0; k < 8; ++k)
        place(rows[static_cast<size_t>(10 + k)], 23, keys[k]);
    place(rows[22], 28, "PAINA <ENTER> JATKAAKSESI");
    for (int row = 1; row <= 25; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(screen_text(s, 1, row, 80), rows[static_cast<size_t>(row)]) << dump_screen(s);
    }
    // Frames, title and texts.
    EXPECT_TRUE(colours_are(s, 27, 2, 28, border, viewer_bg));
    EXPECT_TRUE(colours_are(s, 19, 6, 43, border, viewer_bg));
    EXPECT_TRUE(colours_are(s, 19, 12, 1, border, viewer_bg));
    EXPECT_TRUE(colours_are(s, 23, 12, 31, 0, viewer_bg));
    EXPECT_TRUE(colours_are(s, 19, 21, 43, border, viewer_bg));
    EXPECT_TRUE(colours_are(s, 36, 3, 9, text, viewer_bg));
    EXPECT_TRUE(colours_are(s, 23, 8, 1, text, viewer_bg));
    EXPECT_TRUE(colours_are(s, 23, 9, 1, text, viewer_bg));
    EXPECT_TRUE(colours_are(s, 36, 8, 4, 0, viewer_bg));
    EXPECT_TRUE(colours_are(s, 23, 10, 28, 0, viewer_bg));
    EXPECT_EQ(cell_at(s, 28, 22).attr, make_attr(15, viewer_bg, true));
    // The title's shadow takes the text colour, the other two stay black.
    EXPECT_TRUE(colours_are(s, 28, 5, 28, text, screen_bg));
    EXPECT_TRUE(colours_are(s, 55, 3, 1, text, screen_bg));
    EXPECT_TRUE(colours_are(s, 55, 4, 1, text, screen_bg));
    EXPECT_TRUE(colours_are(s, 20, 20, 43, 0, screen_bg));
    EXPECT_TRUE(colours_are(s, 20, 24, 43, 0, screen_bg));
    for (int row : {7, 13, 19, 22, 23})
        EXPECT_TRUE(colours_are(s, 62, row, 1, 0, screen_bg));
    // Around the boxes, and the parked cursor.
    EXPECT_TRUE(colours_are(s, 1, 1, 1, screen_bg, screen_bg));
    EXPECT_EQ(cell_background(cell_at(s, 80, 25).attr), screen_bg);
    EXPECT_EQ(cell_background(cell_at(s, 1, 12).attr), screen_bg);
    EXPECT_EQ(s.cursor_x, 1);
    EXPECT_EQ(s.cursor_y, 1);
}

// Compares a page seen again after the key help with the same page reached without it. The
// reference is a copy of the screen, so the second run cannot change it.
TEST(Viewer, KeyHelpReturnsToTheSamePageInTheViewersColours) {
    BrowserRun plain(viewing(numbered_tip(60)));
    plain.press({pgdn, down});
    Screen before = plain.run();

    BrowserRun r(viewing(numbered_tip(60)));
    r.press({pgdn, down, f1});
    // Enter alone leaves the key help. The keys typed before it, among them "T" and the arrows,
    // must be dropped and not saved up for the viewer: the top has to be 25 still, from one PgDn
    // and one Down.
    r.backend.key(27).keys("Tt|").extended(down).extended(up).extended(f1).key(13);
    const Screen& s = r.run();
    expect_page(s, 25, 60);
    EXPECT_EQ(Viewer.viewer_key, '5');
    EXPECT_EQ(screen_row(s, 1), screen_row(before, 1));
    EXPECT_EQ(screen_text(s, 69, 1, 12), "   26/60    ");
    for (int x = 1; x <= 80; ++x)
        EXPECT_EQ(cell_background(cell_at(s, x, 1).attr), menu);
    for (int row = 2; row <= 25; ++row) {
        SCOPED_TRACE(row);
        // Column 80 is left out of the text comparison and, on row 25, out of the background
        // check, because the bottom-right cell is expected to look different after the way back.
        EXPECT_EQ(screen_text(s, 1, row, 79), screen_text(before, 1, row, 79));
        for (int x = 1; x <= (row == 25 ? 79 : 80); ++x)
            EXPECT_EQ(cell_background(cell_at(s, x, row).attr), viewer_bg) << "column " << x;
    }
    // The bottom-right cell shows a full block in the viewer's background colour.
    EXPECT_EQ(cell_at(s, 80, 25).ch, U'\u2588');
    EXPECT_EQ(cell_foreground(cell_at(s, 80, 25).attr), viewer_bg);
}

// Some of these keys mean something elsewhere, as "|" does in the tip with the product screen. The
// screens are compared as wholes, so a redraw that changed even one cell would fail.
TEST(Viewer, IgnoredKeysLeaveThePageAsItWas) {
    BrowserRun plain(viewing(numbered_tip(60)));
    plain.press({pgdn});
    Screen before = plain.run();
    BrowserRun r(viewing(numbered_tip(60)));
    r.press({pgdn});
    r.backend.key(27).keys("xP|5 ").key(8);
    const Screen& s = r.run();
    EXPECT_EQ(r.exit_code, script_ended_exit_code);
    EXPECT_TRUE(s == before) << dump_screen(s);
}

// The list's selector mode with the game that must be selected after the viewer, counted from 0,
// and the counter in the list's frame, counted from 1.
struct ReturnCase {
    char mode;
    int selected;  // the game selected in the list afterwards
    const char* counter;
};

// With '+' the list keeps the game that was opened. With '-' or another character it goes back to
// the first game. The viewer is scrolled and its key help opened in between, so the selection must
// survive real use and not just an Enter there and back.
TEST(Viewer, ReturnToTheListByTheSelectorMode) {
    const ReturnCase cases[] = {
        {'+', 3, " 4/20 "},
        {'-', 0, " 1/20 "},
        {'x', 0, " 1/20 "},
    };
    for (const ReturnCase& c : cases) {
        SCOPED_TRACE(c.mode);
        TempCatalogue catalogue;
        catalogue.write_lists(numbered_games(20), numbered_tips(20));
        catalogue.write("G/G0004", numbered_tip(2000));
        catalogue.write("CFG", viewer_cfg(c.mode));
        TestBackend backend;
        // Three Downs select index 3, whose tip is G0004, and Enter opens it. In the next line the
        // first Enter leaves the key help and the second one the viewer.
        backend.extended(down).extended(down).extended(down).key(13);
        backend.extended(end).extended(f1).key(13).extended(pgup).key(13);
        EXPECT_EQ(run_browser_in(catalogue.path, backend), script_ended_exit_code);
        const Screen& s = Console.screen;
        EXPECT_EQ(List.selected_index, c.selected);
        EXPECT_FALSE(Viewer.sball_viewed);
        std::vector<std::string> names = numbered_games(20);
        for (int row = 7; row <= 21; ++row) {
            SCOPED_TRACE(row);
            // The selected game is drawn on row 7, so row r shows index selected + r - 7. With
            // index 3 the 15 rows end at index 17, inside the 20 games.
            EXPECT_EQ(screen_text(s, 16, row, 9), names[static_cast<size_t>(c.selected + row - 7)])
                << dump_screen(s);
        }
        EXPECT_TRUE(colours_are(s, 16, 7, 53, selected_game, selector));
        for (int x = 14; x <= 15; ++x)
            EXPECT_EQ(cell_background(cell_at(s, x, 7).attr), selector);
        std::string frame = c.counter;
        EXPECT_EQ(screen_text(s, 57, 6, static_cast<int>(frame.size())), frame);
        EXPECT_EQ(screen_text(s, 34, 25, 15), "PELIKONSTI V3.5");
        EXPECT_EQ(cell_at(s, 80, 25).ch, U'\u2588');
        EXPECT_TRUE(colours_are(s, 80, 25, 1, 3, screen_bg));
        EXPECT_TRUE(colours_are(s, 13, 6, 1, border, 3));
    }
}

// The two directory names add over 300 characters to the path, more than a string with a one-byte
// length can hold. They are split in two since file systems commonly limit a single name to 255
// bytes.
TEST(Viewer, TipOfACatalogueWithALongPathOpens) {
    TempCatalogue catalogue;
    const std::string deep = std::string(200, 'x') + "/" + std::string(100, 'y');
    catalogue.write(deep + "/A/AZLISTA", "GAME\r\n");
    catalogue.write(deep + "/T/TIEDNIM", "G\\TIP\r\n");
    catalogue.write(deep + "/G/TIP", "DEEP TIP LINE\r\n");
    catalogue.write(deep + "/CFG", viewer_cfg('+'));
    TestBackend backend;
    backend.key(13);
    EXPECT_EQ(run_browser_in(catalogue.path + "/" + deep, backend), script_ended_exit_code);
    EXPECT_EQ(failure_report(), "");
    EXPECT_EQ(shown(Console.screen, 2), "DEEP TIP LINE");
}

// Enter must find nothing to open and the program must go on: the exit code is that of a script
// that ran out of keys, and no failure is reported. The list's counter says "1/0", like the
// viewer's on an empty file.
TEST(Viewer, EnterOnAnEmptyListOpensNothing) {
    TempCatalogue catalogue;
    catalogue.write_lists({}, {});
    catalogue.write("CFG", viewer_cfg('+'));
    TestBackend backend;
    backend.key(13).keys("+");
    EXPECT_EQ(run_browser_in(catalogue.path, backend), script_ended_exit_code);
    EXPECT_EQ(failure_report(), "");
    EXPECT_EQ(screen_text(Console.screen, 57, 6, 5), " 1/0 ");
}

// The second run goes on from End with 30 Downs. The first 23 take the top from 1976 to 1999, the
// last index, and the other seven must do nothing.
TEST(Viewer, LongTipScrolledToItsEnd) {
    BrowserRun r(viewing(numbered_tip(2000)));
    r.press({end});
    expect_page(r.run(), 1976, 2000);
    EXPECT_EQ(shown(Console.screen, 25), "LINE 2000");

    BrowserRun to_last(viewing(numbered_tip(2000)));
    to_last.press({end}).press({down}, 30);
    expect_page(to_last.run(), 1999, 2000);
}

// The tip has 40000 lines but counts as 32767, and the keys treat that number as the end: End goes
// to 32767 - 24 = 32743 and Down stops at 32766. Lines beyond the limit must not be shown either,
// which is why rows 3 to 25 of the last page are expected empty.
TEST(Viewer, CountStopsAtTheLargest16BitNumber) {
    BrowserRun first(viewing(numbered_tip(40000)));
    const Screen& s = first.run();
    EXPECT_EQ(Viewer.tip_line_count, 32767);
    EXPECT_EQ(counter(s), "1/32767");

    BrowserRun r(viewing(numbered_tip(40000)));
    r.press({end});
    expect_page(r.run(), 32743, 32767);
    EXPECT_EQ(screen_text(Console.screen, 70, 1, 11), "32744/32767");

    BrowserRun past(viewing(numbered_tip(40000)));
    past.press({end}).press({down}, 30).press({pgdn, end});
    const Screen& p = past.run();
    expect_page(p, 32766, 32767);
    EXPECT_EQ(shown(p, 2), "LINE 32767");
}

TEST(Viewer, OneLineDownSendsAboutOneRow) {
    // The letter changes from line to line, so neighbouring rows differ nearly everywhere. With
    // equal rows few cells would change, and even a full redraw could stay under the limit.
    std::string tip;
    for (int i = 0; i < 100; ++i)
        tip += "Rivi " + std::to_string(i) + std::string(60, 'a' + i % 26) + "\r\n";
    BrowserRun r(viewing(tip));
    r.press({down});
    r.run();
    EXPECT_EQ(Viewer.top_line, 1);
    // A redraw of the 24 text rows would be about 2 000 bytes; the terminal's scrolling moves
    // them and only the new row and the counter are sent.
    EXPECT_GT(r.backend.last_frame_bytes, 0u);
    EXPECT_LE(r.backend.last_frame_bytes, 250u);
}

// Row 1 and columns 2 to 79 of the text rows look as on `before`: the same characters in the
// same colours (a blank's own text colour does not show).
void expect_same_page(const Screen& s, const Screen& before) {
    // Columns 1 and 80 of the text rows are not compared, because the printing dialogs may leave
    // their blanks in other forms there; the test of the range dialog checks those two columns by
    // a looser rule.
    for (int row = 1; row <= 25; ++row) {
        SCOPED_TRACE(row);
        int from = row == 1 ? 1 : 2, to = row == 1 ? 80 : 79;
        for (int x = from; x <= to; ++x) {
            const Cell& a = cell_at(s, x, row);
            const Cell& b = cell_at(before, x, row);
            bool blank = a.ch == U' ';
            EXPECT_EQ(a.ch, b.ch) << "column " << x;
            EXPECT_EQ(cell_background(a.attr), cell_background(b.attr)) << "column " << x;
            if (!blank) {
                EXPECT_EQ(a.attr, b.attr) << "column " << x;
            }
        }
    }
}

// Both ways of printing are left again and must give back the page at index 24, where they were
// started. The reference screen comes from a run that did not print.
TEST(Viewer, PrintingReturnsToTheSamePage) {
    BrowserRun plain(viewing(numbered_tip(60)));
    plain.press({pgdn});
    Screen before = plain.run();

    BrowserRun whole(viewing(numbered_tip(60)));
    whole.press({pgdn});
    whole.backend.keys("TP");
    expect_same_page(whole.run(), before);

    BrowserRun range(viewing(numbered_tip(60)));
    range.press({pgdn, alt_t});
    range.backend.keys("0\r");
    expect_same_page(range.run(), before);
    EXPECT_EQ(Viewer.viewer_key, '1');
}

// The range 2 to 3 must send two lines and two empty ones to the printer. Had the confirming "T"
// been read a second time by the viewer, the output would hold more than the range.
TEST(Viewer, TConfirmingTheRangePrintingPrintsOnlyTheRange) {
    BrowserRun plain(viewing(numbered_tip(60)));
    plain.press({pgdn});
    Screen before = plain.run();

    // Alt-T, and Ctrl-T, its second key for terminals that keep Alt-T for a menu.
    for (bool by_ctrl_t : {false, true}) {
        SCOPED_TRACE(by_ctrl_t ? "Ctrl-T" : "Alt-T");
        BrowserRun r(viewing(numbered_tip(60)));
        // The printer is a file inside the catalogue, so that it can be read back by its name. The
        // variable must be set before the run and is removed straight after it, since it belongs
        // to the whole process and would reach the tests that follow.
        std::string printer = r.catalogue.path + "/printer.out";
        setenv("PELIKONSTI_PRINTER", printer.c_str(), 1);
        r.press({pgdn});
        if (by_ctrl_t) {
            // Here 20 goes in as an ordinary key, the control character of Ctrl-T; the other
            // branch sends the same number as an extended key.
            r.backend.key(20);
        } else {
            r.press({alt_t});
        }
        r.backend.keys("2\r3\rT");
        const Screen& s = r.run();
        unsetenv("PELIKONSTI_PRINTER");
        // The "T" that confirmed the range is not taken as the viewer's own "T" as well.
        EXPECT_EQ(r.catalogue.read("printer.out"), "LINE 2\r\nLINE 3\r\n\r\n\r\n");
        expect_same_page(s, before);
        EXPECT_EQ(Viewer.viewer_key, '1');
    }
}

// The entries typed here make the dialog write outside its usual cells, by wrapping a long number
// or by moving down after empty ones. Afterwards the page has to be whole again, with the
// outermost columns included.
TEST(Viewer, RangeDialogLeavesNothingInColumns1And80) {
    struct EntryCase {
        const char* name;
        std::string typed;
    };
    const EntryCase cases[] = {
        {"a number with junk", "3e30\r"},
        {"empty entries move down to column 1", "\r\r\r\r1\r\r\r60\rP"},
        {"a long entry wraps", std::string(100, '7') + "\r"},
        {"a long second entry", "1\r" + std::string(126, '8') + "\r"},
    };
    BrowserRun plain(viewing(numbered_tip(60)));
    plain.press({pgdn});
    Screen before = plain.run();
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserRun r(viewing(numbered_tip(60)));
        r.press({pgdn, alt_t});
        r.backend.keys(c.typed);
        const Screen& s = r.run();
        expect_same_page(s, before);
        for (int row = 2; row <= 25; ++row) {
            for (int x : {1, 80}) {
                const Cell& c1 = cell_at(s, x, row);
                const Cell& c0 = cell_at(before, x, row);
                // A cell here may be blank or as it was before. Anything else is a piece of the
                // typed entry that the redraw left standing; the background must match in both
                // cases.
                EXPECT_TRUE(c1.ch == U' ' || c1.ch == c0.ch)
                    << "column " << x << " row " << row << dump_screen(s);
                EXPECT_EQ(cell_background(c1.attr), cell_background(c0.attr))
                    << "column " << x << " row " << row;
            }
        }
    }
}

// The frames of the green product screen among those `backend` was given.
std::vector<FrameRecorder::Frame> product_frames(const FrameRecorder& backend) {
    // A frame counts as the product screen when its bottom-right cell has background 2. The list
    // has 1 in that place and the viewer 6, so neither is taken for it. The frames are copied in
    // the order in which they were shown.
    std::vector<FrameRecorder::Frame> product;
    for (const FrameRecorder::Frame& f : backend.frames)
        if (cell_background(cell_at(f.screen, 80, 25).attr) == 2) product.push_back(f);
    return product;
}

// The black band with the title stands on rows first to first + 4.
void expect_band(const Screen& s, int first) {
    // The band takes columns 3 to 78, with two green columns on either side. On the middle row 17
    // blocks, the title's 15 cells and 44 blocks make up the 76. The rows just above and below
    // must be empty, so a band that moved without clearing its old place is caught.
    for (int row = first; row < first + 5; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(colours_are(s, 1, row, 2, 0, 2));
        EXPECT_EQ(screen_text(s, 3, row, 76),
                  row == first + 2
                      ? std::string(17, '\xDB') + "PELIKONSTI V3.5" + std::string(44, '\xDB')
                      : std::string(76, '\xDB'));
        EXPECT_TRUE(colours_are(s, 79, row, 2, 0, 2));
    }
    EXPECT_TRUE(colours_are(s, 20, first + 2, 15, 15, 0));
    EXPECT_TRUE(colours_are(s, 3, first, 76, 0, 2));
    EXPECT_EQ(shown(s, first - 1), "");
    EXPECT_EQ(shown(s, first + 5), "");
}

// Down selects the second game, Enter opens its tip and "|" starts the product screen. The
// recorder keeps each frame with its time, so the animation can be checked afterwards by frame
// number.
TEST(Viewer, ProductScreenOfSball) {
    TempCatalogue catalogue;
    catalogue.write_lists({"PELI", "SBALL"}, {"P\\PELI", "S\\SBALL"});
    catalogue.write("S/SBALL", numbered_tip(30));
    catalogue.write("CFG", viewer_cfg('+'));
    FrameRecorder backend;
    // The Down typed during the animation waits for the list.
    backend.extended(down).key(13).key('|').extended(up);
    EXPECT_EQ(run_browser_in(catalogue.path, backend), script_ended_exit_code);
    const std::vector<FrameRecorder::Frame> frames = product_frames(backend);
    ASSERT_EQ(frames.size(), 40u);
    const Screen& start = frames[0].screen;
    expect_band(start, 11);
    for (int row = 1; row <= 6; ++row) {
        EXPECT_EQ(cell_at(start, 1, row).ch, U'\u2588');
        EXPECT_TRUE(colours_are(start, 1, row, 1, 2, 2));
    }
    EXPECT_TRUE(colours_are(start, 2, 1, 79, 0, 2));
    EXPECT_EQ(start.cursor_x, 1);
    EXPECT_EQ(start.cursor_y, 1);
    // The band goes from row 11 up to 7 and back in eight frames, one row at a time. Frame 39 is
    // four such rounds and seven frames, so it is one row short of the lower end, at row 10.
    expect_band(frames[4].screen, 7);
    expect_band(frames[8].screen, 11);
    EXPECT_TRUE(colours_are(frames[8].screen, 1, 1, 80, 2, 2));
    expect_band(frames[39].screen, 10);
    // Measured on the backend's own clock from the first product frame to the end of the run; for
    // 40 frames this comes to 1200 ms each.
    EXPECT_EQ(backend.monotonic_ms() - frames[0].ms, 48000);
    // Back in the list, where the queued Up moved the selection from SBALL to the first game.
    EXPECT_EQ(List.selected_index, 0);
    EXPECT_FALSE(Viewer.sball_viewed);
    EXPECT_EQ(screen_text(Console.screen, 16, 7, 4), "PELI");
}

// The tip's path decides, and its letter case counts: "s\\sball" must not start the product
// screen. The "|" is then ignored like other unknown keys, and "=ALAS" from the menu line shows
// that the viewer is still open.
TEST(Viewer, ProductScreenOnlyForSball) {
    for (const char* tip : {"P\\PELI", "s\\sball"}) {
        SCOPED_TRACE(tip);
        TempCatalogue catalogue;
        catalogue.write_lists({"PELI"}, {tip});
        catalogue.write("CFG", viewer_cfg('+'));
        FrameRecorder backend;
        backend.key(13).key('|');
        EXPECT_EQ(run_browser_in(catalogue.path, backend), script_ended_exit_code);
        EXPECT_TRUE(product_frames(backend).empty());
        EXPECT_EQ(screen_text(Console.screen, 4, 1, 5), "=ALAS");
    }
}

// A catalogue with one fault and the exit code it must lead to. `game` counts from 0 and is also
// the number of Downs typed before Enter.
struct FailureCase {
    const char* name;
    const char* tip_list;  // the tip list's bytes
    bool has_tip_list;
    int game;  // the game opened
    int code;
};

// Code 2 stands for a tip file that is missing or has no entry in the list, 3 for a path that is
// absolute or leaves the catalogue, and 103 for a missing tip list. The failure must come before
// the viewer draws anything, so the menu line must not be on the screen.
TEST(Viewer, TipThatCannotBeOpenedEndsTheProgram) {
    const FailureCase cases[] = {
        {"missing tip file", "G\\NOSUCH\r\nG\\G0001\r\n", true, 0, 2},
        {"path out of the program directory", "..\\x\r\n", true, 0, 3},
        {"path through a parent directory", "G\\..\\..\\x\r\n", true, 0, 3},
        {"absolute path", "\\tmp\\x\r\n", true, 0, 3},
        {"game past the end of the tip list", "G\\G0001\r\n", true, 1, 2},
        {"missing tip list", "", false, 0, 103},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The catalogue lies one level down, next to a file x that the paths above could reach.
        TempCatalogue outer;
        outer.write("x", "outside\r\n");
        outer.write("cat/A/AZLISTA", "PELI\r\nPELI 2\r\n");
        outer.write("cat/G/G0001", "tip\r\n");
        if (c.has_tip_list) outer.write("cat/T/TIEDNIM", c.tip_list);
        outer.write("cat/CFG", viewer_cfg('+'));
        TestBackend backend;
        for (int i = 0; i < c.game; ++i)
            backend.extended(down);
        backend.key(13).key(13);
        int code = run_browser_in(outer.path + "/cat", backend);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(failure_report(), "Runtime error " + std::to_string(c.code) + " at view_tip.");
        EXPECT_NE(screen_text(Console.screen, 4, 1, 5), "=ALAS") << "the viewer was drawn";
    }
}

// An extended key in a script of typed keys: 0 and its scan code.
std::string ext(uint8_t scan) {
    // Built from single characters because the first one is 0: a string made from a literal would
    // end there and come out empty. Joined to other strings, the pair keeps both its bytes.
    return std::string{'\0', static_cast<char>(scan)};
}

// The search fixture: numbered lines, but for a few with words to find, in code page 437.
std::vector<std::string> search_tip_lines() {
    // The special lines are at indexes 12, 30, 60 and 99, far enough apart that a search from a
    // known top line has one right answer. They are turned into code page 437 because the tip is
    // to be read as such.
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i)
        lines.push_back(numbered_line(i));
    lines[12] = "Aarre on kaapissa";
    lines[30] = cp437("Löydät aarteen luolasta.");
    lines[60] = cp437("ÄMPÄRI JA KÖYSI");
    lines[99] = "viimeinen rivi: LOPPUKOHTAUS";
    return lines;
}

// Row 1 as it should stand: the parked "f", `left` (UTF-8) from column 3, the menu when it is
// empty, and the counter at column 72.
std::string expected_row1(const std::string& left, int top, int count) {
    // Column x is index x - 1, so the left part starts at index 2 and the counter at 71. The
    // longest left part, 66 cells, ends at column 68 and leaves three blanks before the counter.
    std::string row(80, ' ');
    row[0] = 'f';
    std::string cells = !left.empty() ? cp437(left)
                                      : "\x19=ALAS  \x18=YL\x99S   T=TULOSTA   ENTER=PALUU "
                                        "VALIKKOON   F1=MUUT NAPIT";
    row.replace(2, cells.size(), cells);
    std::string counter_text = std::to_string(top + 1) + "/" + std::to_string(count);
    row.replace(71, counter_text.size(), counter_text);
    return row;
}

// Row 1 in the menu's colours: every cell on viewer_menu_color, every character but the parked
// "f" in viewer_menu_text_color.
void expect_menu_colours(const Screen& s) {
    // Column 1 is left out of the colour check because the parked "f" is drawn in the background's
    // own colour. For blanks just the background is compared, as their text colour cannot be seen.
    for (int x = 1; x <= 80; ++x) {
        SCOPED_TRACE("row 1, column " + std::to_string(x));
        const Cell& c = cell_at(s, x, 1);
        EXPECT_EQ(cell_background(c.attr), menu);
        if (x > 1 && c.ch != U' ') {
            EXPECT_EQ(cell_foreground(c.attr), menu_text);
        }
    }
}

// The mark is given as an offset into the top line, so offset 9 is screen column 11. An offset of
// -1 goes with length 0, which makes the range empty and expects no marked cell.
struct SearchCase {
    const char* name;
    std::string keys;    // typed in the viewer, an extended key as 0 and its scan code
    int top;             // the top line afterwards
    std::string notice;  // what row 1 shows from column 3 (UTF-8), or empty for the menu
    int mark_column;     // where on the top line the match stands in the header colour, or -1
    int mark_length;
};

TEST(Viewer, SearchFindsTheNextLineThatHoldsTheText) {
    const std::string down3 = ext(pgdn) + ext(pgdn) + ext(pgdn);
    const SearchCase cases[] = {
        {"found below", "/aarre\r", 12, "", 0, 5},
        {"found in mid-line", "/kaapissa\r", 12, "", 9, 8},
        {"small letters find capitals, \xC3\xA4 finds \xC3\x84", "/" + cp437("ämpäri\r"), 60, "", 0,
         6},
        {"capitals find small letters, \xC3\x96 finds \xC3\xB6", "/" + cp437("LÖYDÄT\r"), 30, "", 0,
         6},
        {"found above after going round the end", down3 + "/aarre\r", 12, "HAKU JATKUI ALUSTA", 0,
         5},
        {"the top line itself only after going round",
         ext(end) + ext(pgup) + ext(pgup) + ext(pgup) + ext(pgup) + "/kaapissa\r", 12, "", 9, 8},
        {"not found", ext(pgdn) + "/xyzzy\r", 24, "EI LÖYTYNYT", -1, 0},
        {"a match on the last line", "/loppukohtaus\r", 99, "", 16, 12},
        {"from the last line round to the first", "/loppukohtaus\r/line 1\r", 0,
         "HAKU JATKUI ALUSTA", 0, 6},
        {"n looks for the same text after the top line", "/line 5\rn", 49, "", 0, 6},
        {"n again and again", "/line 5\rnnn", 51, "", 0, 6},
        {"n from the last match goes round", "/line 5\r" + std::string(11, 'n'), 4,
         "HAKU JATKUI ALUSTA", 0, 6},
        {"N looks backward, round the start", "/line 5\rN", 58, "HAKU JATKUI LOPUSTA", 0, 6},
        {"N back to the previous match", "/line 5\rnnN", 49, "", 0, 6},
        {"Down after a match: no mark", "/aarre\r" + ext(down), 13, "", -1, 0},
        {"Up after a match: no mark on the line that moved down", "/aarre\r" + ext(up), 11, "", -1,
         0},
        {"the notice gives way to the menu at the next key", ext(pgdn) + "/xyzzy\rx", 24, "", -1,
         0},
        {"the prompt while typing", ext(pgdn) + "/aar", 24, "HAKU: aar", -1, 0},
        {"backspace while typing", "/aax\x08rre\r", 12, "", 0, 5},
        {"ctrl-a clears the entry",
         "/zzz\x01"
         "aarre\r",
         12, "", 0, 5},
        {"ctrl-f brings back the last text", "/aarre\r" + ext(home) + "/\x06\r", 12, "", 0, 5},
        {"extended keys do nothing in the entry", "/aa" + ext(down) + ext(pgdn) + "rre\r", 12, "",
         0, 5},
        {"a long entry stays on the menu line", ext(pgdn) + "/" + std::string(70, 'q'), 24,
         "HAKU: " + std::string(60, 'q'), -1, 0},
    };
    const std::vector<std::string> lines = search_tip_lines();
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserRun r(viewing(joined_lines(lines)));
        r.backend.keys(c.keys);
        const Screen& s = r.run();
        EXPECT_EQ(r.exit_code, script_ended_exit_code);
        EXPECT_EQ(Viewer.top_line, c.top);
        std::string row1 = expected_row1(c.notice, c.top, 100);
        // While the prompt waits, the cursor stands after the entry, not parked on the "f".
        bool prompt = c.notice.starts_with("HAKU:");
        if (prompt) {
            row1[0] = ' ';
            EXPECT_EQ(s.cursor_x, 3 + static_cast<int>(c.notice.size()));
            EXPECT_EQ(s.cursor_y, 1);
        }
        EXPECT_EQ(screen_text(s, 1, 1, 80), row1) << dump_screen(s);
        expect_menu_colours(s);
        for (int row = 2; row <= 25; ++row) {
            SCOPED_TRACE(row);
            // A match near the end can leave fewer than 24 lines to show. With index 99 on top,
            // row 3 is already past the last line and must be empty.
            size_t index = static_cast<size_t>(c.top + row - 2);
            EXPECT_EQ(shown(s, row), index < lines.size() ? lines[index] : "");
        }
        // The match on row 2 in the header colour, the rest of the row in the text colour.
        int length = static_cast<int>(lines[static_cast<size_t>(c.top)].size());
        for (int x = 2; x < 2 + length; ++x) {
            bool marked = x >= 2 + c.mark_column && x < 2 + c.mark_column + c.mark_length;
            EXPECT_TRUE(colours_are(s, x, 2, 1, marked ? header : text, viewer_bg))
                << "column " << x;
        }
        for (int row = 3; row <= 25; ++row)
            EXPECT_TRUE(
                colours_are(s, 2, row, static_cast<int>(shown(s, row).size()), text, viewer_bg))
                << "row " << row;
    }
}

// Each way out must restore the menu line over the prompt and leave page, counter and colours
// alone. The search text must be empty at the end as well: an entry given up with Escape or
// cleared is not kept for a later "n".
TEST(Viewer, SearchThatEndsWithoutATextLeavesThePageAsItWas) {
    struct Case {
        const char* name;
        std::string keys;  // typed after PgDn
    };
    const Case cases[] = {
        {"escape", "/aarre\x1b"},
        {"escape on an empty entry", "/\x1b"},
        {"an empty entry", "/\r"},
        {"an entry cleared with ctrl-a", "/aarre\x01\r"},
        {"n and N before any search", "nN"},
    };
    BrowserRun plain(viewing(joined_lines(search_tip_lines())));
    plain.press({pgdn});
    Screen before = plain.run();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserRun r(viewing(joined_lines(search_tip_lines())));
        r.press({pgdn});
        r.backend.keys(c.keys);
        const Screen& s = r.run();
        EXPECT_TRUE(s == before) << dump_screen(s);
        EXPECT_EQ(Viewer.search_text, "");
    }
}

// Uses the longest tip that is counted in full, so that a search has to pass the highest index,
// 32766, without stopping short or running over.
TEST(Viewer, SearchReachesEveryLineOfTheLongestTip) {
    std::string tip = numbered_tip(32767);
    // The text stands only on the last line; "N" from the first line finds it going round.
    tip.replace(tip.rfind("LINE 32767"), 10, "LINE 32767 aarre");
    BrowserRun r(viewing(tip));
    // The first search finds the last line going forward. Home then goes back to index 0, and "N"
    // has to go backward from there, round the start, to the same line. The text is typed in
    // capitals while the file has it in small letters.
    r.backend.keys("/AARRE\r").extended(home).keys("N");
    const Screen& s = r.run();
    EXPECT_EQ(Viewer.top_line, 32766);
    EXPECT_EQ(screen_text(s, 1, 1, 80),
              "f HAKU JATKUI LOPUSTA" + std::string(48, ' ') + "32767/32767");
    EXPECT_EQ(shown(s, 2), "LINE 32767 aarre");
    EXPECT_TRUE(colours_are(s, 13, 2, 5, header, viewer_bg));
    EXPECT_EQ(shown(s, 3), "");
}

// The first tip is searched and left, and the second is opened with "n" as its first key. The
// match is on index 10, below the top line, so it is found without going round and row 1 shows the
// menu, not a notice.
TEST(Viewer, SearchTextIsKeptForTheNextTip) {
    TempCatalogue catalogue;
    catalogue.write_lists(numbered_games(2), numbered_tips(2));
    catalogue.write("G/G0001", joined_lines(search_tip_lines()));
    catalogue.write("G/G0002", numbered_tip(10) + "toinen aarre\r\n");
    catalogue.write("CFG", viewer_cfg('+'));
    TestBackend backend;
    backend.key(13).keys("/aarre\r").key(13).extended(down).key(13).keys("n");
    EXPECT_EQ(run_browser_in(catalogue.path, backend), script_ended_exit_code);
    EXPECT_EQ(Viewer.top_line, 10);
    EXPECT_EQ(shown(Console.screen, 2), "toinen aarre");
    EXPECT_EQ(screen_text(Console.screen, 1, 1, 80), expected_row1("", 10, 11));
}

}  // namespace
