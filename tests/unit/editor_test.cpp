// konstiko run in-process on the test console over small fixture catalogues: the screens and
// questions, the addition and the deletion checked byte for byte on the files, every refused
// answer, the lock, and the recovery of an interrupted update at start.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "editor/catalogue_update.h"
#include "editor/konstiko.h"
#include "editor/text_editor.h"
#include "support/test_catalogue.h"

namespace {

namespace fs = std::filesystem;

// Builds the exact bytes of a list file: CR LF follows each entry, the last one too, so {"A", "B"}
// gives "A\r\nB\r\n" and an empty vector gives an empty string, which is how an empty catalogue is
// expected on disk. The entries go in as raw bytes, without conversion, so they must already be in
// the encoding that the file should have.
std::string lines(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& s : v)
        out += s + "\r\n";
    return out;
}

// Builds the expected bytes of a new tip file in code page 437, where AE and AF are the double
// angle quotes; nothing follows the closing quote, not even a line end. The caller gives the
// number of blanks. The counts expected in these tests fit (74 - length) / 2 rounded down: 35 for
// DOOM, 34 for SBALL and 11 for a name of 51 characters.
std::string title_file(const std::string& name, int blanks) {
    return "\r\n\r\n" + std::string(static_cast<size_t>(blanks), ' ') + "\xAE " + name + " \xAF";
}

// One run of the editor in a fixture catalogue, on a terminal of 50 rows.
struct EditorRun {
    // Each run owns its own catalogue directory, so cases in a loop cannot see one another's
    // files. A test may change the files between the construction and run(), as many tests here do
    // to set up a journal, a damaged list or an extra file.
    TempCatalogue catalogue;
    // The clock and the terminal size are fixed values, so the screens do not depend on the
    // machine that runs the tests. Keys have to be queued here before run() is called.
    TestBackend backend{TimeOfDay{12, 0, 0, 0, 0}, TerminalSize{50, 80}};
    int exit_code = 0;

    // Takes the two lists as parallel vectors: the tip path at index n belongs to the game at
    // index n. They may differ in length, which the test of unequal lists makes use of.
    EditorRun(const std::vector<std::string>& games, const std::vector<std::string>& tips) {
        catalogue.write_lists(games, tips);
    }
    // Plays the queued keys to the end and returns a reference to the global screen, not a copy.
    // The next run, even one of another EditorRun, draws on that same object, so the checks on one
    // run have to stand before the next run() call. When the keys run out while a question is
    // still open, the exit code is script_ended_exit_code and the screen stays as it was at that
    // question.
    const Screen& run() {
        exit_code = run_editor_in(catalogue.path, backend);
        return Console.screen;
    }
    std::string games() const { return catalogue.read("A/AZLISTA"); }
    std::string tips() const { return catalogue.read("T/TIEDNIM"); }
    // Nothing but the lock file is left beside the catalogue: no journal, no new file.
    void expect_no_leftovers() const {
        // A journal that stayed behind would be taken up again at the next start of the editor, so
        // its absence is part of a finished or abandoned update.
        EXPECT_FALSE(catalogue.exists(journal_file_name));
        // The search goes through the subdirectories as well, because a new file is made beside
        // the file it is to replace, for example in A for the game list.
        for (const auto& e : fs::recursive_directory_iterator(catalogue.path)) {
            std::string name = e.path().filename().string();
            EXPECT_FALSE(name.ends_with(new_file_suffix)) << e.path();
        }
    }
};

// The tall screen's last text, left on the terminal after the end: yellow on black on row 1,
// the cursor below it.
void expect_last_message(const std::string& utf8) {
    // Reads the global screen instead of taking it as an argument, so it describes the latest run
    // and has to be called before another one starts.
    const Screen& s = Console.screen;
    EXPECT_EQ(screen_row(s, 1), utf8) << dump_screen(s);
    // The whole width of 80 columns is checked, not just the text, so the row's blank remainder
    // must have the message colours too.
    EXPECT_TRUE(colours_are(s, 1, 1, 80, 14, 0));
    EXPECT_EQ(s.cursor_y, 2);
    // An empty row under the message shows that nothing of the earlier questions is left there.
    EXPECT_EQ(screen_row(s, 2), "");
}

// The instructions for writing the tips by hand, on the normal screen after the end: the
// commands that go to the tip file's directory on disk and open it in the text editor.
void expect_instructions(const TempCatalogue& c, const std::string& directory,
                         const std::string& file) {
    const Screen& s = Console.screen;
    // The questions use the 50 rows of the terminal, while the instructions appear after the
    // switch back to 25.
    EXPECT_EQ(s.rows, 25);
    EXPECT_EQ(screen_row(s, 1), "");
    EXPECT_EQ(screen_row(s, 2),
              " NYT MENE VINKIN HAKEMISTOON JA AVAA VINKKI TEKSTIEDITORIIN, ELI KIRJOITA:");
    EXPECT_EQ(screen_row(s, 3), "   cd " + c.path + "/" + directory);
    // The editor's name is asked from the same function that the program can be steered through
    // with VISUAL, so the expectation holds whatever the environment of the test machine names.
    EXPECT_EQ(screen_row(s, 4), "   " + chosen_text_editor() + " " + file);
    EXPECT_EQ(screen_row(s, 5),
              " SITTEN VAIN KIRJOITAT SINNE HALUAMASI VINKIT JA VOIT KATSOA NE PELIKONSTILLA.");
    EXPECT_TRUE(colours_are(s, 1, 2, 34, 14, 0));
    // The current colour must be back at 7, or text written after the instructions would come out
    // in the yellow of the heading.
    EXPECT_EQ(cell_foreground(s.attr), 7);
    EXPECT_EQ(s.cursor_y, 6);
}

// The usual fixture, in sorted order. Tests derive their expected positions from it: DOOM falls
// between BALL and KARATE, and ZORK after SBALL.
const std::vector<std::string> three_games = {"BALL", "KARATE", "SBALL"};
// Line n belongs to line n of three_games. The lists hold paths with a backslash, while the same
// file on disk is reached with a slash: B\BALL is B/BALL.
const std::vector<std::string> three_tips = {"B\\BALL", "K\\KARATE", "S\\SBALL"};

// Runs the addition twice with scripts that end at a question, once at the first prompt and once
// at the third, and checks what the user sees while the editor waits.
TEST(EditorScreens, FirstQuestionAndAdditionPrompts) {
    EditorRun r(three_games, three_tips);
    r.backend.keys("l");
    const Screen& first = r.run();
    // This code proves that the editor was still waiting for input and had not ended by itself.
    EXPECT_EQ(r.exit_code, script_ended_exit_code);
    EXPECT_EQ(first.rows, 50);
    EXPECT_EQ(screen_row(first, 2),
              " HALUATKO P)OISTAA VAI L)ISÄTÄ VINKIN? l                    CTRL-BREAK/ESC=ULOS");
    // The question stands in a band three rows high across the full width. The rows outside the
    // bands keep the background colours, checked here just below the band and on the last row of
    // the screen.
    for (int row = 1; row <= 3; ++row)
        EXPECT_TRUE(colours_are(first, 1, row, 80, 15, 1)) << row;
    EXPECT_TRUE(colours_are(first, 1, 4, 80, 7, 3));
    EXPECT_TRUE(colours_are(first, 1, 50, 80, 7, 3));
    EXPECT_EQ(screen_row(first, 7), " ANNA UUDEN PELIN NIMI:");
    for (int row = 6; row <= 8; ++row)
        EXPECT_TRUE(colours_are(first, 1, row, 80, 15, 1)) << row;
    // The prompt fills columns 1 to 23, one blank follows, and typing starts in column 25. The
    // refusal tests expect the cursor back at this same place.
    EXPECT_EQ(first.cursor_x, 25);
    EXPECT_EQ(first.cursor_y, 7);

    EditorRun later(three_games, three_tips);
    later.backend.keys("Lmonkey island\rm\r");
    // From here on, the reference taken from the first run shows this run's screen as well.
    const Screen& s = later.run();
    // The name stays on the screen as it was typed; the capitals appear in the list and in the
    // title of the tip file.
    EXPECT_EQ(screen_row(s, 7), " ANNA UUDEN PELIN NIMI: monkey island");
    EXPECT_EQ(screen_row(s, 12),
              " ANNA ALIHAKEMISTON KIRJAIN, JOHON HALUAT TALLENTAA VINKIN (A:LLA ALKAVAT");
    EXPECT_EQ(screen_row(s, 13), " ALIHAKEMISTOON A JA B:LLÄ ALKAVAT ALIHAKEMISTOON B JNE.): m");
    EXPECT_EQ(screen_row(s, 18),
              " ANNA TIEDOSTON NIMI, JOHON HALUAT KIRJOITTAA VINKIT (MAX. 8 MERKKIÄ):");
    // The second question's band covers rows 11 to 14 and the third's rows 17 to 20. Each is a row
    // taller than its text, and the last row is the place where a refusal is shown.
    for (int row : {11, 14, 17, 20})
        EXPECT_TRUE(colours_are(s, 1, row, 80, 15, 1)) << row;
    for (int row : {9, 10, 15, 16, 21})
        EXPECT_TRUE(colours_are(s, 1, row, 80, 7, 3)) << row;
    EXPECT_EQ(s.cursor_x, 2);
    EXPECT_EQ(s.cursor_y, 19);
    // Two accepted answers have not touched the list: nothing may be written while a later
    // question can still be broken off.
    EXPECT_EQ(later.games(), lines(three_games));
}

// Checks the two ways past the last question that start no text editor: keys that are no answer,
// and the answer no.
TEST(EditorScreens, ClosingQuestionAndInstructions) {
    EditorRun r(three_games, three_tips);
    // The final x and q are neither K nor E. The editor must pass over them and go on waiting,
    // which the exit code then shows.
    r.backend.keys("Lmonkey\rm\rmonkey\rxq");
    const Screen& s = r.run();
    EXPECT_EQ(r.exit_code, script_ended_exit_code);
    EXPECT_EQ(screen_row(s, 24), " HALUATKO SIIRTYÄ KIRJOITTAMAAN VINKKIÄ NYT? (K/E)");
    for (int row = 23; row <= 25; ++row)
        EXPECT_TRUE(colours_are(s, 1, row, 80, 15, 1)) << row;
    EXPECT_EQ(s.cursor_x, 1);
    EXPECT_EQ(s.cursor_y, 26);
    EXPECT_TRUE(colours_are(s, 1, 26, 80, 7, 3));
    // A stray key must not count as yes: no program has been started.
    EXPECT_TRUE(r.backend.children.empty());

    EditorRun e(three_games, three_tips);
    e.backend.keys("Lmonkey\rm\rmonkey\re");
    e.run();
    EXPECT_EQ(e.exit_code, 0);
    EXPECT_EQ(e.backend.screen_leaves, 1);
    // The subdirectory was typed as a small m, yet the cd command has to name the directory as it
    // is on disk, M. The file name keeps the form in which it was typed.
    expect_instructions(e.catalogue, "M", "monkey");
}

// Leaving at the first question is a normal end with exit code 0, unlike Ctrl-Break, which ends
// with 255.
TEST(EditorScreens, AnyOtherFirstKeyLeavesWithNothingChanged) {
    struct Case {
        const char* what;
        // A function key or arrow arrives as two bytes, 0 and then a key code, so those cases
        // queue two values for a single key press.
        std::vector<uint8_t> keys;
    } cases[] = {{"Esc", {27}}, {"x", {'x'}}, {"Enter", {13}}, {"F1", {0, 59}}, {"Up", {0, 72}}};
    // Each case gets a fresh catalogue and backend, since the editor has ended after one key.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorRun r(three_games, three_tips);
        for (uint8_t k : c.keys)
            r.backend.key(k);
        r.run();
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.backend.screen_leaves, 1);
        EXPECT_EQ(r.games(), lines(three_games));
        EXPECT_EQ(r.tips(), lines(three_tips));
        r.expect_no_leftovers();
    }
}

// Breaks off in the middle of the third answer, the latest point at which an addition still lacks
// something it needs, and expects both lists as they were.
TEST(EditorScreens, CtrlBreakAtAPromptChangesNothing) {
    EditorRun r(three_games, three_tips);
    // Byte 3 is the Ctrl-C character, queued after three letters of an answer that Enter has not
    // yet closed.
    r.backend.keys("Lmonkey\rm\rmon").key(3);
    r.run();
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.backend.final_text, "^C\r\n");
    EXPECT_EQ(r.games(), lines(three_games));
    EXPECT_EQ(r.tips(), lines(three_tips));
    // The half-typed file name must not have become a file.
    EXPECT_FALSE(r.catalogue.exists("M/mon"));
}

// Adds one game per row and compares both lists and the new tip file byte for byte. The new name
// goes before the first entry that is not smaller than it, and its tip path goes to the same index
// in the other list. So a second KARATE lands before the first, and DOOM in the unsorted list
// SBALL, BALL, KARATE lands in front, because SBALL is already greater.
TEST(AddGame, TableOfAdditions) {
    struct Case {
        // The rows use designated initialisers, which C++ wants in the order in which the members
        // are declared here. In the strings, a \x escape takes in every hex digit that follows it,
        // so a name with one of the letters A to F right after such an escape has to be split into
        // two literals.
        const char* what;
        std::vector<std::string> games, tips;
        // The answers keep the user's spelling, because the tip list does too: d and doom give the
        // line d\doom, although the directory on disk is D. The game's name, by contrast, is
        // stored in capitals.
        std::string name, subdirectory, file;  // as typed, code page 437
        // The order is that of the code page's byte values: 8F sorts after 8E and before 99, and
        // 81, which has no capital in this conversion, sorts after U (55) and before 9A.
        std::vector<std::string> new_games, new_tips;
        // Given with a slash and with the directory's spelling on disk, so it can differ from the
        // new line in the tip list.
        std::string tip_file;  // where the new tip file is, and its title
        std::string title;
        // Blanks before the opening quote. They depend on the name as stored: 52 characters typed
        // are cut to 51, and (74 - 51) / 2 gives 11.
        int blanks;
    } cases[] = {
        {.what = "first place",
         .games = {"BALL", "KARATE"},
         .tips = {"B\\BALL", "K\\KARATE"},
         .name = "arkanoid",
         .subdirectory = "A",
         .file = "ARKANOID",
         .new_games = {"ARKANOID", "BALL", "KARATE"},
         .new_tips = {"A\\ARKANOID", "B\\BALL", "K\\KARATE"},
         .tip_file = "A/ARKANOID",
         .title = "ARKANOID",
         .blanks = 33},
        {.what = "middle place",
         .games = three_games,
         .tips = three_tips,
         .name = "doom",
         .subdirectory = "d",
         .file = "doom",
         .new_games = {"BALL", "DOOM", "KARATE", "SBALL"},
         .new_tips = {"B\\BALL", "d\\doom", "K\\KARATE", "S\\SBALL"},
         .tip_file = "D/doom",
         .title = "DOOM",
         .blanks = 35},
        {.what = "last place",
         .games = three_games,
         .tips = three_tips,
         .name = "zork",
         .subdirectory = "Z",
         .file = "ZORK",
         .new_games = {"BALL", "KARATE", "SBALL", "ZORK"},
         .new_tips = {"B\\BALL", "K\\KARATE", "S\\SBALL", "Z\\ZORK"},
         .tip_file = "Z/ZORK",
         .title = "ZORK",
         .blanks = 35},
        {.what = "empty catalogue",
         .games = {},
         .tips = {},
         .name = "sball",
         .subdirectory = "s",
         .file = "sball",
         .new_games = {"SBALL"},
         .new_tips = {"s\\sball"},
         .tip_file = "S/sball",
         .title = "SBALL",
         .blanks = 34},
        {.what = "a name already in the list goes before it",
         .games = three_games,
         .tips = three_tips,
         .name = "karate",
         .subdirectory = "K",
         .file = "KARATE2",
         .new_games = {"BALL", "KARATE", "KARATE", "SBALL"},
         .new_tips = {"B\\BALL", "K\\KARATE2", "K\\KARATE", "S\\SBALL"},
         .tip_file = "K/KARATE2",
         .title = "KARATE",
         .blanks = 34},
        {.what = "small \x84 and \x94 become capitals",
         .games = {"APINA", "ZORRO", "\x99RKKI"},
         .tips = {"A\\APINA", "Z\\ZORRO", "O\\ORKKI"},
         .name = "p\x84\x84kall\x94",
         .subdirectory = "P",
         .file = "PAAKALLO",
         .new_games = {"APINA", "P\x8E\x8EKALL\x99", "ZORRO", "\x99RKKI"},
         .new_tips = {"A\\APINA", "P\\PAAKALLO", "Z\\ZORRO", "O\\ORKKI"},
         .tip_file = "P/PAAKALLO",
         .title = "P\x8E\x8EKALL\x99",
         .blanks = 33},
        {.what = "small \x86 becomes \x8F, between \x8E and \x99",
         .games = {"APINA", "\x8EIJ\x8E", "\x99RKKI"},
         .tips = {"A\\APINA", "A\\AIJA", "O\\ORKKI"},
         .name = "\x86ke",
         .subdirectory = "A",
         .file = "AKE",
         .new_games = {"APINA", "\x8EIJ\x8E", "\x8FKE", "\x99RKKI"},
         .new_tips = {"A\\APINA", "A\\AIJA", "A\\AKE", "O\\ORKKI"},
         .tip_file = "A/AKE",
         .title = "\x8FKE",
         .blanks = 35},
        {.what = "\x81 stays small",
         .games = {"MUSTA", "M\x9ALLER"},
         .tips = {"M\\MUSTA", "M\\MULLER"},
         .name = "m\x81sli",
         .subdirectory = "M",
         .file = "MUSLI",
         .new_games = {"MUSTA", "M\x81SLI", "M\x9ALLER"},
         .new_tips = {"M\\MUSTA", "M\\MUSLI", "M\\MULLER"},
         .tip_file = "M/MUSLI",
         .title = "M\x81SLI",
         .blanks = 34},
        {.what = "a hand-edited unsorted list keeps its order",
         .games = {"SBALL", "BALL", "KARATE"},
         .tips = {"S\\SBALL", "B\\BALL", "K\\KARATE"},
         .name = "doom",
         .subdirectory = "D",
         .file = "DOOM",
         .new_games = {"DOOM", "SBALL", "BALL", "KARATE"},
         .new_tips = {"D\\DOOM", "S\\SBALL", "B\\BALL", "K\\KARATE"},
         .tip_file = "D/DOOM",
         .title = "DOOM",
         .blanks = 35},
        {.what = "a name of 52 characters keeps 51",
         .games = {"BALL"},
         .tips = {"B\\BALL"},
         .name = std::string(52, 'x'),
         .subdirectory = "X",
         .file = "X",
         .new_games = {"BALL", std::string(51, 'X')},
         .new_tips = {"B\\BALL", "X\\X"},
         .tip_file = "X/X",
         .title = std::string(51, 'X'),
         .blanks = 11},
        {.what = "a file name of 12 characters fills the tip path",
         .games = {"BALL"},
         .tips = {"B\\BALL"},
         .name = "ball2",
         .subdirectory = "B",
         .file = "ABCDEFGHIJKL",
         .new_games = {"BALL", "BALL2"},
         .new_tips = {"B\\BALL", "B\\ABCDEFGHIJKL"},
         .tip_file = "B/ABCDEFGHIJKL",
         .title = "BALL2",
         .blanks = 34},
    };
    // A row passes when the lists, the new tip file and the old tip files are all as expected, so
    // an insertion that shifts a neighbour or empties a wrong file shows up too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorRun r(c.games, c.tips);
        // The last E answers the closing question with no, so that the run ends by itself with 0
        // and starts no text editor.
        r.backend.keys("L" + c.name + "\r" + c.subdirectory + "\r" + c.file + "\rE");
        r.run();
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.games(), lines(c.new_games));
        EXPECT_EQ(r.tips(), lines(c.new_tips));
        EXPECT_EQ(r.catalogue.read(c.tip_file), title_file(c.title, c.blanks));
        // The tip files of the games already listed must still be empty, as the fixture made them.
        // Writing the title into one of them would fail here.
        for (const std::string& old : c.tips) {
            std::string file = old;
            // Turns B\BALL into B/BALL. This relies on every old tip path in the table having a
            // subdirectory of one letter.
            file[1] = '/';
            EXPECT_EQ(r.catalogue.read(file), "") << old;
        }
        r.expect_no_leftovers();
    }
}

// The file is there but no line of the tip list names it, so it may be overwritten. A file that
// belongs to another listed game is refused instead, as the table of refused answers shows.
TEST(AddGame, ATipFileThatExistsIsGivenTheNewContent) {
    EditorRun r(three_games, three_tips);
    r.catalogue.write("D/DOOM", "old tips\r\n");
    // The typed doom has to find the existing DOOM whatever the case of its letters: the content
    // goes into that file, while the tip line keeps doom.
    r.backend.keys("Ldoom\rD\rdoom\rE");
    r.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.catalogue.read("D/DOOM"), title_file("DOOM", 35));
    EXPECT_EQ(r.tips(), lines({"B\\BALL", "D\\doom", "K\\KARATE", "S\\SBALL"}));
}

// Adding at the end is the hard case here. If bytes were just appended, SBALL and ZORK would run
// together into one line; the expected lists have the missing line end put in.
TEST(AddGame, AListWithoutItsLastLineEndIsRewrittenWhole) {
    EditorRun r(three_games, three_tips);
    r.catalogue.write("A/AZLISTA", "BALL\r\nKARATE\r\nSBALL");
    r.catalogue.write("T/TIEDNIM", "B\\BALL\r\nK\\KARATE\r\nS\\SBALL");
    r.backend.keys("Lzork\rZ\rZORK\rE");
    r.run();
    EXPECT_EQ(r.games(), lines({"BALL", "KARATE", "SBALL", "ZORK"}));
    EXPECT_EQ(r.tips(), lines({"B\\BALL", "K\\KARATE", "S\\SBALL", "Z\\ZORK"}));
}

// Each script stops right after one bad answer. The editor must then show the reason, empty the
// answer, put the cursor back at its start and wait, with the files untouched.
TEST(AddGame, RefusedAnswersAreAskedAgain) {
    struct Case {
        const char* what;
        // The earlier answers in a script are good ones, so that the refusal comes from the last
        // answer alone.
        std::string keys;  // up to and including the refused answer
        // The last row of the question's own band: 8 for the name, 14 for the subdirectory and 20
        // for the file name.
        int message_row;
        std::string message;  // as the screen shows it
        // Where typing starts for the question. For the subdirectory the prompt's second row ends
        // in column 58, a blank follows, and the answer begins in column 60.
        int answer_x, answer_y;
    } cases[] = {
        {"empty name", "L\r", 8, " NIMI EI VOI OLLA TYHJÄ.", 25, 7},
        {"empty subdirectory", "Lmonkey\r\r", 14,
         " ALIHAKEMISTOA EI LÖYDY: ANNA OHJELMAN ALIHAKEMISTON KIRJAIN.", 60, 13},
        {"subdirectory that is not there", "Lmonkey\rQQ\r", 14,
         " ALIHAKEMISTOA EI LÖYDY: ANNA OHJELMAN ALIHAKEMISTON KIRJAIN.", 60, 13},
        {"subdirectory that is a file", "Lmonkey\rCFG\r", 14,
         " ALIHAKEMISTOA EI LÖYDY: ANNA OHJELMAN ALIHAKEMISTON KIRJAIN.", 60, 13},
        {"subdirectory with a separator", "Lmonkey\rS\\B\r", 14,
         " ALIHAKEMISTOA EI LÖYDY: ANNA OHJELMAN ALIHAKEMISTON KIRJAIN.", 60, 13},
        {"subdirectory ..", "Lmonkey\r..\r", 14,
         " ALIHAKEMISTOA EI LÖYDY: ANNA OHJELMAN ALIHAKEMISTON KIRJAIN.", 60, 13},
        {"subdirectory with a slash", "Lmonkey\r../A\r", 14,
         " ALIHAKEMISTOA EI LÖYDY: ANNA OHJELMAN ALIHAKEMISTON KIRJAIN.", 60, 13},
        {"subdirectory leaving no room", "Lmonkey\rABCDEFGHIJKLM\r", 14,
         " LIIAN PITKÄ: VINKIN POLKU SAA OLLA ENINTÄÄN 14 MERKKIÄ.", 60, 13},
        {"empty file name", "Lmonkey\rM\r\r", 20, " TIEDOSTON NIMI EI VOI OLLA TYHJÄ.", 2, 19},
        {"file name with a backslash", "Lmonkey\rM\rA\\B\r", 20,
         " NIMESSÄ EI SAA OLLA MERKKEJÄ \\ / : EIKÄ PISTETTÄ ALUSSA.", 2, 19},
        {"file name with a slash", "Lmonkey\rM\rA/B\r", 20,
         " NIMESSÄ EI SAA OLLA MERKKEJÄ \\ / : EIKÄ PISTETTÄ ALUSSA.", 2, 19},
        {"file name ..", "Lmonkey\rM\r..\r", 20,
         " NIMESSÄ EI SAA OLLA MERKKEJÄ \\ / : EIKÄ PISTETTÄ ALUSSA.", 2, 19},
        {"tip path of 15 characters", "Lmonkey\rM\rABCDEFGHIJKLM\r", 20,
         " LIIAN PITKÄ: VINKIN POLKU SAA OLLA ENINTÄÄN 14 MERKKIÄ.", 2, 19},
        {"the game list", "Lmonkey\ra\razlista\r", 20, " TÄMÄ ON PELILISTAN TAI VINKKILISTAN NIMI.",
         2, 19},
        {"the tip list", "Lmonkey\rT\rTIEDNIM\r", 20, " TÄMÄ ON PELILISTAN TAI VINKKILISTAN NIMI.",
         2, 19},
        {"another game's tip file", "Lmonkey\rk\rkarate\r", 20,
         " TÄMÄ TIEDOSTO ON JO TOISEN PELIN VINKKITIEDOSTO.", 2, 19},
        {"a directory", "Lmonkey\rM\rSUB\r", 20, " TÄMÄN NIMISTÄ TIEDOSTOA EI VOI LUODA.", 2, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorRun r(three_games, three_tips);
        // A plain file in the catalogue's root, for the case in which the subdirectory's name
        // exists but is no directory.
        r.catalogue.write("CFG", "");
        // Makes M/SUB a directory, so that the name SUB is taken in M by something that cannot be
        // written as a tip file.
        r.catalogue.write("M/SUB/x", "");
        // This directory has to exist, or the answer would be refused as not found. With 13
        // letters, a separator and a file name of at least one letter the path has 15 characters,
        // one over the limit of 14.
        fs::create_directories(r.catalogue.path + "/ABCDEFGHIJKLM");
        r.backend.keys(c.keys);
        const Screen& s = r.run();
        EXPECT_EQ(r.exit_code, script_ended_exit_code);
        EXPECT_EQ(screen_row(s, c.message_row), c.message) << dump_screen(s);
        EXPECT_TRUE(colours_are(s, 1, c.message_row, 80, 15, 1));
        EXPECT_EQ(s.cursor_x, c.answer_x);
        EXPECT_EQ(s.cursor_y, c.answer_y);
        // From the answer's first column to the right edge there must be blanks only: for column
        // 25 that is 56 of them. A remnant of the refused text would look like part of the next
        // answer.
        EXPECT_EQ(screen_text(s, c.answer_x, c.answer_y, 80 - c.answer_x + 1),
                  std::string(static_cast<size_t>(80 - c.answer_x + 1), ' '));
        EXPECT_EQ(r.games(), lines(three_games));
        EXPECT_EQ(r.tips(), lines(three_tips));
        r.expect_no_leftovers();
    }
}

TEST(AddGame, AGoodAnswerAfterARefusalIsTaken) {
    EditorRun r(three_games, three_tips);
    // Gives one bad answer and then a good one to each of the three questions. The 60 letters also
    // test that a long refused answer leaves nothing behind: the tip line has to be exactly
    // d\doom.
    r.backend.keys("L\rdoom\r" + std::string(60, 'Q') + "\rd\r..\rdoom\rE");
    r.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.games(), lines({"BALL", "DOOM", "KARATE", "SBALL"}));
    EXPECT_EQ(r.tips(), lines({"B\\BALL", "d\\doom", "K\\KARATE", "S\\SBALL"}));
    expect_instructions(r.catalogue, "D", "doom");
}

// Tests both sides of the limit of 786 games: a full list is refused, and a list with one free
// place takes the last game.
TEST(AddGame, AFullCatalogueIsRefusedBeforeTheQuestions) {
    EditorRun r(numbered_games(786), numbered_tips(786));
    // Kept as bytes read from disk, so the later comparison covers the whole file as the fixture
    // wrote it.
    std::string before = r.games();
    // The script holds a complete addition. Ending with 0 and the message, not with a new game,
    // shows that the answers after L were never used.
    r.backend.keys("Lzork\rZ\rZORK\rE");
    r.run();
    EXPECT_EQ(r.exit_code, 0);
    expect_last_message("LUETTELO ON TÄYNNÄ: SIINÄ ON JO 786 PELIÄ.");
    EXPECT_EQ(r.games(), before);
    EXPECT_FALSE(r.catalogue.exists("Z/ZORK"));

    // 785 games and the new one make exactly 786, which is still allowed.
    EditorRun almost(numbered_games(785), numbered_tips(785));
    almost.backend.keys("Lzork\rZ\rZORK\rE");
    almost.run();
    EXPECT_EQ(almost.exit_code, 0);
    // The line end in front of ZORK makes sure that it is a line of its own and not the tail of a
    // longer name.
    EXPECT_TRUE(almost.games().ends_with("\r\nZORK\r\n"));
}

// The lists are tied together by line number alone. With 3 games and 2 tip paths nobody can tell
// which path is missing, so neither an addition nor a deletion may go on.
TEST(AddGame, ListsOfUnequalLengthAreLeftAlone) {
    for (const char* verb : {"L", "P"}) {
        SCOPED_TRACE(verb);
        EditorRun r(three_games, {"B\\BALL", "K\\KARATE"});
        // The same answers serve both verbs; the message must come and the run must end with 0 in
        // either case.
        r.backend.keys(std::string(verb) + "ball\rB\rX\rE");
        r.run();
        EXPECT_EQ(r.exit_code, 0);
        expect_last_message("PELILISTASSA ON 3 RIVIÄ JA VINKKILISTASSA 2: MITÄÄN EI MUUTETTU.");
        EXPECT_EQ(r.games(), lines(three_games));
        EXPECT_EQ(r.tips(), lines({"B\\BALL", "K\\KARATE"}));
    }
}

// A list edited in UTF-8 is written back in code page 437: one whose characters all have a
// place there is changed, one holding a character the code page lacks is left alone.
TEST(AddGame, AUtf8ListIsChangedOnlyWhenNothingWouldBeLost) {
    for (const char* verb : {"L", "P"}) {
        SCOPED_TRACE(verb);
        EditorRun r({"BALL", "ZORK"}, {"B\\BALL", "Z\\ZORK"});
        // The character stands on the line that deleting BALL would keep. Even so the deletion is
        // refused, because the list is rewritten as a whole and that line would be written again.
        const std::string list = "BALL\r\n\xC5\x81ODZ\r\n";  // Ł, which code page 437 lacks
        r.catalogue.write("A/AZLISTA", list);
        r.backend.keys(std::string(verb) + "ball\rB\rX\rE");
        r.run();
        EXPECT_EQ(r.exit_code, 0);
        expect_last_message(
            "LISTOISSA ON MERKKEJÄ, JOITA EI VOI KIRJOITTAA TAKAISIN: MITÄÄN EI MUUTETTU.");
        EXPECT_EQ(r.games(), list);
        EXPECT_EQ(r.tips(), lines({"B\\BALL", "Z\\ZORK"}));
        // The refusal has to come before the deletion reaches the tip file, not just before the
        // lists are written.
        EXPECT_TRUE(r.catalogue.exists("B/BALL"));
    }
    // A UTF-8 list whose characters code page 437 has is written back in UTF-8.
    EditorRun r({"BALL", "ZORK"}, {"B\\BALL", "Z\\ZORK"});
    // The line that stays has letters outside ASCII, so the bytes after the deletion show the
    // encoding: C3 84 is still there where code page 437 would have 8E.
    r.catalogue.write("A/AZLISTA", "BALL\r\n\xC3\x84L\xC3\x84\r\n");  // ÄLÄ
    r.backend.keys("Pball\r");
    r.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.games(), "\xC3\x84L\xC3\x84\r\n");
    EXPECT_EQ(r.tips(), lines({"Z\\ZORK"}));
}

// Each list is written back in the encoding it was read in, and a new tip file is written in
// the game list's: a catalogue kept in UTF-8 stays readable in the user's own editor.
TEST(AddGame, EachListKeepsItsEncodingAndANewTipFileTakesTheGameLists) {
    struct Case {
        const char* what;
        // Raw file contents, line ends included, since the test is about bytes that the vectors of
        // the other tables would hide.
        std::string games, tips;          // the lists before
        std::string new_games, new_tips;  // and after adding ÖRKKI at the end
        std::string tip_file;
    };
    // The part of the tip file that is the same in both encodings, with 34 blanks for the five
    // characters of the name. The quotes and the name follow in AE and AF or in their two-byte
    // UTF-8 forms. A byte order mark in the game list is expected in front of the new tip file as
    // well.
    const std::string title = "\r\n\r\n" + std::string(34, ' ');
    const Case cases[] = {
        {"code page 437", "\x8ES\r\n", "A\\AS\r\n", "\x8ES\r\n\x99RKKI\r\n",
         "A\\AS\r\nO\\ORKKI\r\n", title + "\xAE \x99RKKI \xAF"},
        {"UTF-8", "\xC3\x84S\r\n", "A\\AS\r\n", "\xC3\x84S\r\n\xC3\x96RKKI\r\n",
         "A\\AS\r\nO\\ORKKI\r\n", title + "\xC2\xAB \xC3\x96RKKI \xC2\xBB"},
        {"UTF-8 with a byte order mark, the tip list in UTF-8 too", "\xEF\xBB\xBF\xC3\x84S\r\n",
         "A\\\xC3\x84S\r\n", "\xEF\xBB\xBF\xC3\x84S\r\n\xC3\x96RKKI\r\n",
         "A\\\xC3\x84S\r\nO\\ORKKI\r\n", "\xEF\xBB\xBF" + title + "\xC2\xAB \xC3\x96RKKI \xC2\xBB"},
        // A game list of ASCII only does not show its encoding: it follows the tip list's.
        {"ASCII beside a tip list in UTF-8", "AS\r\n", "A\\\xC3\x84S\r\n", "AS\r\n\xC3\x96RKKI\r\n",
         "A\\\xC3\x84S\r\nO\\ORKKI\r\n", title + "\xC2\xAB \xC3\x96RKKI \xC2\xBB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with empty lists and then writes the case's own bytes over them, so that the
        // fixture has no say in the encoding.
        EditorRun r({}, {});
        r.catalogue.write("A/AZLISTA", c.games);
        r.catalogue.write("T/TIEDNIM", c.tips);
        // The key is always the code page byte 94, whatever the files use. It becomes the capital
        // 99 in a code page list and C3 96 in a UTF-8 list. The new game sorts last in these
        // cases.
        r.backend.keys("L\x94rkki\rO\rORKKI\rE");
        r.run();
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.games(), c.new_games);
        EXPECT_EQ(r.tips(), c.new_tips);
        EXPECT_EQ(r.catalogue.read("O/ORKKI"), c.tip_file);
    }
}

// One list missing is an error with exit code 2, not an empty list and not a refusal, which would
// end with 0. Neither the remaining list nor a new tip file may be written.
TEST(AddGame, AMissingTipListIsARuntimeError) {
    EditorRun r(three_games, three_tips);
    fs::remove(r.catalogue.path + "/T/TIEDNIM");
    r.backend.keys("Lzork\rZ\rZORK\rE");
    r.run();
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.games(), lines(three_games));
    EXPECT_FALSE(r.catalogue.exists("Z/ZORK"));
}

// Deletes one game per row. The first entry equal to the capitalised name goes, together with the
// line of the same number in the tip list. The tip file is erased only when that line leads to a
// file inside a subdirectory that is neither a list nor named by another line; otherwise the file
// is left and the deletion still succeeds.
TEST(DeleteGame, TableOfDeletions) {
    struct Case {
        const char* what;
        std::vector<std::string> games, tips;
        // As typed, in code page 437. Small letters find capitals, including 84, 94 and 86, which
        // stand for 8E, 99 and 8F.
        std::string name;
        std::vector<std::string> new_games, new_tips;
        // Paths as on disk. Other lines are compared without regard to case: b\ball still names
        // B/BALL, so that file belongs to kept.
        std::vector<std::string> erased, kept;  // tip files
        // As the screen helper gives it, in UTF-8, although the name was typed in code page 437.
        std::string message;
    } cases[] = {
        {.what = "first game",
         .games = three_games,
         .tips = three_tips,
         .name = "ball",
         .new_games = {"KARATE", "SBALL"},
         .new_tips = {"K\\KARATE", "S\\SBALL"},
         .erased = {"B/BALL"},
         .kept = {"K/KARATE", "S/SBALL"},
         .message = "BALL POISTETTU."},
        {.what = "last game",
         .games = three_games,
         .tips = three_tips,
         .name = "sball",
         .new_games = {"BALL", "KARATE"},
         .new_tips = {"B\\BALL", "K\\KARATE"},
         .erased = {"S/SBALL"},
         .kept = {"B/BALL", "K/KARATE"},
         .message = "SBALL POISTETTU."},
        {.what = "middle game typed in capitals",
         .games = three_games,
         .tips = three_tips,
         .name = "KARATE",
         .new_games = {"BALL", "SBALL"},
         .new_tips = {"B\\BALL", "S\\SBALL"},
         .erased = {"K/KARATE"},
         .kept = {"B/BALL", "S/SBALL"},
         .message = "KARATE POISTETTU."},
        {.what = "the only game",
         .games = {"BALL"},
         .tips = {"B\\BALL"},
         .name = "Ball",
         .new_games = {},
         .new_tips = {},
         .erased = {"B/BALL"},
         .kept = {},
         .message = "BALL POISTETTU."},
        {.what = "the first of two equal names",
         .games = {"BALL", "DOOM", "DOOM", "SBALL"},
         .tips = {"B\\BALL", "D\\DOOM1", "D\\DOOM2", "S\\SBALL"},
         .name = "doom",
         .new_games = {"BALL", "DOOM", "SBALL"},
         .new_tips = {"B\\BALL", "D\\DOOM2", "S\\SBALL"},
         .erased = {"D/DOOM1"},
         .kept = {"D/DOOM2"},
         .message = "DOOM POISTETTU."},
        {.what = "small \x84 \x94 \x86 find the capitals",
         .games = {"APINA", "P\x8E\x8EKALL\x99 \x8F"},
         .tips = {"A\\APINA", "P\\PAAKALLO"},
         .name = "p\x84\x84kall\x94 \x86",
         .new_games = {"APINA"},
         .new_tips = {"A\\APINA"},
         .erased = {"P/PAAKALLO"},
         .kept = {"A/APINA"},
         .message = "PÄÄKALLÖ Å POISTETTU."},
        {.what = "a tip file that another line names stays",
         .games = {"BALL", "BALL II"},
         .tips = {"B\\BALL", "b\\ball"},
         .name = "ball",
         .new_games = {"BALL II"},
         .new_tips = {"b\\ball"},
         .erased = {},
         .kept = {"B/BALL"},
         .message = "BALL POISTETTU."},
        {.what = "a tip line naming the game list erases no list",
         .games = {"BALL", "KARATE"},
         .tips = {"A\\AZLISTA", "K\\KARATE"},
         .name = "ball",
         .new_games = {"KARATE"},
         .new_tips = {"K\\KARATE"},
         .erased = {},
         .kept = {"K/KARATE"},
         .message = "BALL POISTETTU."},
        {.what = "a tip line leading out of its subdirectory erases nothing",
         .games = {"BALL", "KARATE"},
         .tips = {"B\\..\\CFG", "K\\KARATE"},
         .name = "ball",
         .new_games = {"KARATE"},
         .new_tips = {"K\\KARATE"},
         .erased = {},
         .kept = {"CFG"},
         .message = "BALL POISTETTU."},
        {.what = "a tip line outside the subdirectories erases nothing",
         .games = {"BALL", "KARATE"},
         .tips = {"CFG", "K\\KARATE"},
         .name = "ball",
         .new_games = {"KARATE"},
         .new_tips = {"K\\KARATE"},
         .erased = {},
         .kept = {"CFG"},
         .message = "BALL POISTETTU."},
        {.what = "a missing tip file",
         .games = {"BALL", "KARATE"},
         .tips = {"B\\GONE", "K\\KARATE"},
         .name = "ball",
         .new_games = {"KARATE"},
         .new_tips = {"K\\KARATE"},
         .erased = {},
         .kept = {"K/KARATE"},
         .message = "BALL POISTETTU."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorRun r(c.games, c.tips);
        // The target of two rows whose tip lines lead outside the subdirectories, B\..\CFG and
        // CFG. It has content so that emptying it would be noticed, not just erasing it.
        r.catalogue.write("CFG", "settings\r\n");
        // Makes sure that the file named in the last row is missing. For the other rows there is
        // nothing to remove, and fs::remove then just returns false.
        fs::remove(r.catalogue.path + "/B/GONE");
        r.backend.keys("P" + c.name + "\r");
        r.run();
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.games(), lines(c.new_games));
        EXPECT_EQ(r.tips(), lines(c.new_tips));
        for (const std::string& f : c.erased)
            EXPECT_FALSE(r.catalogue.exists(f)) << f;
        for (const std::string& f : c.kept)
            EXPECT_TRUE(r.catalogue.exists(f)) << f;
        EXPECT_EQ(r.catalogue.read("CFG"), "settings\r\n");
        expect_last_message(c.message);
        // After a deletion the message stays on the tall screen, whereas an addition or leaving at
        // the first question goes back to the normal screen once.
        EXPECT_EQ(r.backend.screen_leaves, 0);
        // Only the message's row stays on the terminal, not the cleared rows below it.
        EXPECT_EQ(r.backend.final_text.find("\r\n"), r.backend.final_text.size() - 2);
        r.expect_no_leftovers();
    }
}

// Enter alone at the deletion's question is refused like an empty name in an addition, and the
// list stays whole.
TEST(DeleteGame, PromptAndEmptyNameRefused) {
    EditorRun r(three_games, three_tips);
    r.backend.keys("p\r");
    const Screen& s = r.run();
    // The count is in bytes of UTF-8: the text has 40 characters, two of which are Ä with two
    // bytes each, so 42 bytes reach up to and including the echoed p.
    EXPECT_EQ(screen_row(s, 2).substr(0, 42), " HALUATKO P)OISTAA VAI L)ISÄTÄ VINKIN? p");
    EXPECT_EQ(screen_row(s, 7), " ANNA POISTETTAVAN PELIN NIMI:");
    EXPECT_EQ(screen_row(s, 8), " NIMI EI VOI OLLA TYHJÄ.");
    // The prompt ends in column 30, so after one blank the answer starts in column 32.
    EXPECT_EQ(s.cursor_x, 32);
    EXPECT_EQ(s.cursor_y, 7);
    EXPECT_EQ(r.games(), lines(three_games));
}

TEST(DeleteGame, ANameNotInTheListChangesNothing) {
    // A name longer than a list line is looked up whole: it does not find the game of 51
    // characters that it begins with.
    // The message shows the name in capitals, as much of it as the answer keeps (52).
    const std::string longest(51, 'B');
    // The near misses are a beginning of a listed name (BAL for BALL), a listed name with a letter
    // more, and answers longer than the 51 characters that a list line holds. 60 letters are cut
    // to 52, one more than the listed name has, so they must not match it.
    const std::pair<std::string, std::string> cases[] = {
        {"doom", "DOOM"},
        {"bal", "BAL"},
        {"balls", "BALLS"},
        {std::string(51, 'b') + "x", std::string(51, 'B') + "X"},
        {std::string(60, 'b'), std::string(52, 'B')},
    };
    for (const auto& [typed, shown] : cases) {
        SCOPED_TRACE(typed);
        EditorRun r({"BALL", "ball", longest}, {"B\\BALL", "B\\ball2", "B\\LONG"});
        // Gives the long game's tip file some content. Were the answer cut to 51 characters before
        // the search, this game would be found and its file lost.
        r.catalogue.write("B/LONG", "tips");
        r.backend.keys("P" + typed + "\r");
        r.run();
        EXPECT_EQ(r.exit_code, 0);
        expect_last_message(shown + " EI OLE PELILISTASSA.");
        EXPECT_EQ(r.games(), lines({"BALL", "ball", longest}));
        EXPECT_EQ(r.tips(), lines({"B\\BALL", "B\\ball2", "B\\LONG"}));
        EXPECT_TRUE(r.catalogue.exists("B/BALL"));
        EXPECT_TRUE(r.catalogue.exists("B/LONG"));
        r.expect_no_leftovers();
    }
}

// Holds the lock from the test itself. This works within one process because flock belongs to the
// open file: the editor opens the lock file anew and so meets the test's lock as a stranger's.
TEST(EditorLock, ABusyCatalogueIsLeftAlone) {
    EditorRun r(three_games, three_tips);
    // O_CREAT is needed because no editor has run in this catalogue yet, so the lock file may not
    // exist.
    int fd = open((r.catalogue.path + "/" + lock_file_name).c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    r.backend.keys("Pball\r");
    r.run();
    // A busy catalogue is a normal end for the user, not an error.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(screen_row(Console.screen, 1),
              "LUETTELOA MUUTETAAN JO TOISESSA KONSTIKOSSA. YRITÄ MYÖHEMMIN UUDELLEEN.");
    EXPECT_EQ(Console.screen.cursor_y, 2);
    // No screen was ever drawn: the lock is tried before the first question, and the message is
    // the only output.
    EXPECT_EQ(r.backend.presents, 0);
    EXPECT_EQ(r.games(), lines(three_games));
    EXPECT_TRUE(r.catalogue.exists("B/BALL"));

    // The second run uses a catalogue of its own with no lock on it. The same keys delete the game
    // there, so the lock was what stopped them above.
    close(fd);
    EditorRun again(three_games, three_tips);
    again.backend.keys("Pball\r");
    again.run();
    EXPECT_EQ(again.games(), lines({"KARATE", "SBALL"}));
}

// The lock has to last until the text editor has been closed, not just while the lists are
// written.
TEST(EditorLock, TheLockIsHeldWhileTheEditorWaits) {
    EditorRun r(three_games, three_tips);
    // The text editor started at the end is a probe that tries the lock from outside.
    r.backend.keys("Lmonkey\rm\rmonkey\rk");
    // Lets the backend really run the program; the probe has to be executed to leave its result in
    // the file seen.
    r.backend.run_children = true;
    std::string probe = r.catalogue.path + "/probe.sh";
    // flock -n exits with 1 exactly when the lock is taken (a missing flock would give 127).
    r.catalogue.write("probe.sh", "#!/bin/sh\nflock -n " + r.catalogue.path + "/" + lock_file_name +
                                      " true\necho $? > " + r.catalogue.path + "/seen\n");
    // The script is started by its path, so it needs the execute permission.
    fs::permissions(probe, fs::perms::owner_all);
    // Makes the probe the chosen text editor. The final 1 replaces a value that VISUAL may already
    // have.
    setenv("VISUAL", probe.c_str(), 1);
    r.run();
    // Removed right after the run, because the other tests of this process ask for the chosen
    // editor too and the probe lies in this test's own catalogue.
    unsetenv("VISUAL");
    EXPECT_EQ(r.exit_code, 0);
    // The exit status that the probe wrote down: 1, so the lock was held while it ran.
    EXPECT_EQ(r.catalogue.read("seen"), "1\n");
}

// A journal as an interrupted addition of DOOM to the three games leaves it.
std::string doom_journal() {
    // The steps in the order of an addition: the tip file first, then the game list, then the tip
    // list, so no list names a tip file that has not been written. Each step carries the full new
    // content and a checksum of the file it replaces; DOOM's tip file did not exist before, which
    // no_file_checksum records.
    return journal_text(
        {{UpdateStep::write_file, "D/DOOM", title_file("DOOM", 35), no_file_checksum},
         {UpdateStep::write_file, "A/AZLISTA", lines({"BALL", "DOOM", "KARATE", "SBALL"}),
          content_checksum(lines(three_games))},
         {UpdateStep::write_file, "T/TIEDNIM",
          lines({"B\\BALL", "D\\DOOM", "K\\KARATE", "S\\SBALL"}),
          content_checksum(lines(three_tips))}});
}

// The lists are still the old ones and the key x leaves at the first question, so whatever changes
// in this run was done by the recovery at start.
TEST(EditorRecovery, AValidJournalIsFinishedAtStart) {
    EditorRun r(three_games, three_tips);
    r.catalogue.write(journal_file_name, doom_journal());
    // A half-written new file, named with a dot in front and the suffix behind. The recovery must
    // write the list from the journal and must not take this file for it.
    r.catalogue.write("A/.AZLISTA" + std::string(new_file_suffix), "half");
    r.backend.keys("x");
    r.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.games(), lines({"BALL", "DOOM", "KARATE", "SBALL"}));
    EXPECT_EQ(r.tips(), lines({"B\\BALL", "D\\DOOM", "K\\KARATE", "S\\SBALL"}));
    EXPECT_EQ(r.catalogue.read("D/DOOM"), title_file("DOOM", 35));
    r.expect_no_leftovers();
}

// A journal whose lists were repaired by hand after it was written is not replayed over them,
// whichever of its files was changed; one from before the checksums were kept is replayed.
TEST(EditorRecovery, AJournalOlderThanAHandRepairIsNotReplayed) {
    struct Case {
        const char* name;
        // The one file changed by hand. Its content is neither the old one, whose checksum the
        // journal holds, nor the new one that the step would write.
        const char* file;
        std::string content;
    };
    const Case cases[] = {
        {"a game added to the list by hand", "A/AZLISTA",
         lines({"BALL", "DOOM", "KARATE", "SBALL"}) + "ZORK\r\n"},
        {"a tip path changed by hand", "T/TIEDNIM", lines({"B\\BALL", "K\\KARATE", "S\\SBAL2"})},
        {"the new tip file written by hand", "D/DOOM", "omat vinkit\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorRun r(three_games, three_tips);
        r.catalogue.write(journal_file_name, doom_journal());
        r.catalogue.write(c.file, c.content);
        // A snapshot after the repair. Comparing whole contents afterwards shows that one changed
        // file stops all three steps, including those whose own files still fit.
        std::map<std::string, std::string> before = r.catalogue.files();
        r.backend.keys("x");
        r.run();
        EXPECT_EQ(r.exit_code, 0);
        // The journal itself is expected to go, so that it is not tried again at the next start.
        // It is the one difference allowed.
        before.erase(journal_file_name);
        EXPECT_EQ(r.catalogue.files(), before);
        r.expect_no_leftovers();
    }
    // The first form of the journal: no checksum of the file that a step replaces.
    std::vector<UpdateStep> steps;
    // Takes the steps out of the current journal, so that the old form describes the same update
    // and can be compared with it.
    ASSERT_TRUE(parse_journal(doom_journal(), steps));
    std::string body = "KONSTIKO JOURNAL 1\n" + std::to_string(steps.size()) + "\n";
    // Each step is a head with the lengths in bytes, then the file and the content, each closed by
    // a newline. For the first step the head is "W 6 47": six bytes of D/DOOM and 47 of the title
    // file. The letter W can be fixed because these three steps are all writes.
    for (const UpdateStep& s : steps)
        body += "W " + std::to_string(s.file.size()) + " " + std::to_string(s.content.size()) +
                "\n" + s.file + "\n" + s.content + "\n";
    EditorRun old(three_games, three_tips);
    // The checksum covers the body up to its last newline and stands on a line of its own; without
    // a matching one the journal would count as torn.
    old.catalogue.write(journal_file_name, body + content_checksum(body) + "\n");
    old.backend.keys("x");
    old.run();
    EXPECT_EQ(old.games(), lines({"BALL", "DOOM", "KARATE", "SBALL"}));
    EXPECT_EQ(old.tips(), lines({"B\\BALL", "D\\DOOM", "K\\KARATE", "S\\SBALL"}));
    old.expect_no_leftovers();
}

// The opposite of the valid journal: with an incomplete one the old lists stay, and the journal
// and the new files are cleared away.
TEST(EditorRecovery, ATornJournalIsDiscardedAtStart) {
    std::string journal = doom_journal();
    // An empty file, a cut within the first line, a cut in the middle, and a journal that lacks
    // just its last byte. The braces give the four values one type, which the loop over a list in
    // braces needs.
    for (size_t cut : {size_t{0}, size_t{10}, journal.size() / 2, journal.size() - 1}) {
        SCOPED_TRACE(cut);
        EditorRun r(three_games, three_tips);
        r.catalogue.write(journal_file_name, journal.substr(0, cut));
        // This new file is complete, yet it has to go as well: without a valid journal nothing
        // tells that it should become D/DOOM.
        r.catalogue.write("D/.DOOM" + std::string(new_file_suffix), title_file("DOOM", 35));
        r.catalogue.write("T/.TIEDNIM" + std::string(new_file_suffix), "half");
        r.backend.keys("x");
        r.run();
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.games(), lines(three_games));
        EXPECT_EQ(r.tips(), lines(three_tips));
        EXPECT_FALSE(r.catalogue.exists("D/DOOM"));
        r.expect_no_leftovers();
    }
}

// The lists come first and the tip file last. An interruption in between leaves at worst a file
// that no line names, and not a line whose file is gone. The test looks at the end state, with
// every step carried out.
TEST(EditorRecovery, ADeletionJournalErasesTheTipFileLast) {
    EditorRun r(three_games, three_tips);
    r.catalogue.write(
        journal_file_name,
        journal_text({{UpdateStep::write_file, "A/AZLISTA", lines({"KARATE", "SBALL"}), ""},
                      {UpdateStep::write_file, "T/TIEDNIM", lines({"K\\KARATE", "S\\SBALL"}), ""},
                      {UpdateStep::erase_file, "B/BALL", "", ""}}));
    r.backend.keys("x");
    r.run();
    EXPECT_EQ(r.games(), lines({"KARATE", "SBALL"}));
    EXPECT_EQ(r.tips(), lines({"K\\KARATE", "S\\SBALL"}));
    EXPECT_FALSE(r.catalogue.exists("B/BALL"));
    r.expect_no_leftovers();
}

// Tests the reader alone, without an editor: an intact journal is read, and any cut, changed byte
// or extra byte makes it refuse the whole.
TEST(Journal, EveryTornOrDamagedFormIsRecognised) {
    std::string journal = doom_journal();
    std::vector<UpdateStep> steps;
    // The intact journal has to be accepted first, or the refusals below would prove nothing.
    ASSERT_TRUE(parse_journal(journal, steps));
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[1].file, "A/AZLISTA");
    EXPECT_EQ(steps[1].content, lines({"BALL", "DOOM", "KARATE", "SBALL"}));
    // Goes through every shorter length from 0 up to one byte less than the whole, so even a
    // missing final newline is noticed.
    for (size_t cut = 0; cut < journal.size(); ++cut)
        EXPECT_FALSE(parse_journal(journal.substr(0, cut), steps)) << cut;
    for (size_t at = 0; at < journal.size(); ++at) {
        std::string damaged = journal;
        // Flips a single bit, so the byte is different in every case: K becomes k, for example.
        // The loop also reaches the bytes of the checksum line.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
        EXPECT_FALSE(parse_journal(damaged, steps)) << at;
    }
    EXPECT_FALSE(parse_journal(journal + "x", steps));
    // These journals are well formed, so it is the path that is refused. A step may name only a
    // file directly in a subdirectory: not an absolute path, not one through .., not one two
    // levels deep, not a file in the root, and not a name with a dot in front.
    for (const char* outside : {"/etc/passwd", "../x/y", "A/B/C", "AZLISTA", "A/.x"}) {
        EXPECT_FALSE(
            parse_journal(journal_text({{UpdateStep::erase_file, outside, "", ""}}), steps))
            << outside;
    }
}

// A journal whose checksum matches but whose lengths do not fit its fields is damaged all the
// same. The first is a length of 2^64-1, which once wrapped round to the byte before the field
// and let konstiko create the file "A/B\n".
TEST(Journal, ALengthThatDoesNotFitItsFieldIsRejected) {
    const std::string wrapped_hex =
        "4b4f4e5354494b4f204a4f55524e414c20310a310a5720313834343637343430373337303935353136313520"
        "330a412f420a323662396537303564333864633537390a";
    std::string wrapped;
    // Two hex digits make one byte, so the string's length has to be even. Kept in hex, the
    // journal stays exactly the same bytes even if sealed_journal or the checksum changes.
    for (size_t i = 0; i < wrapped_hex.size(); i += 2)
        wrapped += static_cast<char>(std::stoi(wrapped_hex.substr(i, 2), nullptr, 16));
    const std::string header = "KONSTIKO JOURNAL 1\n1\n";
    std::vector<UpdateStep> steps;
    // The same header and fields with correct lengths, three bytes of A/B and three of xyz, are
    // accepted. That leaves the lengths as the reason for the refusals below.
    ASSERT_TRUE(parse_journal(sealed_journal(header + "W 3 3\nA/B\nxyz\n"), steps));
    EXPECT_EQ(steps.size(), 1u);
    // sealed_journal gives each text a matching checksum, so the reader has to find the fault in
    // the numbers. The huge values would wrap round if they were added to a position without a
    // check. A length of 4 for A/B takes in the newline, and an x stands where the closing newline
    // should be; 4 or 5 for xyz runs past the content in the same way. 03 and 01 have the right
    // value but not the written form.
    const std::string damaged[] = {
        wrapped,
        sealed_journal(header + "W 18446744073709551615 3\nA/B\nxyz\n"),
        sealed_journal(header + "W 3 18446744073709551615\nA/B\nxyz\n"),
        sealed_journal(header + "W 18446744073709551614 3\nA/B\nxyz\n"),
        sealed_journal(header + "W 4 3\nA/B\nxyz\n"),
        sealed_journal(header + "W 3 4\nA/B\nxyz\n"),
        sealed_journal(header + "W 3 5\nA/B\nxyz\n"),
        sealed_journal(header + "W 03 3\nA/B\nxyz\n"),  // not as the journal is written
        sealed_journal("KONSTIKO JOURNAL 1\n01\nW 3 3\nA/B\nxyz\n"),
    };
    for (const std::string& journal : damaged) {
        SCOPED_TRACE(journal);
        EXPECT_FALSE(parse_journal(journal, steps));
    }
}

}  // namespace
