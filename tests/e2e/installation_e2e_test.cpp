// This build installed with `cmake --install` into a fresh prefix, as a user installs it: the
// programs, their manual pages and the sample catalogue where they belong, the installed browser
// started in a copy of the installed sample, and a first start in an empty home directory that
// makes the user's own catalogue from the sample. Then `make install` itself, from the source
// tree into a fresh prefix: optimised, stripped programs that start in an empty home, and
// `make uninstall`, which leaves none of the installed files behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/pty_session.h"
#include "support/test_catalogue.h"

namespace {

namespace fs = std::filesystem;

const fs::path source_root = fs::path(PK_SAMPLE_DIR).parent_path();

// Starts the browser as `o` says, waits for the sample's list and quits with Escape and Enter.
void quit_the_sample(PtySession& pty, const PtyOptions& o) {
    ASSERT_TRUE(pty.start(o));
    ASSERT_TRUE(pty.wait_for_text("0 A.D."));
    ASSERT_TRUE(pty.wait_for_text(" 1/25 "));
    pty.send("\x1b");
    ASSERT_TRUE(pty.wait_for_text("KYLLÄ"));
    pty.send("\r");
    EXPECT_EQ(pty.wait_for_exit(), 0);
}

// Runs `command` in the shell with its output in `log`; returns its exit code, or -1.
int run(const std::string& command, const fs::path& log) {
    int status = std::system(("{ " + command + "; } >'" + log.string() + "' 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The programs this build makes, so the ones the installation must hold.
std::vector<std::string> built_programs() {
    return {"pelikonsti", "konstiko"};
}

// The relative paths of everything under `dir`, git's placeholders left out.
std::set<fs::path> tree(const fs::path& dir) {
    std::set<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.path().filename() != ".keep") found.insert(fs::relative(entry.path(), dir));
    return found;
}

// A fresh directory with this build installed under prefix/, removed with all it holds.
class Installation : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "pk-install-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        prefix = root / "prefix";
        std::string command = std::string("'") + PK_CMAKE_COMMAND + "' --install '" + PK_BUILD_DIR +
                              "' --prefix '" + prefix.string() + "'";
        ASSERT_EQ(run(command, root / "install.log"), 0) << read_bytes(root / "install.log");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path root;
    fs::path prefix;
};

TEST_F(Installation, ProgramsAndManualPagesGoWhereUsersLookForThem) {
    for (const std::string& program : built_programs()) {
        SCOPED_TRACE(program);
        fs::path binary = prefix / "bin" / program;
        EXPECT_EQ(access(binary.c_str(), X_OK), 0) << binary;
        const std::pair<fs::path, fs::path> pages[] = {
            {source_root / "man" / (program + ".1"),
             prefix / "share/man/man1" / (program + ".1.gz")},
            {source_root / "man/fi" / (program + ".1"),
             prefix / "share/man/fi/man1" / (program + ".1.gz")},
        };
        for (const auto& [source, installed] : pages) {
            SCOPED_TRACE(installed.string());
            fs::path unpacked = root / "page";
            ASSERT_EQ(run("gzip -dc '" + installed.string() + "' >'" + unpacked.string() + "'",
                          root / "gzip.log"),
                      0)
                << read_bytes(root / "gzip.log");
            EXPECT_TRUE(read_bytes(unpacked) == read_bytes(source)) << "differs from " << source;
        }
    }
}

TEST_F(Installation, SampleCatalogueIsInstalledWholeWithoutPlaceholders) {
    fs::path installed = prefix / "share/pelikonsti/sample";
    ASSERT_TRUE(fs::is_directory(installed));
    std::set<fs::path> expected;
    for (const auto& entry : fs::recursive_directory_iterator(PK_SAMPLE_DIR)) {
        fs::path relative = fs::relative(entry.path(), PK_SAMPLE_DIR);
        if (relative.filename() == ".keep") continue;
        expected.insert(relative);
        SCOPED_TRACE(relative.string());
        if (entry.is_directory()) {
            EXPECT_TRUE(fs::is_directory(installed / relative));
        } else {
            EXPECT_TRUE(read_bytes(installed / relative) == read_bytes(entry.path()));
        }
    }
    std::set<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(installed))
        found.insert(fs::relative(entry.path(), installed));
    EXPECT_EQ(found, expected);
}

TEST_F(Installation, InstalledBrowserRunsInACopyOfTheInstalledSample) {
    fs::path mine = root / "pelikonsti";
    std::string copy =
        "cp -r '" + (prefix / "share/pelikonsti/sample").string() + "' '" + mine.string() + "'";
    ASSERT_EQ(run(copy, root / "cp.log"), 0) << read_bytes(root / "cp.log");
    PtySession pty;
    ASSERT_NO_FATAL_FAILURE(
        quit_the_sample(pty, {.argv = {(prefix / "bin/pelikonsti").string()}, .cwd = mine}));
    EXPECT_EQ(pty.all_stderr, "");
    EXPECT_EQ(read_bytes(mine / "CFG"), read_bytes(fs::path(PK_SAMPLE_DIR) / "CFG"));
}

// A user's first start of the installed programs in an empty directory: the user's own
// catalogue is made from the installed sample (in ~/.local/share/pelikonsti/luettelo, or under
// XDG_DATA_HOME), the browser says where and shows the list; a second start finds it and says
// nothing, and konstiko, started in the same empty directory, works on the same catalogue.
TEST_F(Installation, FirstStartInAnEmptyDirectoryMakesTheUsersOwnCatalogue) {
    struct Case {
        const char* what;
        bool xdg;
    };
    for (const Case& c : {Case{"HOME", false}, Case{"XDG_DATA_HOME", true}}) {
        SCOPED_TRACE(c.what);
        fs::path home = root / (std::string("home-") + c.what);
        fs::path empty = root / (std::string("empty-") + c.what);
        fs::create_directories(home);
        fs::create_directories(empty);
        fs::path made =
            c.xdg ? root / "data/pelikonsti/luettelo" : home / ".local/share/pelikonsti/luettelo";
        PtyOptions o{.argv = {(prefix / "bin/pelikonsti").string()},
                     .cwd = empty,
                     .env = {"HOME=" + home.string()}};
        if (c.xdg) o.env.push_back("XDG_DATA_HOME=" + (root / "data").string());
        fs::path sample = prefix / "share/pelikonsti/sample";

        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            PtySession pty;
            ASSERT_NO_FATAL_FAILURE(quit_the_sample(pty, o));
            EXPECT_EQ(pty.all_stderr, start == 1
                                          ? "pelikonsti: oma luettelosi tehtiin hakemistoon " +
                                                made.string() + " (kopio mallista " +
                                                sample.string() + ").\n"
                                          : "");
            EXPECT_EQ(tree(made), tree(PK_SAMPLE_DIR));
            EXPECT_TRUE(read_bytes(made / "CFG") == read_bytes(sample / "CFG"));
            EXPECT_TRUE(fs::is_empty(empty));
        }
        if (built_programs().size() < 2) continue;
        PtySession editor;
        o.argv = {(prefix / "bin/konstiko").string()};
        o.rows = 50;
        ASSERT_TRUE(editor.start(o));
        ASSERT_TRUE(editor.wait_for_text("L)IS"));
        editor.send("P");
        editor.send("2048\r");
        ASSERT_TRUE(editor.wait_for_text("2048 POISTETTU."));
        EXPECT_EQ(editor.wait_for_exit(), 0);
        EXPECT_EQ(editor.all_stderr, "");
        EXPECT_EQ(read_bytes(made / "A/AZLISTA").find("2048"), std::string::npos);
        EXPECT_FALSE(fs::exists(made / "2/2048"));
        EXPECT_TRUE(fs::is_empty(empty));
    }
}

// `make install PREFIX=...` from the source tree, with a Release build of its own: stripped
// programs of a fraction of the debugging build's size, which start in an empty home directory;
// `make uninstall` then removes every file that it installed.
TEST(MakeInstall, InstallsStrippedProgramsThatStartAndUninstallRemovesThem) {
    std::string pattern = (fs::temp_directory_path() / "pk-make-install-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    fs::path root = pattern;
    fs::path prefix = root / "prefix";
    std::string make = "make -C '" + source_root.string() + "' RELEASE_BUILD='" +
                       (root / "build").string() + "' JOBS=4 ";
    ASSERT_EQ(run(make + "install PREFIX='" + prefix.string() + "'", root / "install.log"), 0)
        << read_bytes(root / "install.log");

    for (const std::string& program : built_programs()) {
        SCOPED_TRACE(program);
        fs::path binary = prefix / "bin" / program;
        ASSERT_EQ(
            run("file -b '" + binary.string() + "' | grep -q ', stripped'", root / "file.log"), 0)
            << read_bytes(root / "file.log");
        EXPECT_LT(fs::file_size(binary), 600u * 1024);
    }

    fs::path home = root / "home";
    fs::path empty = root / "empty";
    fs::create_directories(home);
    fs::create_directories(empty);
    {
        PtySession pty;
        ASSERT_NO_FATAL_FAILURE(
            quit_the_sample(pty, {.argv = {(prefix / "bin/pelikonsti").string()},
                                  .cwd = empty,
                                  .env = {"HOME=" + home.string()}}));
        EXPECT_NE(pty.all_stderr.find(home.string() + "/.local/share/pelikonsti"),
                  std::string::npos)
            << pty.all_stderr;
    }

    std::set<fs::path> installed = tree(prefix);
    ASSERT_EQ(run(make + "uninstall", root / "uninstall.log"), 0)
        << read_bytes(root / "uninstall.log");
    for (const fs::path& left : tree(prefix)) {
        SCOPED_TRACE(left.string());
        EXPECT_TRUE(fs::is_directory(prefix / left)) << "a file is left";
        EXPECT_TRUE(installed.count(left) == 1);
        EXPECT_EQ(left.string().find("pelikonsti"), std::string::npos) << "left behind";
    }
    EXPECT_TRUE(fs::exists(home / ".local/share/pelikonsti/luettelo/CFG"))
        << "the user's own catalogue";
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

}  // namespace
