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

}  // namespace
