// Both real programs in a pseudo-terminal against a catalogue that a user or an attacker has
// made awkward: files that cannot be written or removed, directories that take no new file, a
// journal that cannot be finished or is older than a hand repair, lists changed in another
// shell while the editor asks, FIFOs and devices in place of files, a planted lock, lists that
// could not be written back as they are, and the text editor's hand-over stopped half way.
// Each case checks the outcome, the catalogue byte for byte and the terminal given back. Cases
// that need permissions run as an unprivileged user, since root passes every check.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/journal.h"
#include "editor/catalogue_update.h"
#include "support/pty_session.h"
#include "support/test_catalogue.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

constexpr uid_t unprivileged_user = 65534;  // nobody
constexpr uid_t other_user = 65533;         // the owner of someone else's file

const char game_list[] = "BALL\r\nKARATE\r\nSPACE BALL\r\n";
const char tip_list[] = "B\\BALL\r\nK\\KARATE\r\nS\\SBALL\r\n";
const char runtime_error_text[] = "Runtime error ";

// A copy of a built program that any user may run: the build directory may lie in a private
// one. Made once per program for the whole test run.
const std::string& runnable_by_anyone(const std::string& built) {
    static std::map<std::string, std::string> copies;
    static TempCatalogue dir;
    auto it = copies.find(built);
    if (it != copies.end()) return it->second;
    fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    std::string copy = dir.path + "/" + fs::path(built).filename().string();
    fs::copy_file(built, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return copies[built] = copy;
}

// A catalogue of three games and the latest program run on it.
struct Scene {
    TempCatalogue catalogue;
    std::unique_ptr<PtySession> session;  // the latest run
    bool unprivileged = false;

    Scene() {
        catalogue.write_lists({"BALL", "KARATE", "SPACE BALL"},
                              {"B\\BALL", "K\\KARATE", "S\\SBALL"});
        catalogue.write("B/BALL", "pallo\r\n");
        catalogue.write("K/KARATE", "potku\r\n");
        catalogue.write("S/SBALL", "\r\n\r\n" + std::string(30, ' ') + "\xAE SPACE BALL \xAF\r\n");
        catalogue.write_default_cfg();
    }
    std::string at(const std::string& relative) const { return catalogue.path + "/" + relative; }
    PtySession& pty() { return *session; }
    // From now on the catalogue belongs to the unprivileged user, who runs the programs.
    void make_unprivileged() {
        unprivileged = true;
        if (geteuid() != 0) return;
        ASSERT_EQ(lchown(catalogue.path.c_str(), unprivileged_user, unprivileged_user), 0);
        for (const auto& e : fs::recursive_directory_iterator(catalogue.path))
            ASSERT_EQ(lchown(e.path().c_str(), unprivileged_user, unprivileged_user), 0);
    }
    testing::AssertionResult start(const std::string& program, std::vector<std::string> prefix = {},
                                   std::vector<std::string> env = {}) {
        PtyOptions o;
        if (unprivileged && geteuid() == 0) {
            o.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
            o.argv.push_back(runnable_by_anyone(program));
        } else {
            o.argv = prefix;
            o.argv.push_back(program);
        }
        o.cwd = catalogue.path;
        o.rows = program == PK_KONSTIKO_BIN ? 50 : 25;
        o.env = std::move(env);
        o.env.push_back("ASAN_OPTIONS=detect_leaks=0");  // LeakSanitizer cannot run under ptrace
        session = std::make_unique<PtySession>();
        return session->start(o);
    }
    testing::AssertionResult start_editor(std::vector<std::string> env = {}) {
        auto started = start(PK_KONSTIKO_BIN, {}, std::move(env));
        if (!started) return started;
        return pty().wait_for_text("HALUATKO P)OISTAA VAI L)ISÄTÄ VINKIN?");
    }
    testing::AssertionResult start_browser() {
        auto started = start(PK_PELIKONSTI_BIN);
        if (!started) return started;
        return pty().wait_for_text("PELIKONSTI V3.5");
    }
    testing::AssertionResult answer(const std::string& keys, const std::string& next) {
        pty().send(keys);
        return pty().wait_for_text(next);
    }
    // The program's end: its exit code, and the terminal as it was before it ran.
    int ended() {
        int code = pty().wait_for_exit();
        pty().pump(50);
        EXPECT_EQ(pty().termios_snapshot(), pty().termios_at_start);
        EXPECT_FALSE(pty().screen().on_alternate_screen());
        EXPECT_TRUE(pty().screen().cursor_visible());
        return code;
    }
    // The run ended with the run-time error `code` at `location`.
    void expect_runtime_error(int code, const std::string& location) {
        EXPECT_EQ(ended(), code);
        EXPECT_NE(pty().all_stderr.find(runtime_error_text + std::to_string(code) + " at " +
                                        location + "."),
                  std::string::npos)
            << pty().all_stderr;
    }
};

// An update that this user could not finish is refused before anything is written: the
// directory of a tip file to erase takes no change, a tip file to replace belongs to another
// user in a sticky directory, or a file is write-protected.
TEST(HostileFiles, AnUpdateThatCouldNotBeFinishedIsRefusedBeforeItsCommit) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> setup;
        const char* keys;
        const char* location;
    };
    const Case cases[] = {
        {"deletion, the tip file's directory write-protected",
         [](Scene& r) { fs::permissions(r.at("S"), fs::perms(0555)); }, "Pspace ball\r",
         "delete_game"},
        {"addition over another user's tip file in a sticky directory",
         [](Scene& r) {
             r.catalogue.write("S/ZORK", "jonkun muun\r\n");
             ASSERT_EQ(chown(r.at("S/ZORK").c_str(), other_user, other_user), 0);
             ASSERT_EQ(chown(r.at("S").c_str(), 0, 0), 0);
             fs::permissions(r.at("S"), fs::perms(01777));
         },
         "Lzork\rs\rZORK\r", "add_game"},
        {"addition over a write-protected tip file",
         [](Scene& r) {
             r.catalogue.write("S/ZORK", "suojattu\r\n");
             fs::permissions(r.at("S/ZORK"), fs::perms(0444));
         },
         "Lzork\rs\rZORK\r", "add_game"},
        {"deletion of a write-protected tip file",
         [](Scene& r) { fs::permissions(r.at("S/SBALL"), fs::perms(0444)); }, "Pspace ball\r",
         "delete_game"},
        {"addition to a write-protected game list",
         [](Scene& r) { fs::permissions(r.at("A/AZLISTA"), fs::perms(0444)); }, "Lzork\rs\rzork\r",
         "add_game"},
        {"deletion from a write-protected tip list",
         [](Scene& r) { fs::permissions(r.at("T/TIEDNIM"), fs::perms(0444)); }, "Pkarate\r",
         "delete_game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene r;
        r.make_unprivileged();
        c.setup(r);
        Files before = r.catalogue.files();
        ASSERT_TRUE(r.start_editor());
        r.pty().send(c.keys);
        r.expect_runtime_error(5, c.location);
        EXPECT_EQ(r.catalogue.files(), before);
    }
}

TEST(HostileFiles, AListDirectoryThatTakesNoNewFileIsSaidBeforeTheFirstQuestion) {
    for (const char* dir : {"A", "T"}) {
        for (const char* key : {"L", "P"}) {
            SCOPED_TRACE(std::string(dir) + " " + key);
            Scene r;
            r.make_unprivileged();
            fs::permissions(r.at(dir), fs::perms(0555));
            Files before = r.catalogue.files();
            ASSERT_TRUE(r.start_editor());
            r.pty().send(key);
            EXPECT_EQ(r.ended(), 0);
            EXPECT_EQ(
                r.pty().screen().row_text(1),
                "HAKEMISTOON " + std::string(dir) + " EI VOI LUODA TIEDOSTOJA: MITÄÄN EI MUUTETTU.")
                << r.pty().screen().dump();
            EXPECT_EQ(r.pty().all_output.find("ANNA"), std::string::npos);
            EXPECT_EQ(r.catalogue.files(), before);
        }
    }
}

// A journal of the deletion of SPACE BALL, committed and not finished.
std::string space_ball_deletion_journal() {
    return journal_text(
        {{UpdateStep::write_file, "A/AZLISTA", "BALL\r\nKARATE\r\n", content_checksum(game_list)},
         {UpdateStep::write_file, "T/TIEDNIM", "B\\BALL\r\nK\\KARATE\r\n",
          content_checksum(tip_list)},
         {UpdateStep::erase_file, "S/SBALL", "", ""}});
}

// A journal whose tip file cannot be erased by this user: the rest is finished, the failure is
// told once, and the next start goes on to its first question.
TEST(HostileFiles, AStuckUpdateIsFinishedAsFarAsItCanBeAndToldOnce) {
    Scene r;
    r.catalogue.write(journal_file_name, space_ball_deletion_journal());
    r.make_unprivileged();
    fs::permissions(r.at("S"), fs::perms(0555));
    Files expected = r.catalogue.files();
    expected.erase(journal_file_name);
    expected["A/AZLISTA"] = "BALL\r\nKARATE\r\n";
    expected["T/TIEDNIM"] = "B\\BALL\r\nK\\KARATE\r\n";

    ASSERT_TRUE(r.start(PK_KONSTIKO_BIN));
    r.expect_runtime_error(5, "recover_catalogue");
    EXPECT_EQ(r.catalogue.files(), expected);

    ASSERT_TRUE(r.start_editor());
    r.pty().send("x");
    EXPECT_EQ(r.ended(), 0);
    EXPECT_EQ(r.pty().all_stderr, "");
    EXPECT_EQ(r.catalogue.files(), expected);
}

// The lists repaired by hand after the journal was written: neither program replays it.
TEST(HostileFiles, AJournalOlderThanAHandRepairIsNotReplayed) {
    Scene r;
    r.catalogue.write(journal_file_name, space_ball_deletion_journal());
    r.catalogue.write("A/AZLISTA", std::string(game_list) + "ZZ HAND\r\n");
    r.catalogue.write("T/TIEDNIM", std::string(tip_list) + "Z\\HAND\r\n");
    Files repaired = r.catalogue.files();
    repaired.erase(journal_file_name);

    ASSERT_TRUE(r.start_browser());
    ASSERT_TRUE(r.pty().wait_for_settle());
    EXPECT_TRUE(r.pty().screen_contains("SPACE BALL")) << r.pty().screen().dump();
    EXPECT_TRUE(r.pty().screen_contains("ZZ HAND"));
    EXPECT_TRUE(r.pty().screen_contains(" 1/4 "));
    r.pty().signal(SIGTERM);
    EXPECT_EQ(r.ended(), 128 + SIGTERM);

    ASSERT_TRUE(r.start_editor());
    r.pty().send("x");
    EXPECT_EQ(r.ended(), 0);
    EXPECT_EQ(r.catalogue.files(), repaired);
}

// Killed at its first rename, konstiko leaves its addition of ZORK committed and not done: the
// browser lists ZORK and opens its tip file from the journal.
TEST(HostileFiles, TheBrowserOpensATipFileThatIsStillInTheJournal) {
    Scene r;
    ASSERT_TRUE(
        r.start(PK_KONSTIKO_BIN, {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=renameat",
                                  "-e", "inject=renameat:signal=SIGKILL:when=1"}));
    ASSERT_TRUE(r.pty().wait_for_text("HALUATKO P)OISTAA VAI L)ISÄTÄ VINKIN?"));
    r.pty().send("Lzork\rz\rzork\r");
    r.pty().wait_for_exit();
    ASSERT_TRUE(r.catalogue.exists(journal_file_name));
    ASSERT_FALSE(r.catalogue.exists("Z/zork"));

    ASSERT_TRUE(r.start_browser());
    EXPECT_TRUE(r.pty().wait_for_text(" 1/4 "));
    r.pty().send("z");
    ASSERT_TRUE(r.pty().wait_for_text(" 4/4 "));
    r.pty().send("\r");
    EXPECT_TRUE(r.pty().wait_for_text("« ZORK »"));
    r.pty().signal(SIGTERM);
    EXPECT_EQ(r.ended(), 128 + SIGTERM);
    EXPECT_EQ(r.pty().all_stderr.find(runtime_error_text), std::string::npos) << r.pty().all_stderr;
}

// A line added to a list in another shell while the questions wait is not written over: the
// lists are checked once the last answer is given, and the update is refused.
TEST(HostileFiles, AListChangedWhileTheQuestionsWaitIsNotWrittenOver) {
    struct Case {
        const char* name;
        const char* keys_before;
        const char* wait_for;  // the last question, which the keys before lead to
        const char* file;
        const char* keys_after;
    };
    const Case cases[] = {
        {"addition, the game list changed", "Lzork\rz\r", "(MAX. 8 MERKKIÄ):", "A/AZLISTA",
         "zork\r"},
        {"addition, the tip list changed", "Lzork\rz\r", "(MAX. 8 MERKKIÄ):", "T/TIEDNIM",
         "zork\r"},
        {"deletion, the tip list changed", "P", "ANNA POISTETTAVAN PELIN NIMI:", "T/TIEDNIM",
         "karate\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene r;
        ASSERT_TRUE(r.start_editor());
        ASSERT_TRUE(r.answer(c.keys_before, c.wait_for));
        r.catalogue.write(c.file, r.catalogue.read(c.file) + "HAND\r\n");
        Files changed = r.catalogue.files();
        r.pty().send(c.keys_after);
        EXPECT_EQ(r.ended(), 0);
        EXPECT_TRUE(r.pty().screen_contains(
            "LISTOJA ON MUUTETTU SILLÄ AIKAA TOISAALLA: MITÄÄN EI MUUTETTU. YRITÄ UUDELLEEN."))
            << r.pty().screen().dump();
        EXPECT_EQ(r.catalogue.files(), changed);
    }
}

// A stand-in text editor that appends a line to its file, says that it has, and waits for a
// line on the terminal.
void write_waiting_editor(const Scene& r) {
    r.catalogue.write(
        "edit.sh", "#!/bin/sh\nprintf '\\nuusi \\303\\244\\n' >> \"$1\"\ntouch edited\nread x\n");
    fs::permissions(r.at("edit.sh"), fs::perms::owner_all);
}

// Waits until the stand-in editor has written its line.
testing::AssertionResult wait_for_edit(Scene& r) {
    for (int waited = 0; waited < 10000; waited += 20) {
        if (r.catalogue.exists("edited")) return testing::AssertionSuccess();
        r.pty().pump(20);
    }
    return testing::AssertionFailure() << "the editor never wrote\n" << r.pty().screen().dump();
}

const char zork_tip[] = "\r\n\r\n                                   \xAE ZORK \xAF";

// konstiko stopped while the text editor runs never leaves the tip file in the editor's form:
// killed, the tip file is as it was and its working copy goes back at the next start; ended
// by SIGTERM, it passes the signal on, puts the edit back and ends with 128 + 15.
TEST(HostileFiles, TheEditorHandOverNeverLeavesTheTipInItsEditingForm) {
    for (int sig : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(sig);
        Scene r;
        write_waiting_editor(r);
        ASSERT_TRUE(r.start_editor({"VISUAL=" + r.at("edit.sh")}));
        ASSERT_TRUE(r.answer("Lzork\rz\rzork\r", "(K/E)"));
        r.pty().send("k");
        ASSERT_TRUE(wait_for_edit(r));
        r.pty().signal(sig);
        EXPECT_EQ(r.ended(), 128 + sig);
        const std::string edited = std::string(zork_tip) + "\r\nuusi \x84\r\n";
        if (sig == SIGKILL) {
            EXPECT_EQ(r.catalogue.read("Z/zork"), zork_tip);
            EXPECT_TRUE(r.catalogue.exists("Z/.zork.konstiko-edit"));
            ASSERT_TRUE(r.start_editor());
            r.pty().send("x");
            EXPECT_EQ(r.ended(), 0);
        }
        EXPECT_EQ(r.catalogue.read("Z/zork"), edited);
        EXPECT_FALSE(r.catalogue.exists("Z/.zork.konstiko-edit"));
    }
}

// A failure as the edit goes back into the tip file (the disk full, here its rename) leaves
// the tip file as it was and the edit in its working copy, put back at the next start.
TEST(HostileFiles, AFailureAsTheEditGoesBackLosesNothing) {
    Scene r;
    r.catalogue.write("edit.sh", "#!/bin/sh\nprintf '\\nuusi\\n' >> \"$1\"\n");
    fs::permissions(r.at("edit.sh"), fs::perms::owner_all);
    const std::string keys = "Lzork\rz\rzork\rk";
    // The renames of a whole run, the last of which puts the edit back.
    const std::string trace = r.at("trace");
    ASSERT_TRUE(r.start(PK_KONSTIKO_BIN,
                        {"strace", "-f", "-qq", "-o", trace, "-e", "trace=renameat"},
                        {"VISUAL=" + r.at("edit.sh")}));
    ASSERT_TRUE(r.pty().wait_for_text("HALUATKO P)OISTAA VAI L)ISÄTÄ VINKIN?"));
    r.pty().send(keys);
    ASSERT_EQ(r.pty().wait_for_exit(), 0);
    std::ifstream in(trace);
    int renames = 0;
    for (std::string line; std::getline(in, line);)
        renames += line.find("renameat(") != std::string::npos;
    ASSERT_GT(renames, 0);

    Scene f;
    f.catalogue.write("edit.sh", r.catalogue.read("edit.sh"));
    fs::permissions(f.at("edit.sh"), fs::perms::owner_all);
    ASSERT_TRUE(f.start(PK_KONSTIKO_BIN,
                        {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=renameat", "-e",
                         "inject=renameat:error=ENOSPC:when=" + std::to_string(renames)},
                        {"VISUAL=" + f.at("edit.sh")}));
    ASSERT_TRUE(f.pty().wait_for_text("HALUATKO P)OISTAA VAI L)ISÄTÄ VINKIN?"));
    f.pty().send(keys);
    f.expect_runtime_error(101, "run_text_editor");
    EXPECT_EQ(f.catalogue.read("Z/zork"), zork_tip);
    EXPECT_EQ(f.catalogue.read("Z/.zork.konstiko-edit"),
              "\n\n                                   « ZORK »\nuusi\n");
    ASSERT_TRUE(f.start_editor());
    f.pty().send("x");
    EXPECT_EQ(f.ended(), 0);
    EXPECT_EQ(f.catalogue.read("Z/zork"), std::string(zork_tip) + "\r\nuusi\r\n");
    EXPECT_FALSE(f.catalogue.exists("Z/.zork.konstiko-edit"));
}

// What stands in place of a catalogue file.
enum class Stand { fifo, link_to_dev_zero, directory };

void put_in_place(const Scene& r, const std::string& file, Stand what) {
    fs::remove(r.at(file));
    switch (what) {
        case Stand::fifo:
            ASSERT_EQ(mkfifo(r.at(file).c_str(), 0644), 0);
            break;
        case Stand::link_to_dev_zero:
            fs::create_symlink("/dev/zero", r.at(file));
            break;
        case Stand::directory:
            fs::create_directory(r.at(file));
            break;
    }
}

// A FIFO, a device or a directory in place of a catalogue file is a file that cannot be opened
// (access denied), at once, with the terminal given back; nothing waits on it or reads it for
// ever. At start the browser checks no file operation: it closes the file that it could not
// open and ends with 103.
TEST(HostileFiles, OnlyRegularFilesAreOpened) {
    struct Case {
        const char* program;
        const char* file;
        const char* keys;  // what leads to the file being opened
        int error;
    };
    const Case cases[] = {
        {PK_PELIKONSTI_BIN, "A/AZLISTA", "", 103},   {PK_PELIKONSTI_BIN, "CFG", "", 103},
        {PK_PELIKONSTI_BIN, "T/TIEDNIM", "\r", 103}, {PK_PELIKONSTI_BIN, "B/BALL", "\r", 5},
        {PK_KONSTIKO_BIN, "A/AZLISTA", "L", 5},      {PK_KONSTIKO_BIN, "T/TIEDNIM", "P", 5},
    };
    for (const Case& c : cases) {
        for (Stand what : {Stand::fifo, Stand::link_to_dev_zero, Stand::directory}) {
            SCOPED_TRACE(std::string(c.program) + " " + c.file + " " +
                         std::to_string(static_cast<int>(what)));
            Scene r;
            put_in_place(r, c.file, what);
            Files before = r.catalogue.files();
            ASSERT_TRUE(r.start(c.program));
            // The keys go in once the program waits for them.
            if (*c.keys != '\0') {
                EXPECT_TRUE(r.pty().wait_for_settle());
                r.pty().send(c.keys);
            }
            EXPECT_EQ(r.ended(), c.error) << r.pty().screen().dump();
            EXPECT_NE(
                r.pty().all_stderr.find(runtime_error_text + std::to_string(c.error) + " at "),
                std::string::npos)
                << r.pty().all_stderr;
            EXPECT_EQ(r.catalogue.files(), before);
        }
    }
}

// The lock file is never followed where a link leads (which would create its target), and
// anything but a regular file there is refused.
TEST(HostileFiles, ALockFileThatIsNoPlainFileIsRefused) {
    for (Stand what : {Stand::fifo, Stand::link_to_dev_zero, Stand::directory}) {
        SCOPED_TRACE(static_cast<int>(what));
        Scene r;
        put_in_place(r, lock_file_name, what);
        ASSERT_TRUE(r.start(PK_KONSTIKO_BIN));
        r.expect_runtime_error(5, "lock_catalogue");
    }
    Scene r;
    const std::string target = r.at("planted");
    fs::create_symlink(target, r.at(lock_file_name));
    ASSERT_TRUE(r.start(PK_KONSTIKO_BIN));
    r.expect_runtime_error(5, "lock_catalogue");
    EXPECT_FALSE(fs::exists(target));
}

// Nor is the journal written through a link planted in its place while the questions wait,
// which would empty the file it leads to: the update is refused before its commit.
TEST(HostileFiles, AJournalLinkPlantedMeanwhileIsNotFollowed) {
    Scene r;
    r.catalogue.write("victim", "tallessa\n");
    Files before = r.catalogue.files();
    ASSERT_TRUE(r.start_editor());
    ASSERT_TRUE(r.answer("P", "ANNA POISTETTAVAN PELIN NIMI:"));
    fs::create_symlink(r.at("victim"), r.at(journal_file_name));
    r.pty().send("karate\r");
    r.expect_runtime_error(3, "delete_game");
    EXPECT_EQ(r.catalogue.read("victim"), "tallessa\n");
    fs::remove(r.at(journal_file_name));
    EXPECT_EQ(r.catalogue.files(), before);
}

// A list that the editor could not write back as it is: text after a Ctrl-Z, which no reader
// sees and a rewrite would drop, or line ends without their CR, which read as one line. It is
// refused with a message and nothing changes; a Ctrl-Z at the very end is the file's end mark.
TEST(HostileFiles, ListsThatCouldNotBeWrittenBackAreRefused) {
    struct Case {
        const char* name;
        const char* file;
        std::string content;
        const char* keys;
        std::string message;  // empty: the addition goes through
    };
    const Case cases[] = {
        {"a Ctrl-Z in the game list", "A/AZLISTA", "BALL\r\n\x1AKARATE\r\nSPACE BALL\r\n", "L",
         "PELILISTASSA ON CTRL-Z (26) ENNEN TIEDOSTON LOPPUA: MITÄÄN EI MUUTETTU."},
        {"a Ctrl-Z in the tip list", "T/TIEDNIM", "B\\BALL\r\nK\\KARATE\x1A\r\nS\\SBALL\r\n", "P",
         "VINKKILISTASSA ON CTRL-Z (26) ENNEN TIEDOSTON LOPPUA: MITÄÄN EI MUUTETTU."},
        {"LF line ends in the game list", "A/AZLISTA", "BALL\nKARATE\nSPACE BALL\n", "P",
         "PELILISTASSA ON RIVINVAIHTOJA ILMAN CR-MERKKIÄ: MITÄÄN EI MUUTETTU."},
        {"one LF line end in the tip list", "T/TIEDNIM", "B\\BALL\r\nK\\KARATE\nS\\SBALL\r\n", "L",
         "VINKKILISTASSA ON RIVINVAIHTOJA ILMAN CR-MERKKIÄ: MITÄÄN EI MUUTETTU."},
        {"Ctrl-Z as the end mark", "A/AZLISTA", "BALL\r\nKARATE\r\nSPACE BALL\r\n\x1A\x1A",
         "Lzork\rz\rzork\rE", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene r;
        r.catalogue.write(c.file, c.content);
        Files before = r.catalogue.files();
        ASSERT_TRUE(r.start_editor());
        r.pty().send(c.keys);
        EXPECT_EQ(r.ended(), 0);
        if (c.message.empty()) {
            EXPECT_EQ(r.catalogue.read("A/AZLISTA"), std::string(game_list) + "ZORK\r\n");
        } else {
            EXPECT_EQ(r.pty().screen().row_text(1), c.message) << r.pty().screen().dump();
            EXPECT_EQ(r.catalogue.files(), before);
        }
    }
}

// A tip path with ä names a file whose name is UTF-8, which the instructions name as it is and
// the browser opens.
TEST(HostileFiles, TipFileNamesOnDiskAreUtf8) {
    Scene r;
    ASSERT_TRUE(r.start_editor());
    r.pty().send("Lp\xC3\xA4\xC3\xA4kallo\rp\rp\xC3\xA4\xC3\xA4k\rE");
    EXPECT_EQ(r.ended(), 0);
    EXPECT_EQ(r.pty().screen().row_text(3), "   cd " + r.catalogue.path + "/P");
    EXPECT_TRUE(r.pty().screen().row_text(4).ends_with(" pääk")) << r.pty().screen().dump();
    EXPECT_EQ(r.catalogue.read("T/TIEDNIM"),
              "B\\BALL\r\nK\\KARATE\r\np\\p\x84\x84k\r\nS\\SBALL\r\n");
    EXPECT_EQ(r.catalogue.read("P/p\xC3\xA4\xC3\xA4k"),
              "\r\n\r\n" + std::string(33, ' ') + "\xAE P\x8E\x8EKALLO \xAF");

    ASSERT_TRUE(r.start_browser());
    r.pty().send("p");
    ASSERT_TRUE(r.pty().wait_for_text(" 3/4 "));
    r.pty().send("\r");
    EXPECT_TRUE(r.pty().wait_for_text("« PÄÄKALLO »"));
    r.pty().signal(SIGTERM);
    EXPECT_EQ(r.ended(), 128 + SIGTERM);
}

// A refused answer's message stays until the next answer begins, and is gone then even where
// a long answer runs onto its row; a name of blanks only is refused as an empty one.
TEST(HostileFiles, ARefusalIsClearedWhenTheNextAnswerBegins) {
    struct Case {
        const char* name;
        std::string first;  // the refused answer
        std::string typed;  // the start of the next one
        std::string row_8;  // what the band's last row then shows
    };
    const Case cases[] = {
        {"empty, then a short answer", "\r", "x", ""},
        {"blanks only, then a short answer", "   \r", "x", ""},
        {"empty, then an answer onto the next row", "\r", std::string(60, 'x'), "xxxx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene r;
        ASSERT_TRUE(r.start_editor());
        ASSERT_TRUE(r.answer("L", "ANNA UUDEN PELIN NIMI:"));
        ASSERT_TRUE(r.answer(c.first, "NIMI EI VOI OLLA TYHJÄ."));
        EXPECT_EQ(r.pty().screen().row_text(8), " NIMI EI VOI OLLA TYHJÄ.");
        r.pty().send(c.typed);
        EXPECT_TRUE(r.pty().wait_for_settle());
        EXPECT_EQ(r.pty().screen().row_text(8), c.row_8);
        r.pty().send("\x03");
        EXPECT_EQ(r.ended(), 255);
        EXPECT_EQ(r.catalogue.read("A/AZLISTA"), game_list);
    }
}

}  // namespace

// What a user or an attacker plants: a link CAT/LNK to a directory outside the catalogue, files
// there and in the catalogue, and what stands in the journal's place.
struct Planted {
    const char* what;
    std::function<void(Scene&, const TempCatalogue& outside)> plant;
    int error;          // konstiko's first start: its run-time error, or 0 for its first question
    const char* named;  // what the report names
};

// The catalogue byte for byte, with the journal and what was set aside in its place left out
// (a planted one may be 100 GB).
Files catalogue_but_journal(const Scene& r) {
    Files all;
    for (auto it = fs::recursive_directory_iterator(r.catalogue.path);
         it != fs::recursive_directory_iterator(); ++it) {
        std::string relative = fs::relative(it->path(), r.catalogue.path).string();
        if (relative.starts_with(journal_file_name)) {
            it.disable_recursion_pending();
        } else if (it->is_regular_file() && relative != lock_file_name) {
            all[relative] = r.catalogue.read(relative);
        }
    }
    return all;
}

// A journal of valid checksum that no update wrote, with these steps.
void plant_journal(Scene& r, const std::vector<UpdateStep>& steps) {
    r.catalogue.write(journal_file_name, journal_text(steps));
}

// Nothing that recovery or the sweep of leftovers writes, renames or erases lies outside the
// catalogue, whatever is planted, and nothing planted makes a start end for good: konstiko says
// it once, and its next start comes to the first question. The browser shows the lists as they
// are, never a journal that no update wrote. The outside directory is byte for byte as it was.
TEST(HostileFiles, NothingPlantedLeadsOutsideTheCatalogueOrBlocksItForGood) {
    const std::string victim2 = "toinen\n";
    const Planted cases[] = {
        {"a journal's steps through the link",
         [&](Scene& r, const TempCatalogue&) {
             plant_journal(
                 r,
                 {{UpdateStep::erase_file, "LNK/victim", "", ""},
                  {UpdateStep::write_file, "LNK/newfile", "uusi\r\n", no_file_checksum},
                  {UpdateStep::write_file, "LNK/victim2", "yli\r\n", content_checksum(victim2)}});
         },
         3, "LNK/victim"},
        {"a working copy beside a file outside that the tip list names",
         [](Scene& r, const TempCatalogue& outside) {
             outside.write(".victim.konstiko-edit", "korvattu\n");
             r.catalogue.write("A/AZLISTA", std::string(game_list) + "VICTIM\r\n");
             r.catalogue.write("T/TIEDNIM", std::string(tip_list) + "LNK\\victim\r\n");
         },
         0, nullptr},
        {"a new file left outside",
         [](Scene&, const TempCatalogue& outside) {
             outside.write(".other.konstiko-new", "muu\n");
         },
         0, nullptr},
        {"a working copy of the game list",
         [](Scene& r, const TempCatalogue&) {
             r.catalogue.write("A/.AZLISTA.konstiko-edit", "HAKKEROITU\n");
         },
         0, nullptr},
        {"the journal a link to a journal outside",
         [](Scene& r, const TempCatalogue& outside) {
             outside.write("journal", space_ball_deletion_journal());
             fs::create_symlink(outside.path + "/journal", r.at(journal_file_name));
         },
         5, journal_file_name},
        {"a FIFO in the journal's place",
         [](Scene& r, const TempCatalogue&) {
             ASSERT_EQ(mkfifo(r.at(journal_file_name).c_str(), 0644), 0);
         },
         5, journal_file_name},
        {"a directory in the journal's place",
         [](Scene& r, const TempCatalogue&) {
             fs::create_directory(r.at(journal_file_name));
             r.catalogue.write(std::string(journal_file_name) + "/inside", "sis\n");
         },
         5, journal_file_name},
        {"a 100 GB journal",
         [](Scene& r, const TempCatalogue&) {
             r.catalogue.write(journal_file_name, "");
             fs::resize_file(r.at(journal_file_name), 100ull << 30);
         },
         5, journal_file_name},
        {"a step whose file is a directory",
         [](Scene& r, const TempCatalogue&) {
             fs::create_directory(r.at("S/HAKEMISTO"));
             plant_journal(r,
                           {{UpdateStep::write_file, "S/HAKEMISTO", "x\r\n", content_checksum("")},
                            {UpdateStep::write_file, "K/KARATE", "uusi potku\r\n",
                             content_checksum("potku\r\n")}});
         },
         5, "S/HAKEMISTO"},
        {"a step whose file is a FIFO",
         [](Scene& r, const TempCatalogue&) {
             ASSERT_EQ(mkfifo(r.at("S/PUTKI").c_str(), 0644), 0);
             plant_journal(r, {{UpdateStep::write_file, "S/PUTKI", "x\r\n", content_checksum("")}});
         },
         5, "S/PUTKI"},
    };
    for (const Planted& c : cases) {
        SCOPED_TRACE(c.what);
        Scene r;
        TempCatalogue outside;
        outside.write("victim", "uhri\n");
        outside.write("victim2", victim2);
        fs::create_directory_symlink(outside.path, r.at("LNK"));
        c.plant(r, outside);
        const Files outside_before = outside.files();
        // The journal goes (or is set aside); what else changes is the step that could be done.
        Files expected = catalogue_but_journal(r);
        const std::string& games = expected["A/AZLISTA"];
        const auto count = std::count(games.begin(), games.end(), '\n');
        if (std::string(c.what) == "a step whose file is a directory")
            expected["K/KARATE"] = "uusi potku\r\n";

        ASSERT_TRUE(r.start_browser());
        EXPECT_TRUE(r.pty().wait_for_text(" 1/" + std::to_string(count) + " "))
            << r.pty().screen().dump();
        EXPECT_TRUE(r.pty().screen_contains("SPACE BALL"));
        r.pty().signal(SIGTERM);
        EXPECT_EQ(r.ended(), 128 + SIGTERM);
        EXPECT_EQ(r.pty().all_stderr, "");

        if (c.error != 0) {
            ASSERT_TRUE(r.start(PK_KONSTIKO_BIN));
            r.expect_runtime_error(c.error, "recover_catalogue");
            EXPECT_NE(r.pty().all_stderr.find(c.named), std::string::npos) << r.pty().all_stderr;
        }
        ASSERT_TRUE(r.start_editor());
        r.pty().send("x");
        EXPECT_EQ(r.ended(), 0);
        EXPECT_EQ(r.pty().all_stderr, "");

        EXPECT_EQ(catalogue_but_journal(r), expected);
        struct stat st;
        EXPECT_NE(lstat(r.at(journal_file_name).c_str(), &st), 0) << "the journal is still there";
        EXPECT_EQ(outside.files(), outside_before);
        EXPECT_FALSE(outside.exists("newfile"));
    }
}
