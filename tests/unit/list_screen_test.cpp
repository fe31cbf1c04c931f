// The game list screen: its cells and colours, every move of the selection, the first-character
// jump, the search by a part of a name, the clock and the selector mode marker, run in-process on
// the test console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/list_screen.h"
#include "browser/pelikonsti.h"
#include "console/console.h"
#include "support/test_catalogue.h"

namespace {

// The colours of distinct_colour_cfg.
constexpr int list_text = 14, selected_game = 10, border = 12, list_bg = 3, screen_bg = 1,
              selector = 4;

// A list of `games` numbered games in distinct colours, at 12:34:56.
BrowserSetup list_of(int games) {
    // The start time is fixed, so the clock cells can be compared with exact text. Checks that
    // read the hint bar count on 12:34:56 as long as the script holds no pause.
    return {
        .games = numbered_games(games), .cfg = distinct_colour_cfg(), .start = {12, 34, 56, 0, 0}};
}

// Takes the zero-based index used by List.selected_index, while the names count from one:
// name_of(0) is "GAME 0001", and name_of(29) is the last name of a list of 30.
std::string name_of(int game) {
    return numbered_games(game + 1).back();
}

// The window's top row shows this name, followed by its filler.
void expect_selected(const Screen& s, const std::string& name) {
    // The text is compared only for the length of the name, but the colours over all 53 columns
    // from 16 to 68, so the bar has to reach the frame however short the name is.
    EXPECT_EQ(screen_text(s, 16, 7, static_cast<int>(name.size())), name) << dump_screen(s);
    EXPECT_TRUE(colours_are(s, 16, 7, 53, selected_game, selector)) << dump_screen(s);
    // The bar starts two columns before the name. Only the background is compared here, so a
    // failure points at the bar's colour and not at a character.
    EXPECT_EQ(cell_background(cell_at(s, 14, 7).attr), selector);
    EXPECT_EQ(cell_background(cell_at(s, 15, 7).attr), selector);
}

// No keys are scripted, so the screen compared is the one drawn at the start. The row strings fix
// the characters, and the colour checks take a column, a row, a cell count, a foreground and a
// background.
TEST(ListScreen, StartScreenCellForCell) {
    BrowserRun r(list_of(20));
    const Screen& s = r.run();
    // The run is expected to end because the script has run out, not through a quit key or an
    // error.
    EXPECT_EQ(r.exit_code, script_ended_exit_code);
    // Hint bar.
    EXPECT_EQ(screen_row(s, 1),
              "  Lopeta       Muuta infoa       F1=Napit                       Kello: 12:34:56k");
    // The key letter of each hint has the border colour and the rest of the word the text colour:
    // L in column 3, then "opeta" in columns 4 to 8.
    EXPECT_TRUE(colours_are(s, 3, 1, 1, border, list_bg));
    EXPECT_TRUE(colours_are(s, 4, 1, 5, list_text, list_bg));
    EXPECT_TRUE(colours_are(s, 16, 1, 1, border, list_bg));
    EXPECT_TRUE(colours_are(s, 17, 1, 10, list_text, list_bg));
    EXPECT_TRUE(colours_are(s, 34, 1, 2, border, list_bg));
    EXPECT_TRUE(colours_are(s, 36, 1, 6, list_text, list_bg));
    EXPECT_TRUE(colours_are(s, 65, 1, 7, list_text, list_bg));
    EXPECT_TRUE(colours_are(s, 72, 1, 8, border, list_bg));
    // The k in column 80 is foreground on the same background, so it is present in the row text
    // but can't be seen.
    EXPECT_TRUE(colours_are(s, 80, 1, 1, list_bg, list_bg));
    // Frame with the counter, sides, shadows.
    EXPECT_EQ(screen_row(s, 6),
              "            ╔═══════════════════════════════════════════ 1/20 ══════╗");
    // The frame runs from column 13 to column 69, which is 57 cells. The counter starts at column
    // 57 and is part of the top edge, in the same colours.
    EXPECT_TRUE(colours_are(s, 13, 6, 57, border, list_bg));
    // Rows 7 to 21 are the fifteen rows of the window, the same fifteen that a page key moves by.
    // Row 7 holds game 0 and row 21 holds game 14.
    for (int row = 7; row <= 21; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cell_at(s, 13, row).ch, U'\u2551');
        EXPECT_EQ(cell_at(s, 69, row).ch, U'\u2551');
        EXPECT_TRUE(colours_are(s, 13, row, 1, border, list_bg));
        EXPECT_EQ(screen_text(s, 16, row, 9), name_of(row - 7));
    }
    EXPECT_EQ(screen_row(s, 22),
              "            ╚═══════════════════════════════════════════════════════╝█");
    // The shadow is shifted by one cell: it starts a row below the top edge, in the column right
    // of the frame.
    for (int row = 7; row <= 22; ++row)
        EXPECT_TRUE(colours_are(s, 70, row, 1, 0, screen_bg));
    // screen_text gives code page 437 bytes, so the upper half block is 0xDF here, while
    // screen_row is compared with UTF-8 text. The lower shadow covers columns 14 to 70, again one
    // cell to the right of the frame.
    EXPECT_EQ(screen_text(s, 14, 23, 57), std::string(57, '\xDF'));
    EXPECT_TRUE(colours_are(s, 14, 23, 57, 0, screen_bg));
    // Left of the shadow, the row keeps the colours of the plain background.
    EXPECT_TRUE(colours_are(s, 1, 23, 13, list_bg, screen_bg));
    // Selection bar and the other rows.
    expect_selected(s, "GAME 0001");
    EXPECT_TRUE(colours_are(s, 16, 8, 53, list_text, list_bg));
    // Column 25 is the first cell after a nine-letter name that starts in column 16, so the rest
    // of the row has to be blank.
    EXPECT_EQ(cell_at(s, 25, 8).ch, U' ');
    // Title bar.
    EXPECT_EQ(screen_row(s, 25),
              "[+]           ♦                  PELIKONSTI V3.5                  ♦            █");
    EXPECT_TRUE(colours_are(s, 1, 25, 1, list_text, list_bg));
    EXPECT_TRUE(colours_are(s, 2, 25, 1, border, list_bg));
    EXPECT_TRUE(colours_are(s, 15, 25, 1, border, list_bg));
    EXPECT_TRUE(colours_are(s, 34, 25, 15, list_text, list_bg));
    // The title bar stops at column 79, and the last cell has the colours of the plain background.
    EXPECT_TRUE(colours_are(s, 80, 25, 1, list_bg, screen_bg));
    // The plain background and the parked cursor.
    EXPECT_TRUE(colours_are(s, 1, 12, 12, list_bg, screen_bg));
    // The cursor rests on the unseen k at the right end of the hint bar.
    EXPECT_EQ(s.cursor_x, 80);
    EXPECT_EQ(s.cursor_y, 1);
}

// The window starts at the selected game, so one index gives both the game on row 7 and the
// expected List.selected_index. The counter is in code page 437 bytes, where 0xCD is the double
// line of the frame.
struct MoveCase {
    const char* name;
    int games;
    std::vector<int> scans;  // extended keys typed, in order
    int selected;            // game on row 7 afterwards
    const char* counter;     // the frame from column 57
};

TEST(ListScreen, Moves) {
    // These are the PC scan codes that follow a 0 byte when an extended key is read.
    enum { home = 71, up = 72, pgup = 73, end = 79, down = 80, pgdn = 81 };
    // Moves stop at the ends instead of going round: two pages down and five rows up give game 25,
    // and another page would be 40, so it stops at 39. When the position loses a digit, the
    // counter gets shorter and the freed cell must become frame again, hence the 0xCD bytes after
    // " 9/300 ". With 900 names the last selectable game is 785, yet the total still says 900.
    const MoveCase cases[] = {
        {"up on game 0", 40, {up}, 0, " 1/40 \xCD"},
        {"down", 40, {down, down}, 2, " 3/40 \xCD"},
        {"down on the last game", 40, {end, down}, 39, " 40/40 \xCD"},
        {"pgup from game 9",
         40,
         {down, down, down, down, down, down, down, down, down, pgup},
         0,
         " 1/40 \xCD"},
        {"pgup by fifteen", 40, {pgdn, pgdn, pgup}, 15, " 16/40 \xCD"},
        {"pgdn by fifteen", 40, {pgdn}, 15, " 16/40 \xCD"},
        {"pgdn from ten before the end",
         40,
         {pgdn, pgdn, up, up, up, up, up, pgdn},
         39,
         " 40/40 \xCD"},
        {"end with fewer than 15 games", 5, {end}, 4, " 5/5 \xCD"},
        {"pgdn with fewer than 15 games", 5, {pgdn}, 4, " 5/5 \xCD"},
        {"home", 40, {end, home}, 0, " 1/40 \xCD"},
        {"position 10 to 9 of several hundred",
         300,
         {down, down, down, down, down, down, down, down, down, up},
         8,
         " 9/300 \xCD\xCD\xCD"},
        {"position 100 to 99",
         300,
         {pgdn, pgdn, pgdn, pgdn, pgdn, pgdn, down, down, down, down, down, down, down, down, down,
          up},
         98,
         " 99/300 \xCD\xCD\xCD"},
        {"end of more names than are held", 900, {end}, 785, " 786/900 "},
        {"a long counter keeps the corner", 1000, {end}, 785, " 786/1000 \xCD\xCD\xBB"},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new run for each case puts the selection back on game 0 before the keys are sent.
        BrowserRun r(list_of(c.games));
        for (int scan : c.scans)
            r.backend.extended(static_cast<uint8_t>(scan));
        const Screen& s = r.run();
        expect_selected(s, name_of(c.selected));
        std::string counter = c.counter;
        EXPECT_EQ(screen_text(s, 57, 6, static_cast<int>(counter.size())), counter);
        // List is global and keeps its state after the run, so it has to be read before the next
        // case starts another one.
        EXPECT_EQ(List.selected_index, c.selected);
    }
}

// Moving the window a row at a time, down and up, from the top and from the end with blank rows
// below the last game, leaves every cell of rows 2 to 25 as the window reached by a page key
// shows it.
TEST(ListScreen, WindowMovedRowByRowShowsWhatADrawingAnewShows) {
    enum { up = 72, end = 79, down = 80, pgdn = 81 };
    struct Case {
        const char* name;
        std::vector<int> moved;  // keys that move the window a row at a time at the end
        std::vector<int> drawn;  // keys that end on the same game with the window drawn anew
    };
    // Expands pairs of key and count into single keys: {{down, 20}, {up, 5}} becomes 25 entries.
    auto keys = [](std::initializer_list<std::pair<int, int>> runs) {
        std::vector<int> scans;
        for (auto [scan, count] : runs)
            scans.insert(scans.end(), static_cast<size_t>(count), scan);
        return scans;
    };
    // Both key lists of a case must end on the same game of the 40: 20 down and 5 up is 15, one
    // page; the end at 39 less 9 is 30, two pages. From game 30 the names fill rows 7 to 16, and
    // rows 17 to 21 are blank.
    const Case cases[] = {
        {"down and up from the top", keys({{down, 20}, {up, 5}}), {pgdn}},
        {"up from the end", keys({{end, 1}, {up, 9}}), {pgdn, pgdn}},
        {"down to the blank rows", keys({{down, 30}}), {pgdn, pgdn}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = [](const std::vector<int>& scans) {
            BrowserRun r(list_of(40));
            for (int scan : scans)
                r.backend.extended(static_cast<uint8_t>(scan));
            // run gives a reference, so the screen is copied to keep the first picture unchanged
            // while the second run draws.
            Screen s = r.run();
            return std::pair<Screen, int>(s, List.selected_index);
        };
        auto [moved, moved_game] = run(c.moved);
        auto [drawn, drawn_game] = run(c.drawn);
        // If the games differ, the pictures differ for that reason alone, so the test stops before
        // comparing cells.
        ASSERT_EQ(moved_game, drawn_game);
        // Row 1, which holds the hints and the clock, is left out. The assertion inside ends the
        // test at the first wrong cell, instead of reporting up to 1920 of them.
        for (int row = 2; row <= 25; ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            for (int x = 1; x <= screen_columns; ++x)
                ASSERT_EQ(cell_at(moved, x, row), cell_at(drawn, x, row)) << "column " << x;
        }
    }
}

// The last game goes to the top of the window, so the other fourteen rows must be blank over their
// full width and in the colours of unselected rows, with no names left from the start screen.
TEST(ListScreen, EndShowsLastGameWithBlankRowsBelow) {
    BrowserRun r(list_of(30));
    r.backend.extended(79);
    const Screen& s = r.run();
    expect_selected(s, "GAME 0030");
    for (int row = 8; row <= 21; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(screen_text(s, 16, row, 53), std::string(53, ' '));
        EXPECT_TRUE(colours_are(s, 16, row, 53, list_text, list_bg));
    }
}

// Up on game 0 has nothing to change. Comparing with a run without keys cancels out the bytes of
// the start screen, so that even a redraw of identical cells would show as a difference.
TEST(ListScreen, MovesAtTheEndsSendNothingToTheTerminal) {
    BrowserRun r(list_of(20));
    r.backend.extended(72);
    r.run();
    size_t after_up = r.backend.bytes_sent;
    BrowserRun plain(list_of(20));
    plain.run();
    EXPECT_EQ(after_up, plain.backend.bytes_sent);
}

// The keys are typed in order in one run, and the expected index counts from zero in the list of
// names.
struct JumpCase {
    const char* name;
    std::string keys;
    int selected;
};

TEST(ListScreen, FirstCharacterJump) {
    // The names are sorted, and A and B each have two, so a jump has to take the first of them: b
    // gives BALL at 3, not BONK at 4. The first window ends at LASER, index 14, so n and z lead
    // outside it.
    std::vector<std::string> names = {"1942", "ABUSE", "ALIEN", "BALL", "BONK",  "CAVE",
                                      "DUNE", "EARTH", "FROG",  "GOLF", "HERO",  "ICE",
                                      "JET",  "KART",  "LASER", "MOON", "NINJA", "ZAXX"};
    // Each tip is the first letter, a backslash and at most four letters of the name, such as
    // B\BALL, one for each name and in the same order.
    std::vector<std::string> tips;
    for (const std::string& n : names)
        tips.push_back(n.substr(0, 1) + "\\" + n.substr(0, 4));
    // Keys without a match leave the selection alone: dq stays on DUNE at 6. Both aa and aA must
    // end on ABUSE at 1, so a repeated letter does not step on to ALIEN.
    const JumpCase cases[] = {
        {"letter", "b", 3},
        {"capital", "C", 5},
        {"digit", "1", 0},
        {"no match", "q", 0},
        {"no match keeps the selection", "dq", 6},
        {"beyond the first window", "n", 16},
        {"the last game", "z", 17},
        {"same key again does nothing", "aa", 1},
        {"other case searches again", "aA", 1},
    };
    for (const JumpCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempCatalogue catalogue;
        catalogue.write_lists(names, tips);
        catalogue.write("CFG", distinct_colour_cfg());
        TestBackend backend;
        backend.keys(c.keys);
        run_browser_in(catalogue.path, backend);
        EXPECT_EQ(List.selected_index, c.selected);
        expect_selected(Console.screen, names[static_cast<size_t>(c.selected)]);
    }
}

// In the numbered list G finds game 0. The same catalogue then gets a new list file, where the
// first name with G is the third, so index 2 can only come from the new text.
TEST(ListScreen, JumpReadsTheListFileEachTime) {
    BrowserRun r(list_of(3));
    r.backend.keys("G");
    r.run();
    EXPECT_EQ(List.selected_index, 0);
    r.catalogue.write("A/AZLISTA", "ALPHA\r\nBETA\r\nGAMMA\r\n");
    TestBackend again;
    again.keys("G");
    run_browser_in(r.catalogue.path, again);
    EXPECT_EQ(List.selected_index, 2);
}

// The text before is compared only for its own length, the text after over all eight clock cells.
// That is why "0:00:00 " ends in a blank: it would catch a digit left over from 23:59:58.
struct ClockCase {
    TimeOfDay start;
    const char* before;
    const char* after;
};

TEST(ListScreen, ClockTurnsWithoutLeftovers) {
    const ClockCase cases[] = {
        {{9, 59, 58, 0, 0}, "9:59:58", "10:00:00"},
        {{23, 59, 58, 0, 0}, "23:59:58", "0:00:00 "},
        {{12, 0, 5, 0, 500}, "12:00:05", "12:00:07"},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.after);
        TempCatalogue catalogue;
        catalogue.write_lists(numbered_games(3), numbered_tips(3));
        catalogue.write("CFG", distinct_colour_cfg());
        TestBackend backend(c.start);
        run_browser_in(catalogue.path, backend);
        EXPECT_EQ(screen_text(Console.screen, 72, 1, 8).substr(0, std::string(c.before).size()),
                  c.before);
        // The second run starts at the same time and waits two seconds, so 9:59:58 becomes
        // 10:00:00 and the clock grows by a digit. The plus key asks for the marker that the start
        // screen already shows.
        TestBackend later(c.start);
        later.pause(2000).key('+');
        run_browser_in(catalogue.path, later);
        EXPECT_EQ(screen_text(Console.screen, 72, 1, 8), c.after);
        EXPECT_TRUE(colours_are(Console.screen, 72, 1, 8, border, list_bg));
    }
}

TEST(ListScreen, ClockTurnsOnTimeWhileIdle) {
    BrowserRun r(list_of(3));
    r.backend.pause(10000).key('+');
    r.run();
    // One frame a second while idle: the wait wakes for the clock, not more often.
    EXPECT_GE(r.backend.presents, 10);
    // The upper limit leaves room for other frames, but a wait that woke ten times a second would
    // present about 100 in these ten seconds and fail.
    EXPECT_LE(r.backend.presents, 40);
    EXPECT_EQ(screen_text(Console.screen, 72, 1, 8), "12:35:06");
}

// The marker starts as [+], so the first run shows that minus changes it, and the second that plus
// brings it back.
TEST(ListScreen, SelectorModeMarker) {
    BrowserRun r(list_of(3));
    r.backend.keys("-");
    r.run();
    EXPECT_EQ(screen_text(Console.screen, 1, 25, 3), "[-]");
    BrowserRun back(list_of(3));
    back.backend.keys("-+");
    back.run();
    EXPECT_EQ(screen_text(Console.screen, 1, 25, 3), "[+]");
}

TEST(ListScreen, LongNamesStopAtTheFrame) {
    BrowserRun r(list_of(2));
    std::string long_name(100, 'X');
    // Only the list file is replaced, still with two names, so it keeps to the number of games in
    // the setup. Of the 100 letters 53 fit, in columns 16 to 68, and column 69 must still be the
    // frame.
    r.catalogue.write("A/AZLISTA", long_name + "\r\nY\r\n");
    const Screen& s = r.run();
    EXPECT_EQ(screen_text(s, 16, 7, 53), std::string(53, 'X'));
    EXPECT_EQ(cell_at(s, 69, 7).ch, U'\u2551');
    EXPECT_EQ(screen_text(s, 16, 8, 1), "Y");
}

// With no games, none of the moves or the jump may change the index. The counter shows the index
// plus one, hence " 1/0 ", so an index of 0 does not mean that there is a game.
TEST(ListScreen, EmptyListShowsNoGames) {
    BrowserRun r(list_of(0));
    r.backend.extended(80).extended(79).extended(81).keys("g");
    const Screen& s = r.run();
    EXPECT_EQ(List.selected_index, 0);
    for (int row = 7; row <= 21; ++row)
        EXPECT_EQ(screen_text(s, 16, row, 53), std::string(53, ' '));
    EXPECT_EQ(screen_text(s, 57, 6, 5), " 1/0 ");
}

TEST(ListScreen, BinaryBytesInTheList) {
    BrowserRun r(list_of(1));
    std::string junk;
    for (int i = 0; i < 256; ++i)
        junk += static_cast<char>(i == 26 ? 25 : (i * 37) & 0xFF);
    // The second copy has no line end after it, so the file also ends in the middle of a line.
    r.catalogue.write("A/AZLISTA", junk + "\r\n" + junk);
    r.backend.extended(80).extended(79).keys("AZ");
    r.run();
    // Names of such bytes can't be compared usefully. The test asks that the run gets to the end
    // of its script and that the right side of the frame is still in place.
    EXPECT_EQ(r.exit_code, script_ended_exit_code);
    EXPECT_EQ(cell_at(Console.screen, 69, 7).ch, U'\u2551');
}

// An extended key in a script of typed keys: 0 and its scan code.
std::string ext(uint8_t scan) {
    // The braces make a string of exactly these two characters. With parentheses the 0 would be
    // taken as a count, and the string would be empty.
    return std::string{'\0', static_cast<char>(scan)};
}

// Games to search among, in byte order, with code page 437 capitals at the end.
std::vector<std::string> search_games() {
    return {"ALONE IN THE DARK",
            "BENEATH A STEEL SKY",
            "DAY OF THE TENTACLE",
            "DISCWORLD",
            "FULL THROTTLE",
            "GABRIEL KNIGHT",
            "KING'S QUEST",
            "LOOM",
            "MONKEY ISLAND",
            "MONKEY ISLAND 2",
            "MYST",
            "NORMALITY",
            "OUTPOST",
            "QUEST FOR GLORY",
            "SAM & MAX",
            "SHANNARA",
            "TETRIS",
            "ULTIMA",
            "ZORK NEMESIS",
            cp437("ÄLYPELI"),
            cp437("ÖRKKIEN SOTA")};
}

// The list of search_games().
BrowserSetup search_list() {
    // The empty list supplies the colours and the start time, and only the names are replaced.
    BrowserSetup setup = list_of(0);
    setup.games = search_games();
    return setup;
}

// Columns 1 to 64 of the hint bar: its keys, or `notice` (UTF-8) from column 3 when given.
void expect_hint_bar(const Screen& s, const std::string& notice) {
    // The notice is converted first so that one byte stands for one cell: "EI LÖYTYNYT" is 11
    // cells but 12 bytes in UTF-8. Padding to 64 makes any remains of a longer text show as a
    // difference.
    std::string cells =
        notice.empty() ? "  Lopeta       Muuta infoa       F1=Napit" : "  " + cp437(notice);
    cells.resize(64, ' ');
    EXPECT_EQ(screen_text(s, 1, 1, 64), cells) << dump_screen(s);
    for (int x = 1; x <= 64; ++x)
        EXPECT_EQ(cell_background(cell_at(s, x, 1).attr), list_bg) << "column " << x;
    // A notice has the text colour from its first letter on, so a border colour left in column 3
    // from the key letter would be found.
    if (notice.empty()) {
        EXPECT_TRUE(colours_are(s, 3, 1, 1, border, list_bg));
        EXPECT_TRUE(colours_are(s, 4, 1, 5, list_text, list_bg));
        EXPECT_TRUE(colours_are(s, 16, 1, 1, border, list_bg));
        EXPECT_TRUE(colours_are(s, 34, 1, 2, border, list_bg));
        EXPECT_TRUE(colours_are(s, 36, 1, 6, list_text, list_bg));
    } else {
        EXPECT_TRUE(
            colours_are(s, 3, 1, static_cast<int>(cp437(notice).size()), list_text, list_bg));
    }
    // The clock stays beside it.
    EXPECT_EQ(screen_text(s, 65, 1, 15), "Kello: 12:34:56");
}

struct ListSearchCase {
    const char* name;
    std::string keys;    // typed in the list, an extended key as 0 and its scan code
    int selected;        // the game on row 7 afterwards
    std::string notice;  // on the hint bar (UTF-8), or empty for its keys
};

TEST(ListScreen, SearchSelectsTheNextGameWhoseNameHoldsTheText) {
    enum : uint8_t { down = 80, end = 79 };
    const std::string down3 = ext(down) + ext(down) + ext(down);
    // The search starts after the selected game and goes round to it last. With MONKEY ISLAND at 8
    // selected, monkey gives 9; repeated from 9 it goes round to 8 and shows the notice. An empty
    // entry before any search must do nothing, although earlier cases have searched in the same
    // process, so a remembered text must not outlast its run.
    const ListSearchCase cases[] = {
        {"found", "/monkey\r", 8, ""},
        {"part of a name", "/quest\r", 6, ""},
        {"beyond the first window", "/tetris\r", 16, ""},
        {"small letters find capitals, \xC3\xA4 finds \xC3\x84", "/" + cp437("älypeli\r"), 19, ""},
        {"\xC3\xB6 finds \xC3\x96", "/" + cp437("örkki\r"), 20, ""},
        {"the first game after the selected one",
         down3 + down3 + ext(down) + ext(down) + "/monkey\r", 9, ""},
        {"found above after going round the end", ext(end) + "/monkey\r", 8, "HAKU JATKUI ALUSTA"},
        {"the selected game itself only after going round", down3 + "/discworld\r", 3,
         "HAKU JATKUI ALUSTA"},
        {"not found", ext(down) + ext(down) + "/xyzzy\r", 2, "EI LÖYTYNYT"},
        {"an empty entry repeats the last search", "/monkey\r/\r", 9, ""},
        {"and again, round the end", "/monkey\r/\r/\r", 8, "HAKU JATKUI ALUSTA"},
        {"an empty entry before any search", "/\r", 0, ""},
        {"escape cancels", "/monk\x1b", 0, ""},
        {"escape does not repeat the last search", "/monkey\r/\x1b", 8, ""},
        {"n stays a first-letter jump", "/monkey\rn", 11, ""},
        {"the notice gives way at the next key", ext(down) + "/xyzzy\r" + ext(down), 2, ""},
        {"a jump after a search", "/zork\ra", 0, ""},
    };
    std::vector<std::string> names = search_games();
    for (const ListSearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserRun r(search_list());
        r.backend.keys(c.keys);
        const Screen& s = r.run();
        EXPECT_EQ(r.exit_code, script_ended_exit_code);
        EXPECT_EQ(List.selected_index, c.selected);
        expect_selected(s, names[static_cast<size_t>(c.selected)]);
        // The rows below follow on from the selected game: with 16 selected, row 11 shows game 20,
        // the last, and rows 12 to 21 must be blank.
        for (int row = 8; row <= 21; ++row) {
            SCOPED_TRACE(row);
            size_t game = static_cast<size_t>(c.selected + row - 7);
            std::string name = game < names.size() ? names[game] : "";
            EXPECT_EQ(screen_text(s, 16, row, 53), name + std::string(53 - name.size(), ' '));
        }
        std::string counter = " " + std::to_string(c.selected + 1) + "/21 ";
        EXPECT_EQ(screen_text(s, 57, 6, static_cast<int>(counter.size())), counter);
        expect_hint_bar(s, c.notice);
    }
}

TEST(ListScreen, SearchThatEndsWithoutATextLeavesTheScreenAsItWas) {
    BrowserRun plain(search_list());
    // The selection is moved to game 1 first, so that a cancelled search which went back to the
    // top would be noticed. Neither run pauses, so the clocks agree as well.
    plain.backend.extended(80);
    Screen before = plain.run();
    for (const char* keys : {"/monk\x1b", "/\r", "/monk\x01\r"}) {
        SCOPED_TRACE(keys);
        BrowserRun r(search_list());
        r.backend.extended(80).keys(keys);
        const Screen& s = r.run();
        EXPECT_TRUE(s == before) << dump_screen(s);
    }
}

TEST(ListScreen, SearchPromptOnTheHintBarWhileTheClockGoesOn) {
    BrowserRun r(search_list());
    // The pause comes while the prompt is open, and no Enter follows, so the script ends with the
    // prompt still on the bar. The clock must have gone from 56 to 58 seconds meanwhile.
    r.backend.keys("/").pause(2500).keys("mon");
    const Screen& s = r.run();
    EXPECT_EQ(screen_text(s, 1, 1, 64), "  HAKU: mon" + std::string(53, ' '));
    EXPECT_TRUE(colours_are(s, 3, 1, 9, list_text, list_bg));
    for (int x = 1; x <= 64; ++x)
        EXPECT_EQ(cell_background(cell_at(s, x, 1).attr), list_bg) << "column " << x;
    EXPECT_EQ(screen_text(s, 65, 1, 15), "Kello: 12:34:58");
    EXPECT_TRUE(colours_are(s, 72, 1, 8, border, list_bg));
    // The cursor waits after the entry, where it shows.
    EXPECT_EQ(s.cursor_x, 12);
    EXPECT_EQ(s.cursor_y, 1);
    expect_selected(s, "ALONE IN THE DARK");

    // An entry as long as the keys' part of the bar stops short of the clock.
    BrowserRun full(search_list());
    // The prompt takes 8 columns, so 55 of the 70 letters fill columns 9 to 63. Column 64 stays
    // blank before the clock at 65.
    full.backend.keys("/" + std::string(70, 'q'));
    const Screen& f = full.run();
    EXPECT_EQ(screen_text(f, 1, 1, 80), "  HAKU: " + std::string(55, 'q') + " Kello: 12:34:56k");
}

}  // namespace
