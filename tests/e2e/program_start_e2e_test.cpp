// How the real programs start: their command line (--help, --version, anything else a usage
// error), which needs no terminal, and a catalogue named by PELIKONSTI_DIR that is missing or
// empty, reported in two lines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/pty_session.h"
#include "support/test_catalogue.h"

namespace {

struct Program {
    std::string name;
    std::string binary;
    const char* location;  // where a catalogue that cannot be found is reported
};

// The programs this build makes.
std::vector<Program> programs() {
    std::vector<Program> list{{"pelikonsti", PK_PELIKONSTI_BIN, "start_dir"}};
    if (std::string(PK_KONSTIKO_BIN) != "")
        list.push_back({"konstiko", PK_KONSTIKO_BIN, "konstiko"});
    return list;
}

struct CommandResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs `binary` with `argument` and no terminal, its output in files of `dir`.
CommandResult run_without_terminal(const std::string& binary, const std::string& argument,
                                   const TempCatalogue& dir) {
    std::string command = "'" + binary + "' '" + argument + "' </dev/null >'" + dir.path +
                          "/out' 2>'" + dir.path + "/err'";
    int status = std::system(command.c_str());
    CommandResult r;
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    r.out = dir.read("out");
    r.err = dir.read("err");
    return r;
}

TEST(CommandLine, HelpVersionAndAnythingElse) {
    for (const Program& p : programs()) {
        SCOPED_TRACE(p.name);
        TempCatalogue dir;
        const std::string usage = "Käyttö: " + p.name + " [--help | --version]\n";

        CommandResult help = run_without_terminal(p.binary, "--help", dir);
        EXPECT_EQ(help.exit_code, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind(usage, 0), 0u) << help.out;
        for (const char* named : {"PELIKONSTI_DIR", "XDG_DATA_HOME", "~/.local/share/pelikonsti",
                                  "nykyinen hakemisto", "ESCDELAY"})
            EXPECT_NE(help.out.find(named), std::string::npos) << named << "\n" << help.out;
        EXPECT_NE(help.out.find("man " + p.name), std::string::npos) << help.out;

        CommandResult version = run_without_terminal(p.binary, "--version", dir);
        EXPECT_EQ(version.exit_code, 0);
        EXPECT_EQ(version.out, p.name + " (PELIKONSTI) 3.5\n");
        EXPECT_EQ(version.err, "");

        for (const char* wrong : {"--hepl", "-h", "CFG", ""}) {
            SCOPED_TRACE(wrong);
            CommandResult bad = run_without_terminal(p.binary, wrong, dir);
            EXPECT_EQ(bad.exit_code, 2);
            EXPECT_EQ(bad.out, "");
            EXPECT_EQ(bad.err, p.name + ": tuntematon argumentti: " + wrong + "\n" + usage);
        }
    }
}

// The catalogue that PELIKONSTI_DIR names is used as it is: a missing one is an error and is not
// made, an empty one is a catalogue without its files.
TEST(ProgramStart, PelikonstiDirThatIsMissingOrEmpty) {
    for (const Program& p : programs()) {
        SCOPED_TRACE(p.name);
        TempCatalogue dir;
        std::string missing = dir.path + "/missing";
        PtySession pty;
        ASSERT_TRUE(pty.start(
            PtyOptions{.argv = {p.binary}, .cwd = dir.path, .env = {"PELIKONSTI_DIR=" + missing}}));
        EXPECT_EQ(pty.wait_for_exit(), 3);
        EXPECT_EQ(pty.all_stderr, "Runtime error 3 at " + std::string(p.location) +
                                      ".\nPELIKONSTI_DIR=" + missing + ": " +
                                      std::strerror(ENOENT) + "\n");
        struct stat st;
        EXPECT_NE(stat(missing.c_str(), &st), 0) << "made";
        EXPECT_EQ(pty.termios_snapshot(), pty.termios_at_start);
    }
    TempCatalogue empty;
    TempCatalogue elsewhere;
    PtySession pty;
    ASSERT_TRUE(pty.start(PtyOptions{.argv = {PK_PELIKONSTI_BIN},
                                     .cwd = elsewhere.path,
                                     .env = {"PELIKONSTI_DIR=" + empty.path}}));
    EXPECT_EQ(pty.wait_for_exit(), 103);
    std::string report = pty.all_stderr;
    ASSERT_NE(report.find('\n'), std::string::npos) << report;
    EXPECT_EQ(report.rfind("Runtime error 103 at ", 0), 0u) << report;
    EXPECT_EQ(
        report.substr(report.find('\n') + 1),
        "a/azlista: " + std::string(std::strerror(ENOENT)) + " (luettelo " + empty.path + ")\n");
}

// With too few descriptors left (ulimit -n 5), both programs report too many open files (4)
// and the system's reason, whether the file or a directory on the way to it is the one that
// cannot be opened: never a file not found, never a file not open.
TEST(ProgramStart, TooFewDescriptorsIsTooManyOpenFiles) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers' runtime opens a pipe to check each virtual call, which five descriptors
    // leave no room for; the unit tests check the same reports in-process.
    GTEST_SKIP() << "the sanitizers' runtime needs more than five descriptors";
#endif
    for (const Program& p : programs()) {
        SCOPED_TRACE(p.name);
        TempCatalogue catalogue;
        catalogue.write_lists({"BALL"}, {"B\\BALL"});
        catalogue.write_default_cfg();
        PtySession pty;
        // Descriptors that the test's own runner left open are closed first.
        const std::string script =
            "for fd in /proc/$$/fd/*; do n=${fd##*/}; [ \"$n\" -gt 2 ] && eval \"exec $n>&-\"; "
            "done; ulimit -n 5 && exec \"$0\"";
        ASSERT_TRUE(pty.start(PtyOptions{
            .argv = {"/bin/bash", "-c", script, p.binary}, .cwd = catalogue.path, .rows = 50}));
        EXPECT_EQ(pty.wait_for_exit(), 4) << pty.all_stderr;
        EXPECT_EQ(pty.all_stderr.rfind("Runtime error 4 at ", 0), 0u) << pty.all_stderr;
        EXPECT_NE(pty.all_stderr.find(std::strerror(EMFILE)), std::string::npos) << pty.all_stderr;
        EXPECT_EQ(pty.termios_snapshot(), pty.termios_at_start);
    }
}

}  // namespace
