// This build installed with `cmake --install` into a fresh prefix, as a user installs it: the
// programs, their manual pages and the sample catalogue where they belong, and the installed
// browser started in a copy of the installed sample, the way the README starts a catalogue.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/pty_session.h"

namespace {

namespace fs = std::filesystem;

const fs::path source_root = fs::path(PK_SAMPLE_DIR).parent_path();

// The whole file, or nothing when it cannot be read.
std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
    PtyOptions o;
    o.argv = {(prefix / "bin/pelikonsti").string()};
    o.cwd = mine.string();
    ASSERT_TRUE(pty.start(o));
    ASSERT_TRUE(pty.wait_for_text("0 A.D."));
    ASSERT_TRUE(pty.wait_for_text(" 1/25 "));
    pty.send("\x1b");
    ASSERT_TRUE(pty.wait_for_text("KYLLÄ"));
    pty.send("\r");
    EXPECT_EQ(pty.wait_for_exit(), 0);
    EXPECT_EQ(pty.all_stderr, "");
    EXPECT_EQ(read_bytes(mine / "CFG"), read_bytes(fs::path(PK_SAMPLE_DIR) / "CFG"));
}

}  // namespace
