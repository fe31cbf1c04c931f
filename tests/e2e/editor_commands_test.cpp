// konstiko's commands on the real binary, without a terminal: each command's successes and
// refusals as tables checked byte for byte on the catalogue, a removal undone from the Trash
// (its entry as other Trash programs read it), the check on a sound catalogue and on
// one damaged in each way it names, a catalogue held by another konstiko, the interactive and
// the command addition giving the same files, and the hand-over's instructions that work in a
// shell.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/browser_catalogue.h"
#include "support/command_run.h"
#include "support/pty_session.h"
#include "support/test_catalogue.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Entry i of one list belongs to entry i of the other, and the names are already in alphabetical
// order; the expected lists in the tables below are worked out from that start.
const std::vector<std::string> three_games = {"BALL", "KARATE", "SBALL"};
const std::vector<std::string> three_tips = {"B\\BALL", "K\\KARATE", "S\\SBALL"};

// Ends every entry with CR LF, the last one included, since the lists are compared byte for byte:
// {"A", "B"} gives "A\r\nB\r\n", and no entries give an empty string.
std::string lines(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& s : v)
        out += s + "\r\n";
    return out;
}

// A catalogue of three games with tips of their own, and a data directory for its Trash.
struct Keeper {
    TempCatalogue catalogue;
    // Passed as XDG_DATA_HOME, so that a removed tip lands in Trash under this directory and not
    // in the Trash of the user who runs the tests. Being apart from the catalogue, it also stays
    // out of the snapshots that catalogue.files() gives.
    TempCatalogue data;

    // Both lists, B/BALL and CFG are plain ASCII; the tips of KARATE and SBALL hold ä as the
    // single byte 0x84 of code page 437, so a command that re-encodes text it should leave alone
    // shows up in a byte comparison. A \x escape in C++ takes in every hex digit that follows it,
    // so changed text must not put 0-9 or a-f straight after one.
    Keeper() {
        catalogue.write_lists(three_games, three_tips);
        catalogue.write("B/BALL", "pallo\r\n");
        catalogue.write("K/KARATE", "potku \x84\r\n");
        catalogue.write("S/SBALL", "lis\x84\x84 palloa\r\n");
        catalogue.write("CFG", "asetukset\r\n");
    }
    // konstiko with `args`, run from the root directory on the catalogue that PELIKONSTI_DIR
    // names; `env` may name another data directory.
    CommandRun run(std::vector<std::string> args, const std::string& input = {},
                   std::vector<std::string> env = {}) const {
        args.insert(args.begin(), PK_KONSTIKO_BIN);
        // The defaults go in front, so an entry of the caller's with the same name comes after
        // them. The test with a catalogue on another file system names its own XDG_DATA_HOME this
        // way and relies on the later entry winning.
        env.insert(env.begin(), {"PELIKONSTI_DIR=" + catalogue.path, "XDG_DATA_HOME=" + data.path});
        return run_command(args, "/", env, input);
    }
    std::string games() const { return catalogue.read("A/AZLISTA"); }
    std::string tips() const { return catalogue.read("T/TIEDNIM"); }
};

// The text of a tip that was made without a file: two empty lines, then the name between « and »
// (0xAE and 0xAF in code page 437), centred with the division rounding down. ZORK has 4 bytes and
// gets 35 blanks, KARATE II has 9 and gets 32. The size is counted in bytes, so a name with ä must
// come in code page 437, and one over 75 bytes would make the blank count negative. No line end
// follows the title.
std::string title(const std::string& name) {
    int blanks = (74 - static_cast<int>(name.size())) / 2;
    return "\r\n\r\n" + std::string(static_cast<size_t>(blanks), ' ') + "\xAE " + name + " \xAF";
}

// Each command tells its usage under both of its names; konstiko's and the browser's own --help
// name the commands.
TEST(EditorCommands, EachCommandHasItsHelp) {
    const std::pair<const char*, const char*> names[] = {
        {"lisää", "add"},   {"poista", "remove"},  {"muokkaa", "edit"},    {"nimeä", "rename"},
        {"listaa", "list"}, {"tarkista", "check"}, {"palauta", "restore"},
    };
    // An empty directory serves as the working directory of all the runs, so the help has to come
    // out with no catalogue there to open.
    TempCatalogue none;
    for (const auto& [finnish, english] : names) {
        for (const char* word : {finnish, english}) {
            SCOPED_TRACE(word);
            CommandRun r = run_command({PK_KONSTIKO_BIN, word, "--help"}, none.path);
            EXPECT_EQ(r.exit_code, 0);
            // The usage line repeats the word that was typed: "add --help" must say "konstiko add"
            // and "lisää --help" must say "konstiko lisää".
            EXPECT_TRUE(r.out.starts_with(std::string("Käyttö: konstiko ") + word)) << r.out;
            EXPECT_NE(r.out.find("Poistumiskoodit: 0"), std::string::npos) << r.out;
            EXPECT_EQ(r.err, "");
            EXPECT_FALSE(none.exists("A")) << "help touched a catalogue";
        }
        CommandRun konstiko = run_command({PK_KONSTIKO_BIN, "--help"}, none.path);
        // Looks for the Finnish word with the English one in brackets after it, such as "  poista
        // (remove)".
        EXPECT_NE(konstiko.out.find(std::string("  ") + finnish + " (" + english + ")"),
                  std::string::npos)
            << konstiko.out;
    }
    CommandRun browser = run_command({PK_PELIKONSTI_BIN, "--help"}, none.path);
    EXPECT_NE(browser.out.find("konstiko lisää, poista, muokkaa, nimeä, listaa, tarkista, palauta"),
              std::string::npos)
        << browser.out;
}

TEST(EditorCommands, AddTable) {
    // One run of the addition on a fresh Keeper. An empty `games` marks a refusal, which is free
    // to mean that because a successful addition leaves at least one game listed. The loop then
    // requires the whole catalogue to be as it was and skips the checks on the lists and the tip.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        int exit_code;
        std::vector<std::string> games, tips;  // the lists after; empty: unchanged
        std::string tip_file, tip_content;
        std::string error;  // a part of standard error
    } cases[] = {
        {"standard input, the tip path chosen from the name",
         {"add", "doom", "-"},
         "ovi\nauki\n",
         0,
         {"BALL", "DOOM", "KARATE", "SBALL"},
         {"B\\BALL", "D\\DOOM", "K\\KARATE", "S\\SBALL"},
         "D/DOOM",
         "ovi\r\nauki\r\n",
         ""},
        {"the Finnish word, a file and a tip path",
         {"lisää", "Örkki", "IN", "O\\orc"},
         "",
         0,
         {"BALL", "KARATE", "SBALL", "\x99RKKI"},
         {"B\\BALL", "K\\KARATE", "S\\SBALL", "O\\orc"},
         "O/orc",
         "tiedostosta \x84\r\n",
         ""},
        {"no file: the title, as the questions make it",
         {"add", "zork"},
         "",
         0,
         {"BALL", "KARATE", "SBALL", "ZORK"},
         {"B\\BALL", "K\\KARATE", "S\\SBALL", "Z\\ZORK"},
         "Z/ZORK",
         title("ZORK"),
         ""},
        {"a long name's file name is cut to 8",
         {"add", "karate ii"},
         "",
         0,
         {"BALL", "KARATE", "KARATE II", "SBALL"},
         {"B\\BALL", "K\\KARATE", "K\\KARATEII", "S\\SBALL"},
         "K/KARATEII",
         title("KARATE II"),
         ""},
        {"a name already listed",
         {"add", "Karate", "-"},
         "x\n",
         1,
         {},
         {},
         "",
         "",
         "KARATE on jo pelilistassa"},
        {"a name already listed, told to add it again",
         {"add", "--toinen", "karate", "-"},
         "x\n",
         0,
         {"BALL", "KARATE", "KARATE", "SBALL"},
         {"B\\BALL", "K\\KARATE2", "K\\KARATE", "S\\SBALL"},
         "K/KARATE2",
         "x\r\n",
         ""},
        {"a tip path that names a list",
         {"add", "doom", "-", "A\\AZLISTA"},
         "x",
         1,
         {},
         {},
         "",
         "",
         "pelilistan tai vinkkilistan nimi"},
        {"another game's tip file",
         {"add", "doom", "-", "b/ball"},
         "x",
         1,
         {},
         {},
         "",
         "",
         "toisen pelin vinkkitiedosto"},
        {"a subdirectory that is not there",
         {"add", "doom", "-", "QQ\\DOOM"},
         "x",
         1,
         {},
         {},
         "",
         "",
         "Alihakemistoa ei löydy"},
        {"a tip path without a subdirectory",
         {"add", "doom", "-", "DOOM"},
         "x",
         1,
         {},
         {},
         "",
         "",
         "esimerkiksi D\\DOOM"},
        {"a name that leaves no subdirectory to choose",
         {"add", "#!"},
         "",
         1,
         {},
         {},
         "",
         "",
         "anna vinkin polku"},
        {"a character that code page 437 lacks",
         {"add", "\xC5\x81odz"},
         "",
         1,
         {},
         {},
         "",
         "",
         "koodisivu 437"},
        {"a blank name", {"add", "  "}, "", 1, {}, {}, "", "", "tyhjä"},
        {"a name longer than a list line",
         {"add", std::string(52, 'x')},
         "",
         1,
         {},
         {},
         "",
         "",
         "liian pitkä"},
        {"a file that cannot be read",
         {"add", "doom", "/nonexistent"},
         "",
         1,
         {},
         {},
         "",
         "",
         "/nonexistent"},
        {"no name", {"add"}, "", 2, {}, {}, "", "", "liian vähän"},
        {"an unknown option",
         {"add", "--kahdesti", "doom"},
         "",
         2,
         {},
         {},
         "",
         "",
         "tuntematon valinta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Keeper k;
        k.catalogue.write("D/.keep", "");
        // The file holds ä in UTF-8 (C3 A4) and ends its line with a bare LF, while the row that
        // uses it expects 0x84 and CR LF in the tip: the command has to convert both the encoding
        // and the line ends.
        k.catalogue.write("IN", "tiedostosta \xC3\xA4\n");
        std::vector<std::string> args = c.args;
        // The table cannot know the temporary path, so "IN" stands in its rows for the input file.
        // The path put in its place has to be absolute because konstiko runs from the root
        // directory.
        for (std::string& a : args)
            if (a == "IN") a = k.catalogue.path + "/IN";
        // Taken after the two extra files are written, so that a refused command is compared with
        // exactly what it found.
        Files before = k.catalogue.files();
        CommandRun r = k.run(args, c.input);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        // An empty `error` is found at position 0 of any text, so this line checks nothing for a
        // successful row; the separate check below, that standard error is empty, covers those.
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        if (c.games.empty()) {
            EXPECT_EQ(k.catalogue.files(), before);
            continue;
        }
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(k.games(), lines(c.games));
        // The lists must stay parallel after the insertion. With --toinen the new KARATE goes in
        // front of the one already there, which shows only in the tips: K\KARATE2 comes before
        // K\KARATE while the two names look the same.
        EXPECT_EQ(k.tips(), lines(c.tips));
        EXPECT_EQ(k.catalogue.read(c.tip_file), c.tip_content);
    }
}

// A list of ASCII only takes the encoding that the catalogue's other files show for a new name
// with ä or ö in it; with nothing to follow it stays code page 437.
TEST(EditorCommands, NewTextFollowsTheCataloguesEncoding) {
    struct Case {
        const char* what;
        // What the catalogue holds beforehand. At most one of the two has UTF-8 in it, so each
        // case shows which file the encoding was taken from.
        std::string tips, cfg;
        // The bytes expected afterwards: Ö is C3 96 in UTF-8 and 0x99 in code page 437, ö is C3 B6
        // and 0x94.
        std::string new_games, new_tips, tip;
    } cases[] = {
        {"the tip list in UTF-8", "B\\B\xC3\x84LL\r\n", "asetukset\r\n",
         "BALL\r\nP\xC3\x96LL\xC3\x96\r\n", "B\\B\xC3\x84LL\r\nP\\POLLO\r\n",
         "\xC3\xB6\xC3\xB6\r\n"},
        {"CFG in UTF-8", "B\\BALL\r\n", "nimi \xC3\xA4\r\n", "BALL\r\nP\xC3\x96LL\xC3\x96\r\n",
         "B\\BALL\r\nP\\POLLO\r\n", "\xC3\xB6\xC3\xB6\r\n"},
        {"nothing in UTF-8", "B\\BALL\r\n", "asetukset\r\n", "BALL\r\nP\x99LL\x99\r\n",
         "B\\BALL\r\nP\\POLLO\r\n", "\x94\x94\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Keeper k;
        // A single ASCII name, so the game list itself gives no hint of an encoding. The fixture's
        // K/KARATE and S/SBALL remain on disk with their 0x84 bytes but are no longer listed, and
        // they do not keep the first two cases from going to UTF-8.
        k.catalogue.write("A/AZLISTA", "BALL\r\n");
        k.catalogue.write("T/TIEDNIM", c.tips);
        // The first case lists B\BÄLL, so a file of that name, in UTF-8, is put there for it; the
        // other two cases list the fixture's B\BALL.
        k.catalogue.write("B/B\xC3\x84LL", "");
        k.catalogue.write("CFG", c.cfg);
        // The name and the text always come in as UTF-8, and the outcome differs only by what the
        // catalogue holds. The file name chosen is POLLO in each case, with the dots dropped, so
        // it does not depend on the encoding.
        CommandRun r = k.run({"add", "p\xC3\xB6ll\xC3\xB6", "-"}, "\xC3\xB6\xC3\xB6\n");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(k.games(), c.new_games);
        EXPECT_EQ(k.tips(), c.new_tips);
        EXPECT_EQ(k.catalogue.read("P/POLLO"), c.tip);
    }
}

// The info file of a removed game's tip, checked as other Trash programs read it.
void expect_trash_entry(const Keeper& k, const std::string& name, const std::string& tip_file,
                        const std::string& content) {
    std::string trash = k.data.path + "/Trash";
    // A failed ASSERT returns from this function only; the test that called it goes on and is
    // still reported as failed. ASSERT also needs the function to return void.
    ASSERT_TRUE(k.data.exists("Trash/files/" + name)) << name;
    EXPECT_EQ(k.data.read("Trash/files/" + name), content);
    std::string info = k.data.read("Trash/info/" + name + ".trashinfo");
    std::smatch m;
    // The match keeps iterators into `info`, so that has to be a named string that lives as long
    // as `m` is read.
    ASSERT_TRUE(std::regex_search(info, m,
                                  std::regex("^\\[Trash Info\\]\nPath=([^\n]*)\nDeletionDate="
                                             "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}"
                                             "\n")))
        << info;
    // In the home Trash the Path is absolute. It is compared as it stands, without decoding, so
    // the temporary directory's path must be free of characters that an info file writes
    // percent-encoded.
    EXPECT_EQ(m[1].str(), k.catalogue.path + "/" + tip_file);
}

TEST(EditorCommands, RemoveThenRestoreGivesTheCatalogueBackByteForByte) {
    // The names are typed in lower and in mixed case though they are listed in capitals, so both
    // commands have to find a game whatever the case.
    for (const char* game : {"ball", "karate", "sBall"}) {
        SCOPED_TRACE(game);
        Keeper k;
        Files before = k.catalogue.files();
        CommandRun removed = k.run({"poista", game});
        EXPECT_EQ(removed.exit_code, 0) << removed.err;
        EXPECT_NE(removed.out.find("roskakorissa"), std::string::npos) << removed.out;
        std::string upper = game;
        for (char& c : upper)
            c = static_cast<char>(toupper(c));
        // Follows the fixture's layout, where the subdirectory is the first letter of the name:
        // "karate" gives "K/KARATE".
        std::string tip = upper.substr(0, 1) + "/" + upper;
        EXPECT_FALSE(k.catalogue.exists(tip));
        std::vector<std::string> games;
        for (const std::string& g : three_games)
            if (g != upper) games.push_back(g);
        EXPECT_EQ(k.games(), lines(games));
        // The tip is gone from the catalogue by now, so its content comes from the snapshot.
        // Indexing a map adds an empty entry for a key it lacks, which would also spoil the
        // comparison with `before` further down, so each game in the loop must have its tip in the
        // fixture.
        expect_trash_entry(k, upper, tip, before[tip]);

        CommandRun restored = k.run({"restore", game});
        EXPECT_EQ(restored.exit_code, 0) << restored.err;
        EXPECT_EQ(k.catalogue.files(), before);
        // A restore has to take away both halves of the entry, the file and its info. The two
        // directories themselves stay, and is_empty throws if one of them is missing.
        EXPECT_TRUE(fs::is_empty(k.data.path + "/Trash/files"));
        EXPECT_TRUE(fs::is_empty(k.data.path + "/Trash/info"));
    }
}

// A home Trash that the user keeps elsewhere through a link of their own is used through it.
TEST(EditorCommands, AHomeTrashBehindALinkIsUsed) {
    Keeper k;
    TempCatalogue elsewhere;
    fs::create_symlink(elsewhere.path, k.data.path + "/Trash");
    CommandRun r = k.run({"remove", "karate"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Read through the link's target and not through the data directory, so the test fails if the
    // link was replaced by a real Trash directory.
    EXPECT_EQ(elsewhere.read("files/KARATE"), "potku \x84\r\n");
    EXPECT_TRUE(elsewhere.exists("info/KARATE.trashinfo"));
}

// The interactive deletion puts the tip in the Trash too, and the command brings it back.
// A catalogue on another file system than the home Trash's (tmpfs in /dev/shm) puts its removed
// tips in that file system's own Trash, $topdir/.Trash-$uid, with Path relative to $topdir.
TEST(EditorCommands, ACatalogueOnAnotherFileSystemUsesItsOwnTrash) {
    struct stat shm, tmp;
    // Without a separate, writable file system there the catalogue and the home Trash would share
    // a device and the case would not arise, so the test is skipped and not failed.
    if (stat("/dev/shm", &shm) != 0 || stat(fs::temp_directory_path().c_str(), &tmp) != 0 ||
        shm.st_dev == tmp.st_dev || access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no file system of its own at /dev/shm";
    // Read before TMPDIR is changed, because temp_directory_path looks at that variable itself.
    std::string saved = fs::temp_directory_path().string();
    // TMPDIR points at /dev/shm only while the Keeper is built, which puts both of its directories
    // there. The Keeper's own data directory is then on the catalogue's file system and cannot
    // play the distant home Trash, so `home` is made after the variable is set back.
    setenv("TMPDIR", "/dev/shm", 1);
    Keeper k;
    setenv("TMPDIR", saved.c_str(), 1);
    TempCatalogue home;
    const std::string top = "/dev/shm", trash = top + "/.Trash-" + std::to_string(geteuid());
    Files before = k.catalogue.files();
    CommandRun removed = k.run({"remove", "karate"}, "", {"XDG_DATA_HOME=" + home.path});
    EXPECT_EQ(removed.exit_code, 0) << removed.err;
    std::smatch m;
    std::string out = removed.out;
    // The first group is the whole path and the second the entry's name. The name is read from the
    // output and not assumed to be KARATE, since this Trash lies outside the temporary directories
    // and may already hold an entry called that.
    ASSERT_TRUE(std::regex_search(out, m, std::regex("roskakorissa: (" + trash + "/files/(.*))\n")))
        << removed.out;
    std::string name = m[2].str();
    // The path is relative to the catalogue, so "../" reaches /dev/shm only as long as the
    // temporary catalogue sits directly in it.
    EXPECT_EQ(k.catalogue.read("../.Trash-" + std::to_string(geteuid()) + "/files/" + name),
              "potku \x84\r\n");
    std::string info =
        k.catalogue.read("../.Trash-" + std::to_string(geteuid()) + "/info/" + name + ".trashinfo");
    // Cuts "/dev/shm/" from the front, 8 characters and the slash, which leaves the Path relative
    // to the top of the file system.
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + k.catalogue.path.substr(top.size() + 1) +
                                 "/K/KARATE\nDeletionDate="))
        << info;
    EXPECT_FALSE(home.exists("Trash"));
    // The restore gets the same data directory as the removal, so it has to look in the file
    // system's own Trash as well as in the home one to find the tip.
    CommandRun restored = k.run({"restore", "karate"}, "", {"XDG_DATA_HOME=" + home.path});
    EXPECT_EQ(restored.exit_code, 0) << restored.err;
    EXPECT_EQ(k.catalogue.files(), before);
}

TEST(EditorCommands, AnInteractiveDeletionIsRestoredByTheCommand) {
    Keeper k;
    Files before = k.catalogue.files();
    PtySession pty;
    PtyOptions o = editor_options(k.catalogue.path);
    // The session must use the data directory that k.run names, or the restore below would look
    // for the tip in another Trash.
    o.env = {"XDG_DATA_HOME=" + k.data.path};
    ASSERT_TRUE(pty.start_and_wait(o, "HALUATKO P)OISTAA VAI L)ISÄTÄ VINKIN?"));
    // P picks the deletion at the opening question, and the name with Enter completes it; the
    // program then ends by itself.
    pty.send("Pkarate\r");
    // The session has to be over before the next command, because a running konstiko holds the
    // catalogue and the command would be turned away with 75.
    EXPECT_EQ(pty.wait_for_exit(), 0);
    expect_trash_entry(k, "KARATE", "K/KARATE", "potku \x84\r\n");
    CommandRun r = k.run({"palauta", "KARATE"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(k.catalogue.files(), before);
}

TEST(EditorCommands, RemoveAndRestoreRefusals) {
    struct Case {
        const char* what;
        // Brings the catalogue and the Trash into the state that the refusal needs. It runs before
        // the snapshot, so its own changes do not count against the refused command.
        void (*prepare)(Keeper& k);
        std::vector<std::string> args;
        int exit_code;
        std::string error;
    } cases[] = {
        {"remove a game that is not listed",
         [](Keeper&) {},
         {"remove", "doom"},
         1,
         "DOOM ei ole pelilistassa"},
        {"restore a game never removed",
         [](Keeper&) {},
         {"restore", "doom"},
         1,
         "DOOM ei ole roskakorissa"},
        {"restore a game listed again since",
         [](Keeper& k) {
             // The second BALL is given B\BALL2, which leaves B/BALL free: the restore can then be
             // refused only because of the name. The next case turns this round, with the name
             // free and the tip file taken.
             k.run({"remove", "ball"});
             k.run({"add", "ball", "-", "B\\BALL2"}, "x");
         },
         {"restore", "ball"},
         1,
         "BALL on jo pelilistassa"},
        {"restore over a tip file made since",
         [](Keeper& k) {
             k.run({"remove", "ball"});
             k.catalogue.write("B/BALL", "uusi");
         },
         {"restore", "ball"},
         1,
         "on jo olemassa"},
        {"restore with no name", [](Keeper&) {}, {"restore"}, 2, "liian vähän"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Keeper k;
        c.prepare(k);
        Files before = k.catalogue.files();
        CommandRun r = k.run(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(k.catalogue.files(), before);
    }
    // Of two removals of one name within the same second, the later one comes back first.
    {
        Keeper k;
        // DeletionDate is in whole seconds, so two quick removals can carry the same one and the
        // date alone cannot order them. The Trash gets "pallo" from B\BALL first and "toinen" from
        // B\BALL2 second.
        k.run({"remove", "ball"});
        k.run({"add", "ball", "-", "B\\BALL2"}, "toinen\n");
        k.run({"remove", "ball"});
        EXPECT_EQ(k.run({"restore", "ball"}).exit_code, 0);
        EXPECT_EQ(k.tips(), lines({"B\\BALL2", "K\\KARATE", "S\\SBALL"}));
        EXPECT_EQ(k.catalogue.read("B/BALL2"), "toinen\r\n");
        // BALL is listed again after the first restore, so the older entry needs --again. The
        // refusal must leave that entry in the Trash, for the next line brings it back.
        EXPECT_EQ(k.run({"restore", "ball"}).exit_code, 1);
        EXPECT_EQ(k.run({"restore", "--again", "ball"}).exit_code, 0);
        EXPECT_EQ(k.catalogue.read("B/BALL"), "pallo\r\n");
    }
    // Told to bring it back beside the game listed since, it goes in front of it.
    Keeper k;
    k.run({"remove", "ball"});
    k.run({"add", "ball", "-", "B\\BALL2"}, "x");
    CommandRun r = k.run({"restore", "--again", "ball"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(k.games(), lines({"BALL", "BALL", "KARATE", "SBALL"}));
    // The names alone cannot tell the two games apart; the tip list shows that the restored B\BALL
    // is in front of B\BALL2.
    EXPECT_EQ(k.tips(), lines({"B\\BALL", "B\\BALL2", "K\\KARATE", "S\\SBALL"}));
    EXPECT_EQ(k.catalogue.read("B/BALL"), "pallo\r\n");
}

// A game whose tip file another game names keeps that file, and nothing goes to the Trash.
TEST(EditorCommands, ASharedTipFileStaysWithTheOtherGame) {
    Keeper k;
    // BALL and KARATE both name B\BALL, so removing KARATE may take away only its line in each
    // list: the file is still BALL's.
    k.catalogue.write("T/TIEDNIM", lines({"B\\BALL", "B\\BALL", "S\\SBALL"}));
    CommandRun r = k.run({"remove", "karate"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(k.tips(), lines({"B\\BALL", "S\\SBALL"}));
    EXPECT_EQ(k.catalogue.read("B/BALL"), "pallo\r\n");
    EXPECT_FALSE(k.data.exists("Trash/info/BALL.trashinfo"));
    EXPECT_NE(r.out.find("ei ollut omaa vinkkitiedostoa"), std::string::npos) << r.out;
}

TEST(EditorCommands, RenameTable) {
    // One rename on a fresh Keeper, with an empty `games` marking a refusal as in the table of
    // additions. The game's tip path keeps its old name and moves with the game: BALL renamed to
    // ZORK goes last, and B\BALL goes last with it.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exit_code;
        std::vector<std::string> games, tips;  // empty: unchanged
        std::string error;
    } cases[] = {
        {"to the end",
         {"rename", "ball", "zork"},
         0,
         {"KARATE", "SBALL", "ZORK"},
         {"K\\KARATE", "S\\SBALL", "B\\BALL"},
         ""},
        {"the Finnish word, to the front",
         {"nimeä", "sball", "ääni"},
         0,
         {"BALL", "KARATE", "\x8E\x8ENI"},
         {"B\\BALL", "K\\KARATE", "S\\SBALL"},
         ""},
        {"to the start",
         {"rename", "sball", "aapo"},
         0,
         {"AAPO", "BALL", "KARATE"},
         {"S\\SBALL", "B\\BALL", "K\\KARATE"},
         ""},
        {"to a listed name", {"rename", "ball", "karate"}, 1, {}, {}, "KARATE on jo pelilistassa"},
        {"to a listed name, told to",
         {"rename", "--toinen", "ball", "karate"},
         0,
         {"KARATE", "KARATE", "SBALL"},
         {"B\\BALL", "K\\KARATE", "S\\SBALL"},
         ""},
        {"a game not listed", {"rename", "doom", "zork"}, 1, {}, {}, "DOOM ei ole pelilistassa"},
        {"to the same name", {"rename", "ball", "Ball"}, 1, {}, {}, "sama kuin vanha"},
        {"one name only", {"rename", "ball"}, 2, {}, {}, "liian vähän"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Keeper k;
        Files before = k.catalogue.files();
        CommandRun r = k.run(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        if (c.games.empty()) {
            EXPECT_EQ(k.catalogue.files(), before);
            continue;
        }
        EXPECT_EQ(k.games(), lines(c.games));
        // With --toinen the renamed game goes in front of its namesake: B\BALL, once BALL's, comes
        // before K\KARATE under the two KARATE lines.
        EXPECT_EQ(k.tips(), lines(c.tips));
        // A rename touches the lists and not the tip files, so B/BALL must still be there with its
        // old text even when BALL is now called something else.
        EXPECT_EQ(k.catalogue.read("B/BALL"), "pallo\r\n");
    }
}

TEST(EditorCommands, ListPrintsEachGameWithItsTipPath) {
    Keeper k;
    // Ä is stored as 0x8E here and expected in the output as UTF-8, while the tip path beside it
    // keeps its backslash.
    k.catalogue.write("A/AZLISTA", lines({"BALL", "K\x8ERATE", "SBALL"}));
    CommandRun r = k.run({"listaa"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "BALL\tB\\BALL\nKÄRATE\tK\\KARATE\nSBALL\tS\\SBALL\n");
    // Three games against one tip: only the pair that is complete gets printed, and the unevenness
    // goes to standard error with exit code 1.
    k.catalogue.write("T/TIEDNIM", lines({"B\\BALL"}));
    CommandRun uneven = k.run({"list"});
    EXPECT_EQ(uneven.exit_code, 1);
    EXPECT_EQ(uneven.out, "BALL\tB\\BALL\n");
    EXPECT_NE(uneven.err.find("eivät ole rinnakkain"), std::string::npos) << uneven.err;
}

TEST(EditorCommands, CheckNamesEachDamage) {
    struct Case {
        const char* what;
        // Applied to a sound catalogue before the snapshot, one damage for each row.
        void (*damage)(const TempCatalogue& c);
        std::string problem;  // a part of the report; empty: all is well
    } cases[] = {
        {"a sound catalogue", [](const TempCatalogue&) {}, ""},
        {"a name twice",
         [](const TempCatalogue& c) {
             c.write_lists({"BALL", "BALL", "SBALL"}, {"B\\BALL", "B\\BALL2", "S\\SBALL"});
         },
         "pelilistan rivi 2 (BALL): sama nimi kuin rivillä 1."},
        {"lists not parallel", [](const TempCatalogue& c) { c.write("T/TIEDNIM", "B\\BALL\r\n"); },
         "Pelilistassa on 3 riviä ja vinkkilistassa 1: listat eivät ole rinnakkain."},
        {"out of order",
         [](const TempCatalogue& c) {
             c.write_lists({"KARATE", "BALL", "SBALL"}, {"K\\KARATE", "B\\BALL", "S\\SBALL"});
         },
         "pelilistan rivi 2 (BALL): ei aakkosjärjestyksessä (ennen sitä KARATE)."},
        {"a missing tip", [](const TempCatalogue& c) { fs::remove(c.path + "/K/KARATE"); },
         "vinkkilistan rivi 2 (K\\KARATE): vinkkitiedostoa ei löydy."},
        {"an unreadable tip",
         [](const TempCatalogue& c) {
             // A directory in the tip's place exists but cannot be read as a file. Unlike taking
             // away the read permission, this also works when the tests run as root.
             fs::remove(c.path + "/K/KARATE");
             fs::create_directory(c.path + "/K/KARATE");
         },
         "vinkkilistan rivi 2 (K\\KARATE): vinkkitiedostoa ei voi lukea"},
        {"a tip shared by two games",
         [](const TempCatalogue& c) {
             // The second path differs from the first only in case, so the check has to compare
             // tip paths without regard to case to call them the same file.
             c.write("T/TIEDNIM", lines({"B\\BALL", "b\\ball", "S\\SBALL"}));
         },
         "vinkkilistan rivi 2 (b\\ball): sama vinkkitiedosto kuin rivillä 1 (B\\BALL)."},
        {"a Ctrl-Z inside a list",
         [](const TempCatalogue& c) { c.write("A/AZLISTA", "BALL\r\n\x1AKARATE\r\nSBALL\r\n"); },
         "Pelilista: Ctrl-Z (26) ennen tiedoston loppua"},
        {"a line feed without its CR",
         [](const TempCatalogue& c) { c.write("T/TIEDNIM", "B\\BALL\nK\\KARATE\r\nS\\SBALL\r\n"); },
         "Vinkkilista: rivinvaihtoja ilman CR-merkkiä"},
        {"a character that code page 437 lacks",
         [](const TempCatalogue& c) { c.write("A/AZLISTA", "BALL\r\nKARATE\r\n\xC5\x81ODZ\r\n"); },
         "Listoissa on merkkejä, joita koodisivu 437 ei tunne"},
        {"a journal left behind",
         [](const TempCatalogue& c) { c.write(".konstiko.journal", "torn"); },
         ".konstiko.journal: kesken jäänyt muutos"},
        {"a new file left behind",
         [](const TempCatalogue& c) { c.write("A/.AZLISTA.konstiko-new", "x"); },
         "A/.AZLISTA.konstiko-new: kesken jäänyt uusi tiedosto"},
        {"a working copy left behind",
         [](const TempCatalogue& c) { c.write("K/.KARATE.konstiko-edit", "x"); },
         "K/.KARATE.konstiko-edit: tekstieditorin muokkauskopio"},
        {"no game list", [](const TempCatalogue& c) { fs::remove(c.path + "/A/AZLISTA"); },
         "A/azlista: ei löydy."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Keeper k;
        c.damage(k.catalogue);
        Files before = k.catalogue.files();
        CommandRun r = k.run({"tarkista"});
        // The check only reports: even a journal or a new file left behind by an unfinished change
        // must still be there afterwards, neither completed nor cleared away.
        EXPECT_EQ(k.catalogue.files(), before) << "the check changed the catalogue";
        EXPECT_NE(r.out.find("Luettelo: " + k.catalogue.path + "\n"), std::string::npos);
        if (c.problem.empty()) {
            EXPECT_EQ(r.exit_code, 0) << r.out;
            EXPECT_EQ(r.out.find("VIKA"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("Luettelo on kunnossa."), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.exit_code, 1) << r.out;
            // Asks only that the problem is among those reported, because one damage can bring
            // others: the row with BALL twice also lists B\BALL2, a file that the fixture does not
            // have.
            EXPECT_NE(r.out.find("VIKA: " + c.problem), std::string::npos) << r.out;
        }
    }
}

// While an interactive konstiko holds the catalogue, every command says so and changes nothing.
TEST(EditorCommands, ACatalogueHeldByAnotherKonstikoIsLeftAlone) {
    Keeper k;
    PtySession pty;
    PtyOptions o = editor_options(k.catalogue.path);
    // Once the opening question is on the screen the session has the catalogue, so the commands
    // below cannot get there first.
    ASSERT_TRUE(pty.start_and_wait(o, "HALUATKO P)OISTAA VAI L)ISÄTÄ VINKIN?"));
    // Taken while the session is running, so that anything the holder itself keeps in the
    // catalogue is not blamed on the commands.
    Files before = k.catalogue.files();
    // list and check are here too: commands that only read the catalogue are also turned away
    // while it is held.
    const std::vector<std::vector<std::string>> runs = {
        {"add", "doom"}, {"remove", "ball"},  {"rename", "ball", "zork"}, {"list"},
        {"check"},       {"restore", "ball"}, {"edit", "ball"},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(args[0]);
        CommandRun r = k.run(args);
        // 75 is EX_TEMPFAIL in sysexits.h, a failure worth trying again later; a script can tell
        // it from the 1 of a refusal and the 2 of wrong usage.
        EXPECT_EQ(r.exit_code, 75);
        EXPECT_EQ(r.err, "konstiko " + args[0] +
                             ": Luetteloa muutetaan jo toisessa konstikossa. Yritä myöhemmin "
                             "uudelleen.\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(k.catalogue.files(), before);
    }
    // Ends the session at its opening question, with nothing changed and exit code 0.
    pty.send("x");
    EXPECT_EQ(pty.wait_for_exit(), 0);
}

TEST(EditorCommands, EditPutsTheEditedTextBackInTheTipsEncoding) {
    Keeper k;
    // Stands in for a text editor: it adds a line to the file it is given. The doubled backslashes
    // leave \303\244 for the shell's printf, which is ä in UTF-8, and the line ends with a bare
    // LF. The tip must get 0x84 and CR LF from it, so the working copy is in UTF-8 and is
    // converted on the way back.
    k.catalogue.write("edit.sh", "#!/bin/sh\nprintf 'lis\\303\\244\\n' >> \"$1\"\n");
    fs::permissions(k.catalogue.path + "/edit.sh", fs::perms::owner_all);
    CommandRun r = k.run({"muokkaa", "karate"}, "", {"VISUAL=" + k.catalogue.path + "/edit.sh"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(k.catalogue.read("K/KARATE"), "potku \x84\r\nlis\x84\r\n");
    // The working copy must be gone after a successful edit; it is the kind of file that the check
    // reports when one is left behind.
    EXPECT_FALSE(k.catalogue.exists("K/.KARATE.konstiko-edit"));

    CommandRun missing = k.run({"edit", "karate"}, "", {"VISUAL=/nonexistent/editor"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("ei voitu käynnistää"), std::string::npos) << missing.err;
    // An editor that does not start leaves the tip as the first edit made it.
    EXPECT_EQ(k.catalogue.read("K/KARATE"), "potku \x84\r\nlis\x84\r\n");
    CommandRun unknown = k.run({"edit", "doom"});
    EXPECT_EQ(unknown.exit_code, 1);
}

// The addition made at the questions and by the command give the same catalogue: the command
// chooses the tip path that the questions lead to, and gives the new tip the same title.
TEST(EditorCommands, TheInteractiveAndTheCommandAdditionAgree) {
    // Two catalogues that start out the same, one changed at the questions and the other by
    // commands, so that their files can be compared directly.
    Keeper asked, told;
    PtySession pty;
    PtyOptions o = editor_options(asked.catalogue.path);
    ASSERT_TRUE(pty.start_and_wait(o, "HALUATKO P)OISTAA VAI L)ISÄTÄ VINKIN?"));
    // The answers in order: L for an addition, the name, the subdirectory P, the file name
    // PAAKALLO, and E to decline the text editor. The command below gets the name only and has to
    // arrive at P\PAAKALLO by itself.
    pty.send("Lp\xC3\xA4\xC3\xA4kallo\rP\rPAAKALLO\rE");
    EXPECT_EQ(pty.wait_for_exit(), 0);
    CommandRun r = told.run({"add", "p\xC3\xA4\xC3\xA4kallo"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(told.catalogue.files(), asked.catalogue.files());
    // Checks one of them against a fixed text as well, since two equal catalogues could both be
    // wrong. The name is in code page 437, where PÄÄKALLO is 8 bytes and gets 33 blanks; in UTF-8
    // it would count as 10.
    EXPECT_EQ(told.catalogue.read("P/PAAKALLO"), title("P\x8E\x8EKALLO"));

    // And so does the removal, the tip in each one's Trash.
    PtySession removal;
    // The removal needs a data directory of its own for the Trash, matching the one that told.run
    // passes for the command.
    o.env = {"XDG_DATA_HOME=" + asked.data.path};
    ASSERT_TRUE(removal.start_and_wait(o, "HALUATKO P)OISTAA VAI L)ISÄTÄ VINKIN?"));
    removal.send("Pp\xC3\xA4\xC3\xA4kallo\r");
    EXPECT_EQ(removal.wait_for_exit(), 0);
    r = told.run({"remove", "p\xC3\xA4\xC3\xA4kallo"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(told.catalogue.files(), asked.catalogue.files());
    EXPECT_EQ(told.data.read("Trash/files/PAAKALLO"), asked.data.read("Trash/files/PAAKALLO"));
}

// Declining the text editor leaves two commands on the screen: typed into a shell, in the C
// locale as in UTF-8, they reach the tip file's directory and open the tip in the editor that
// the hand-over would have started, even in a catalogue whose path needs quoting.
TEST(EditorCommands, TheDeclinedHandOverNamesCommandsThatWork) {
    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        TempCatalogue top;
        // The blanks need quoting in a shell, and the two ä show whether the path comes through
        // unchanged in the C locale too.
        const std::string dir = top.path + "/pelit ja \xC3\xA4\xC3\xA4ni";
        fs::create_directories(dir + "/D");
        fs::create_directories(dir + "/A");
        fs::create_directories(dir + "/T");
        top.write("pelit ja \xC3\xA4\xC3\xA4ni/A/AZLISTA", "BALL\r\n");
        top.write("pelit ja \xC3\xA4\xC3\xA4ni/T/TIEDNIM", "B\\BALL\r\n");
        // Leaves a record beside itself in open.sh.seen: first the directory it was started in,
        // then the content of the file it was given. The first redirection empties the record and
        // the second adds to it.
        top.write("open.sh", "#!/bin/sh\npwd > \"$0.seen\"\ncat \"$1\" >> \"$0.seen\"\n");
        fs::permissions(top.path + "/open.sh", fs::perms::owner_all);
        PtySession pty;
        PtyOptions o = editor_options(top.path);
        // Points konstiko at the directory with the awkward name inside `top`, while the script
        // and its record stay outside the catalogue.
        o.env = {"PELIKONSTI_DIR=" + dir, "LC_ALL=" + std::string(locale),
                 "LANG=" + std::string(locale), "VISUAL=" + top.path + "/open.sh"};
        ASSERT_TRUE(pty.start_and_wait(o, "HALUATKO P)OISTAA VAI L)ISÄTÄ VINKIN?"));
        pty.send("Ldoom\rd\rdoom\rE");
        EXPECT_EQ(pty.wait_for_exit(), 0);
        // Lets the screen take in what the program wrote just before it ended, as the two commands
        // are among its last output.
        pty.pump(50);
        std::string cd = pty.screen().row_text(3), edit = pty.screen().row_text(4);
        EXPECT_EQ(cd, "   cd '" + dir + "/D'") << pty.screen().dump();
        // Starts in the root directory, so the script can find the tip only if the printed cd
        // works. The three blanks that each row begins with mean nothing to the shell.
        CommandRun shell = run_command({"/bin/sh", "-c", cd + " && " + edit}, "/",
                                       {"LC_ALL=" + std::string(locale)});
        EXPECT_EQ(shell.exit_code, 0) << shell.err;
        // The first line proves the directory and the rest proves the file: the new tip's title,
        // with 35 blanks before the mark for the four letters of DOOM.
        EXPECT_EQ(top.read("open.sh.seen"), dir + "/D\n" + title("DOOM"));
    }
}

}  // namespace
