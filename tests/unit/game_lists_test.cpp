// The browser beside an editor that changes the catalogue while it runs: the same game found
// again by its name, the lock file held shared (never through a link), the reading of both lists
// again when a commit falls between them, and the browser run in-process with konstiko's commit
// made between two of its keys.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "browser/game_lists.h"
#include "browser/tip_lines.h"
#include "browser/viewer.h"
#include "catalogue/catalogue_path.h"
#include "catalogue/catalogue_snapshot.h"
#include "catalogue/journal.h"
#include "console/console.h"
#include "console/failure.h"
#include "editor/catalogue_update.h"
#include "support/test_catalogue.h"

namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

// A game is looked for by name, not by place. With two games of one name the old occurrence
// counts: index 2 of A B B C is the second B, so it stays at 2, but when one B is gone the other
// stands for it. A name that is missing gives the place where it would sort: M between A and Z
// lands on N in B N Y. Past the end that becomes the last game, and in an empty list 0.
TEST(GameLists, TheSameGameIsFoundByItsName) {
    struct Case {
        const char* name;
        Names old_names;
        int old_index;
        Names names;
        int index;
        // False with a usable index: the index then says where the selection goes, but the game
        // there is a different one.
        bool found;
    };
    const Case cases[] = {
        {"nothing changed", {"A", "B", "C"}, 1, {"A", "B", "C"}, 1, true},
        {"a game added before it", {"B", "C"}, 1, {"A", "B", "C"}, 2, true},
        {"a game deleted before it", {"A", "B", "C"}, 2, {"B", "C"}, 1, true},
        {"deleted: the next game in the order", {"A", "B", "C"}, 1, {"A", "C"}, 1, false},
        {"deleted from the end: the new last game", {"A", "B", "C"}, 2, {"A", "B"}, 1, false},
        {"deleted, the list changed round it", {"A", "M", "Z"}, 1, {"B", "N", "Y"}, 1, false},
        {"the second of two of a name",
         {"A", "B", "B", "C"},
         2,
         {"A", "B", "B", "C", "D"},
         2,
         true},
        {"of two of a name one deleted", {"A", "B", "B"}, 2, {"A", "B"}, 1, true},
        {"the list emptied", {"A", "B"}, 1, {}, 0, false},
        {"the first game of a list that was empty", {}, 0, {"A", "B"}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SameGame g = find_same_game(c.old_names, c.old_index, c.names);
        EXPECT_EQ(g.index, c.index);
        EXPECT_EQ(g.found, c.found);
    }
}

TEST(GameLists, TheNamesShownAgainTakeNoMoreRoom) {
    // A tip's text held before the names, as after the viewer.
    set_tip_line(0, "a line of a tip");
    set_tip_line(40, "another");
    List.names = {"BALL", "KARATE", "SBALL"};
    show_game_names();
    // Taken after the first call, when the names have already replaced the tip's text, so a
    // difference later can come only from showing the same names again.
    const size_t held = TipLines.text_length;
    for (int i = 0; i < 100; ++i)
        show_game_names();
    EXPECT_EQ(TipLines.text_length, held);
    EXPECT_EQ(TipLines.count, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tip_line(i), List.names[static_cast<size_t>(i)]);
    EXPECT_EQ(tip_line(40), "");
}

// Whether another open of `path` could take it exclusively now.
bool exclusive_lock_free(const std::string& path) {
    // flock locks belong to the open file description, so this second open conflicts with a lock
    // held through another descriptor even in the same process. O_NONBLOCK keeps the open from
    // waiting for a writer when the path is a FIFO.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    // A path that cannot be opened counts as free, which the case without a lock file relies on.
    if (fd < 0) return true;
    // The lock taken by a successful probe ends with the close that follows, so probing leaves
    // nothing locked behind.
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

TEST(GameLists, TheLockFileIsHeldSharedOnlyWhereItIsOne) {
    struct Case {
        const char* name;
        std::function<void(const std::string& lock, const std::string& outside)> plant;
        bool held;
    };
    // Declared outside the table because a case's lambda stores its descriptor here by reference.
    // A negative value means that no editor holds the lock.
    int editor_fd = -1;
    const Case cases[] = {
        {"no lock file", [](const std::string&, const std::string&) {}, false},
        {"a free lock file",
         [](const std::string& lock, const std::string&) {
             std::fclose(std::fopen(lock.c_str(), "w"));
         },
         true},
        {"an editor holds it",
         [&editor_fd](const std::string& lock, const std::string&) {
             // The descriptor stays open after the lambda returns, since closing it would drop the
             // exclusive lock before the browser's attempt.
             editor_fd = open(lock.c_str(), O_RDWR | O_CREAT, 0644);
             ASSERT_EQ(flock(editor_fd, LOCK_EX | LOCK_NB), 0);
         },
         false},
        {"a link to a free file elsewhere",
         [](const std::string& lock, const std::string& outside) {
             std::fclose(std::fopen(outside.c_str(), "w"));
             fs::create_symlink(outside, lock);
         },
         false},
        {"a FIFO", [](const std::string& lock, const std::string&) { mkfifo(lock.c_str(), 0644); },
         false},
        {"a directory",
         [](const std::string& lock, const std::string&) { fs::create_directory(lock); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempCatalogue outer;
        outer.write("cat/A/AZLISTA", "PELI\r\n");
        // The catalogue sits one level down, in cat, so that the target of the link lies outside
        // the program directory.
        Catalogue.program_dir = outer.path + "/cat";
        const std::string lock = Catalogue.program_dir + "/" + lock_file_name;
        const std::string outside = outer.path + "/outside";
        // The descriptor of the case before is closed by now. Left in place, its number would make
        // this case expect an editor and close the descriptor a second time.
        editor_fd = -1;
        c.plant(lock, outside);
        int fd = hold_catalogue_lock_shared();
        EXPECT_EQ(fd >= 0, c.held);
        // While held, no editor could take the lock; once let go, one could.
        EXPECT_EQ(exclusive_lock_free(lock), !c.held && editor_fd < 0);
        // Also reached with a negative descriptor, in the cases where nothing was held.
        release_catalogue_lock(fd);
        if (editor_fd >= 0) close(editor_fd);
        EXPECT_TRUE(exclusive_lock_free(lock));
        EXPECT_TRUE(exclusive_lock_free(outside)) << "the link was followed";
    }
}

TEST(GameLists, AReadThatACommitFallsIntoIsReadAgain) {
    TempCatalogue catalogue;
    catalogue.write_lists({"A", "B"}, {"A\\A", "B\\B"});
    Catalogue.program_dir = catalogue.path;
    clear_failure();
    int reads = 0;
    // The reading is passed in as a callback because it may have to run more than once. The reader
    // compares the state of the catalogue around it, so the lambda can disturb the files from
    // inside.
    CatalogueStamp seen = read_catalogue_consistently([&] {
        // The first read meets a commit: a new game list renamed over the old one.
        if (++reads == 1) {
            // Written under another name and then renamed, so the list is replaced in one step.
            // Only the first reading does this, which leaves the second one undisturbed and lets
            // the repetition end.
            catalogue.write("A/new", "A\r\nB\r\nC\r\n");
            fs::rename(catalogue.path + "/A/new", catalogue.path + "/A/AZLISTA");
        }
    });
    EXPECT_EQ(reads, 2);
    // The stamp handed back must describe the lists after the commit; one from before it would
    // make the next comparison see a change that has already been read.
    EXPECT_TRUE(seen == stamp_catalogue());
}

// The test console that makes a change of the catalogue, as konstiko would, once the keys
// before it have been taken: at the first wait with `keys_after` steps of the script left.
class ChangingCatalogue : public TestBackend {
  public:
    size_t keys_after = 0;
    std::function<void()> change;
    void wait_for_input(int timeout_ms, bool for_key, KeyQueue& q) override {
        // The change comes before the base class handles the wait, so the next key reaches a
        // browser whose files have already changed under it.
        if (change && steps_left() == keys_after) {
            change();
            // Cleared so that another wait with the same number of steps left does not commit
            // twice. The test also reads the empty function as proof that the change was made.
            change = nullptr;
        }
        TestBackend::wait_for_input(timeout_ms, for_key, q);
    }
};

// Lines each ended by CR LF.
std::string lines(const Names& l) {
    std::string out;
    for (const std::string& s : l)
        out += s + "\r\n";
    return out;
}

// konstiko's commit of the catalogue's new lists, with a new tip file or one erased.
void commit_lists(const Names& games, const Names& tips, const std::string& tip_file,
                  bool erase_tip) {
    std::vector<UpdateStep> steps = {{UpdateStep::write_file, "A/AZLISTA", lines(games), ""},
                                     {UpdateStep::write_file, "T/TIEDNIM", lines(tips), ""}};
    // Without a tip file just the two lists are written.
    if (!tip_file.empty()) {
        if (erase_tip) {
            steps.push_back({UpdateStep::erase_file, tip_file, "", ""});
        } else {
            // A new tip goes ahead of the lists and an erased one after them, so that, with the
            // steps taken in order, no list names a tip that is not there.
            steps.insert(steps.begin(), {UpdateStep::write_file, tip_file, "NEW TIP\r\n", ""});
        }
    }
    commit_update(steps, "test");
}

enum : uint8_t { f3 = 61, end = 79, down = 80 };

// An extended key in a script of typed keys.
std::string ext(uint8_t scan) {
    // Built from a list of characters because a string literal would end at the zero. The result
    // is two characters long, and both count as steps of the script.
    return std::string{'\0', static_cast<char>(scan)};
}

TEST(GameLists, TheBrowserFollowsACommitMadeBetweenItsKeys) {
    struct Case {
        const char* name;
        std::string before;  // keys before the commit
        std::function<void()> commit;
        std::string after;     // keys after it
        // Chooses the check: when set, the viewer must be open and the two fields below are null;
        // when null, the list must show and they are compared.
        const char* row2;      // the viewer's first line, or null for the list
        const char* selected;  // the list's selected game, when the list shows
        const char* counter;
    };
    const Names g = {"GAME 0001", "GAME 0002", "GAME 0003"};
    const Names t = {"G\\G0001", "G\\G0002", "G\\G0003"};
    const Case cases[] = {
        {"the last game deleted, then End and Enter: the new last game, nothing opened", "",
         [&] {
             commit_lists({g[0], g[1]}, {t[0], t[1]}, "G/G0003", true);
         },
         ext(end) + "\r", nullptr, "GAME 0002", " 2/2 "},
        {"the last game deleted, End, Enter and Enter again: its tip", "",
         [&] {
             commit_lists({g[0], g[1]}, {t[0], t[1]}, "G/G0003", true);
         },
         ext(end) + "\r\r", "tip of game 2", nullptr, nullptr},
        {"a game added before the selected one: Enter opens the selected game's tip", ext(down),
         [&] {
             // GAME 0002 moves from index 1 to 2. A browser that kept the old index would open the
             // tip of game 1.
             commit_lists({"AAAA", g[0], g[1], g[2]}, {"A\\AAAA", t[0], t[1], t[2]}, "A/AAAA",
                          false);
         },
         "\r", "tip of game 2", nullptr, nullptr},
        {"a game added while its neighbour is viewed: back on the viewed game", ext(down) + "\r",
         [&] {
             commit_lists({"AAAA", g[0], g[1], g[2]}, {"A\\AAAA", t[0], t[1], t[2]}, "A/AAAA",
                          false);
         },
         "\r", nullptr, "GAME 0002", " 3/4 "},
        {"the viewed game deleted: back on the game in its place", ext(down) + "\r",
         [&] {
             commit_lists({g[0], g[2]}, {t[0], t[2]}, "G/G0002", true);
         },
         "\r", nullptr, "GAME 0003", " 2/2 "},
        {"a jump to a game added since", "",
         [&] {
             commit_lists({g[0], g[1], g[2], "KARATE"}, {t[0], t[1], t[2], "K\\KARATE"}, "K/KARATE",
                          false);
         },
         "k", nullptr, "KARATE", " 4/4 "},
        {"a jump that finds nothing after an addition: the new list on the same game", ext(down),
         [&] {
             // No name begins with x, so the selection stays on its game, yet the counter must
             // already show the place in the new list: 3 of 4 instead of 2 of 3.
             commit_lists({"AAAA", g[0], g[1], g[2]}, {"A\\AAAA", t[0], t[1], t[2]}, "A/AAAA",
                          false);
         },
         "x", nullptr, "GAME 0002", " 3/4 "},
        {"the search in every tip after an addition: each name with its own tip", "",
         [&] {
             // Index 2 is GAME 0002 in the new names but G0003 in the old tips, so names and tips
             // from different readings would show the tip of game 3.
             commit_lists({"AAAA", g[0], g[1], g[2]}, {"A\\AAAA", t[0], t[1], t[2]}, "A/AAAA",
                          false);
         },
         ext(f3) + "game 2\r\r", "tip of game 2", nullptr, nullptr},
        {"the tip list alone changed by hand: the new tip of the same game", "",
         [&] {
             // The names stay the same and the tips are reversed, so GAME 0001 now leads to G0003.
             // A comparison of the game list alone would miss this change.
             commit_lists(g, {t[2], t[1], t[0]}, "", false);
         },
         "\r", "tip of game 3", nullptr, nullptr},
        {"every game deleted: Enter opens nothing", "", [&] { commit_lists({}, {}, "", false); },
         "\r", nullptr, "", " 1/0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempCatalogue catalogue;
        catalogue.write_lists(g, t);
        for (int i = 1; i <= 3; ++i)
            catalogue.write("G/G000" + std::to_string(i),
                            "tip of game " + std::to_string(i) + "\r\n");
        catalogue.write("CFG", distinct_colour_cfg("+"));
        ChangingCatalogue backend;
        backend.keys(c.before).keys(c.after);
        // Counted in characters, as the script's steps are: End and Enter make 3, so the commit
        // falls at the first wait with 3 steps left. With no keys before it, that is the first
        // wait of the run.
        backend.keys_after = c.after.size();
        backend.change = c.commit;
        EXPECT_EQ(run_browser_in(catalogue.path, backend), script_ended_exit_code)
            << failure_report();
        // Without this check, a case in which no wait met the exact count would run on the old
        // catalogue and could still pass.
        EXPECT_TRUE(backend.change == nullptr) << "the commit was not made";
        const Screen& s = Console.screen;
        if (c.row2) {
            std::string row = screen_text(s, 1, 2, 20);
            // Code 255 is a blank in code page 437 and looks like a space, so it is compared as
            // one.
            for (char& ch : row)
                if (ch == '\xFF') ch = ' ';
            // Twenty columns: a leading blank, the text and its padding. The 13 characters of a
            // tip such as "tip of game 2" leave 6 blanks, and a text longer than 19 would make the
            // subtraction wrap.
            EXPECT_EQ(row, " " + std::string(c.row2) + std::string(19 - std::strlen(c.row2), ' '))
                << dump_screen(s);
            // The checks below read the fields that are null in a viewer case.
            continue;
        }
        EXPECT_NE(screen_text(s, 4, 1, 5), "=ALAS") << "the viewer is open";
        std::string name = screen_text(s, 16, 7, 53);
        for (char& ch : name)
            if (ch == '\xFF') ch = ' ';
        EXPECT_EQ(name, std::string(c.selected) + std::string(53 - std::strlen(c.selected), ' '))
            << dump_screen(s);
        EXPECT_EQ(screen_text(s, 57, 6, static_cast<int>(std::strlen(c.counter))), c.counter);
        // Every row below the selected game shows the games that follow it, and no more.
        const Names& now = List.names;
        // The selected game stands in row 7, so these are rows 8 to 21 of the list window.
        for (int k = 1; k < 15; ++k) {
            size_t index = static_cast<size_t>(List.selected_index + k);
            std::string row = screen_text(s, 16, 7 + k, 9);
            for (char& ch : row)
                if (ch == '\xFF') ch = ' ';
            std::string expected = index < now.size() ? now[index] : "";
            // Nine characters is the length of "GAME 0001". Past the end of the list the expected
            // row is all blanks, which catches names left over from the longer list.
            expected.resize(9, ' ');
            EXPECT_EQ(row, expected) << "row " << 7 + k << "\n" << dump_screen(s);
        }
    }
}

}  // namespace
