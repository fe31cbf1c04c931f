// The three ways the README installs the programs, each followed end to end from an empty home
// directory as a newcomer follows it: `make install PREFIX=$HOME/.local` with ~/.local/bin on
// PATH and the programs started in the home directory itself; `make install` for the default
// prefix /usr/local, staged under DESTDIR so that nothing of the host changes; and the Debian
// package of this build, extracted into a scratch root (dpkg -i is its own test's). In each the
// user's own catalogue is made from the installed sample in a directory apart from it, the
// list shows, konstiko works on the same catalogue, and `make uninstall` removes what was
// installed and leaves the user's catalogue byte for byte.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "support/pty_session.h"
#include "support/test_catalogue.h"

namespace {

namespace fs = std::filesystem;

const fs::path source_root = fs::path(PK_SAMPLE_DIR).parent_path();

// Runs `command` in the shell with its output in `log`; returns its exit code, or -1.
int run(const std::string& command, const fs::path& log) {
    int status = std::system(("{ " + command + "; } >'" + log.string() + "' 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every regular file under `dir` by its path relative to it, with its content.
std::map<std::string, std::string> files_under(const fs::path& dir) {
    std::map<std::string, std::string> found;
    if (!fs::exists(dir)) return found;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) found[fs::relative(e.path(), dir).string()] = read_bytes(e.path());
    return found;
}

enum class Form { home_local, usr_local, debian_package };

struct InstallForm {
    const char* what;
    Form form;
    const char* bin;     // where the programs are, below the scratch root
    const char* sample;  // and the installed sample
};

const InstallForm forms[] = {
    {"make install PREFIX=$HOME/.local", Form::home_local, "home/.local/bin",
     "home/.local/share/pelikonsti/sample"},
    {"make install (PREFIX=/usr/local), staged under DESTDIR", Form::usr_local,
     "stage/usr/local/bin", "stage/usr/local/share/pelikonsti/sample"},
    {"the Debian package, extracted", Form::debian_package, "stage/usr/bin",
     "stage/usr/share/pelikonsti/sample"},
};

// The browser started by its name in the home directory: the list of the sample's 25 games,
// or `games` of them, shown; then it is ended by Esc and Enter.
void browse(const PtyOptions& o, int games, const std::string& expected_note) {
    PtySession pty;
    PtyOptions b = o;
    b.argv = {"pelikonsti"};
    ASSERT_TRUE(pty.start(b));
    ASSERT_TRUE(pty.wait_for_text(" 1/" + std::to_string(games) + " "));
    EXPECT_TRUE(pty.screen_contains("0 A.D."));
    pty.send("\x1b");
    ASSERT_TRUE(pty.wait_for_text("KYLLÄ"));
    pty.send("\r");
    EXPECT_EQ(pty.wait_for_exit(), 0);
    EXPECT_EQ(pty.all_stderr, expected_note);
}

class InstallForms : public testing::TestWithParam<int> {};

TEST_P(InstallForms, FirstStartInAnEmptyHomeAndUninstall) {
    const InstallForm& f = forms[GetParam()];
    SCOPED_TRACE(f.what);
    std::string pattern = (fs::temp_directory_path() / "pk-install-form-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const fs::path home = root / "home";
    fs::create_directories(home);
    const std::string make = "make -C '" + source_root.string() + "' RELEASE_BUILD='" +
                             (root / "build").string() + "' JOBS=4 ";
    switch (f.form) {
        case Form::home_local:
            ASSERT_EQ(run(make + "install PREFIX='" + home.string() + "/.local'", root / "log"), 0)
                << read_bytes(root / "log");
            break;
        case Form::usr_local:
            ASSERT_EQ(
                run(make + "install DESTDIR='" + (root / "stage").string() + "'", root / "log"), 0)
                << read_bytes(root / "log");
            break;
        case Form::debian_package:
            ASSERT_EQ(run("cpack -G DEB --config '" + std::string(PK_BUILD_DIR) +
                              "/CPackConfig.cmake' -B '" + (root / "package").string() +
                              "' && dpkg-deb -x \"$(ls '" + (root / "package").string() +
                              "'/pelikonsti_*.deb)\" '" + (root / "stage").string() + "'",
                          root / "log"),
                      0)
                << read_bytes(root / "log");
            break;
    }
    // Everything the installation put in place, before the user's own files join it.
    const fs::path installed_root = f.form == Form::home_local ? home / ".local" : root / "stage";
    const std::map<std::string, std::string> installed = files_under(installed_root);
    const fs::path sample = root / f.sample;
    ASSERT_TRUE(fs::is_directory(sample)) << sample;
    const std::map<std::string, std::string> installed_sample = files_under(sample);
    const fs::path mine = home / ".local/share/pelikonsti/luettelo";

    PtyOptions o;
    o.cwd = home.string();
    o.env = {"HOME=" + home.string(), "PATH=" + (root / f.bin).string() + ":/usr/bin:/bin"};
    browse(o, 25,
           "pelikonsti: oma luettelosi tehtiin hakemistoon " + mine.string() + " (kopio mallista " +
               fs::canonical(sample).string() + ").\n");
    EXPECT_EQ(files_under(mine), installed_sample);

    PtySession editor;
    PtyOptions e = o;
    e.argv = {"konstiko"};
    e.rows = 50;
    ASSERT_TRUE(editor.start(e));
    ASSERT_TRUE(editor.wait_for_text("L)IS"));
    editor.send("P");
    editor.send("2048\r");
    ASSERT_TRUE(editor.wait_for_text("2048 POISTETTU."));
    EXPECT_EQ(editor.wait_for_exit(), 0);
    EXPECT_EQ(editor.all_stderr, "");
    EXPECT_EQ(read_bytes(mine / "A/AZLISTA").find("2048"), std::string::npos);
    EXPECT_EQ(files_under(sample), installed_sample) << "the installed sample changed";
    browse(o, 24, "");

    const std::map<std::string, std::string> catalogue = files_under(mine);
    if (f.form != Form::debian_package) {
        const std::string staged =
            f.form == Form::usr_local ? " DESTDIR='" + (root / "stage").string() + "'" : "";
        ASSERT_EQ(run(make + "uninstall" + staged, root / "log"), 0) << read_bytes(root / "log");
        for (const auto& [file, content] : installed) {
            SCOPED_TRACE(file);
            EXPECT_FALSE(fs::exists(installed_root / file)) << "left installed";
        }
        EXPECT_FALSE(fs::exists(sample));
        EXPECT_EQ(files_under(mine), catalogue);
        EXPECT_TRUE(fs::is_directory(mine / "Z")) << "an empty letter directory of the catalogue";
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

// A first start leaves nothing of a start that was killed as it made the user's catalogue (its
// copy, NAME.tmp-PID, of a process that has ended), and leaves that of a start that still runs.
// One that cannot make the catalogue says why with the error of its reason: a data directory
// that the user may not write is 5, access denied.
TEST(FirstStart, LeftoversOfKilledStartsGoAndFailuresSayTheirReason) {
    std::string pattern = (fs::temp_directory_path() / "pk-first-start-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    fs::permissions(root, fs::perms(0755));
    const fs::path prefix = root / "prefix";
    ASSERT_EQ(run(std::string("'") + PK_CMAKE_COMMAND + "' --install '" + PK_BUILD_DIR +
                      "' --prefix '" + prefix.string() + "'",
                  root / "log"),
              0)
        << read_bytes(root / "log");
    const fs::path empty = root / "empty";
    fs::create_directories(empty);
    pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    const fs::path data = root / "data/pelikonsti";
    const fs::path killed = data / ("luettelo.tmp-" + std::to_string(ended));
    const fs::path running = data / ("luettelo.tmp-" + std::to_string(getpid()));
    fs::create_directories(killed / "A");
    std::ofstream(killed / "A/AZLISTA") << "PUOLIKAS\r\n";
    fs::create_directories(running);

    PtyOptions o;
    o.argv = {(prefix / "bin/pelikonsti").string()};
    o.cwd = empty.string();
    o.env = {"HOME=" + (root / "home").string(), "XDG_DATA_HOME=" + (root / "data").string()};
    {
        PtySession pty;
        ASSERT_TRUE(pty.start(o));
        ASSERT_TRUE(pty.wait_for_text(" 1/25 "));
        pty.send("\x1b");
        ASSERT_TRUE(pty.wait_for_text("KYLLÄ"));
        pty.send("\r");
        EXPECT_EQ(pty.wait_for_exit(), 0);
    }
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::is_directory(running));
    EXPECT_TRUE(fs::is_regular_file(data / "luettelo/A/AZLISTA"));

    const fs::path closed = root / "closed";
    fs::create_directories(closed);
    fs::permissions(closed, fs::perms(0555));
    o.env = {"HOME=" + (root / "home").string(), "XDG_DATA_HOME=" + closed.string()};
    // Root may write anywhere: the start runs as a user who may not.
    if (geteuid() == 0)
        o.argv.insert(o.argv.begin(),
                      {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    PtySession pty;
    ASSERT_TRUE(pty.start(o));
    EXPECT_EQ(pty.wait_for_exit(), 5) << pty.all_stderr;
    EXPECT_EQ(pty.all_stderr.rfind("Runtime error 5 at start_dir.\n", 0), 0u) << pty.all_stderr;
    EXPECT_NE(pty.all_stderr.find(std::strerror(EACCES)), std::string::npos) << pty.all_stderr;
    EXPECT_TRUE(fs::is_empty(closed));
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

// The test's name for each form.
std::string form_name(const testing::TestParamInfo<int>& param) {
    const char* names[] = {"HomeLocal", "UsrLocalUnderDestdir", "DebianPackage"};
    return names[param.param];
}

INSTANTIATE_TEST_SUITE_P(EachForm, InstallForms, testing::Range(0, 3), form_name);

}  // namespace
