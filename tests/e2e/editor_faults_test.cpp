// konstiko under fault injection: the real binary in a pseudo-terminal, run through strace so
// that one system call of a kind fails (a full disk on a write, an I/O error on an fsync, a
// close, a rename, an unlink, a refused open, a refused look at a file or at its permissions,
// as the checks before the commit make them) or the program is killed as it makes that call,
// for the first, the second, ... call in turn until the run has no such call left. After each
// run, and again after konstiko has been started once more and left at its first question,
// the catalogue is byte for byte the old one or the new one: never a mix, never a leftover.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "editor/catalogue_update.h"
#include "support/browser_catalogue.h"

namespace {

namespace fs = std::filesystem;

// Every file under the catalogue, by its relative path, except the lock file, which stays.
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const std::string& root) {
    Snapshot s;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::string relative = fs::relative(e.path(), root).string();
        if (relative == lock_file_name) continue;
        s[relative] = read_bytes(e.path());
    }
    return s;
}

// The snapshot without the journal and the new files of an update under way.
Snapshot catalogue_proper(Snapshot s) {
    std::erase_if(s, [](const auto& entry) {
        return entry.first == journal_file_name || entry.first.ends_with(new_file_suffix);
    });
    return s;
}

size_t line_count(const std::string& text) {
    size_t n = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++n;
    return n;
}

void make_fixture(const TempCatalogue& c) {
    c.write_lists({"BALL", "KARATE", "SBALL"}, {"B\\BALL", "K\\KARATE", "S\\SBALL"});
    c.write("B/BALL", "pallo\r\n");
    c.write("K/KARATE", "potku\r\n");
    c.write("S/SBALL", "lisää palloa\r\n");
    c.write("CFG", "asetukset\r\n");
}

const char first_question[] = "HALUATKO P)OISTAA VAI L)IS\u00c4T\u00c4 VINKIN?";
// The refusals that a failed lookup of the typed subdirectory or tip file can bring: the
// program then asks again, which the scenario's keys do not answer.
const std::vector<std::string> refusals = {"ALIHAKEMISTOA EI L\u00d6YDY",
                                           "T\u00c4M\u00c4N NIMIST\u00c4 TIEDOSTOA EI VOI LUODA."};
// How long a run under strace may take to take the terminal, and to end after its keys.
constexpr int start_limit_ms = 10000;
constexpr int answer_limit_ms = 60000;

// Reads the program's output until it has ended or `ready` holds, on the clock; false when
// `timeout_ms` passed first.
template <class Ready>
bool wait_for_end_or(PtySession& pty, Ready ready, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (!pty.running() || ready()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        pty.pump(20);
    }
}

struct RunResult {
    int exit_code = -1;
    bool injected = false;
    std::string errors;           // what the program wrote to standard error
    bool said_unchanged = false;  // it ended saying that it changed nothing
};

// Runs konstiko in `dir`, behind `prefix` (strace and its options) when given, and types
// `keys` once it has taken the terminal (without a prefix: once it shows its first question).
RunResult run_konstiko(const std::string& dir, const std::string& keys,
                       const std::vector<std::string>& prefix, const std::string& trace) {
    PtySession pty;
    PtyOptions o = editor_options(dir);
    o.argv.insert(o.argv.begin(), prefix.begin(), prefix.end());
    // LeakSanitizer cannot work under ptrace; the sanitized build still checks everything else.
    o.env = {"ASAN_OPTIONS=detect_leaks=0"};
    RunResult r;
    if (!pty.start(o)) {
        ADD_FAILURE() << "konstiko did not start";
        return r;
    }
    if (!prefix.empty()) {
        // Keys typed before the program's raw mode would be cooked (Enter turned into a line
        // feed). The first question is no sign of it: a fault may end the program before it,
        // and a failed write to the terminal keeps it from being shown.
        EXPECT_TRUE(wait_for_end_or(
            pty, [&] { return pty.termios_snapshot() != pty.termios_at_start; }, start_limit_ms));
    } else {
        EXPECT_TRUE(pty.wait_for_text(first_question));
    }
    if (pty.running()) pty.send(keys);
    // A fault can make the program refuse an answer and ask again: it is then ended with
    // Ctrl-C, as a user would. The refusal is looked for in all the output as well as on the
    // screen: the next typed key clears it, which can happen within the same read.
    auto refused = [&] {
        for (const std::string& text : refusals)
            if (pty.screen_contains(text) || pty.all_output.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(wait_for_end_or(pty, refused, answer_limit_ms)) << pty.screen().dump();
    if (pty.running()) pty.send("\x03");
    r.exit_code = pty.wait_for_exit(30000);
    pty.pump(50);
    r.errors = pty.all_stderr;
    r.said_unchanged = pty.screen_contains("MIT\u00c4\u00c4N EI MUUTETTU.");
    if (!trace.empty()) {
        std::string text = read_bytes(trace);
        r.injected = text.find("(INJECTED)") != std::string::npos ||
                     text.find("killed by SIGKILL") != std::string::npos;
    }
    return r;
}

struct Scenario {
    const char* name;
    std::string keys;
};
struct Fault {
    const char* syscall;
    const char* action;  // strace's inject action
};

const Scenario scenarios[] = {
    {"addition", "Ldoom\rd\rdoom\rE"},
    {"deletion", "Pkarate\r"},
};
const Fault faults[] = {
    {"write", "error=ENOSPC"},      {"fsync", "error=EIO"},         {"close", "error=EIO"},
    {"renameat", "error=EIO"},      {"unlink", "error=EIO"},        {"unlinkat", "error=EIO"},
    {"openat", "error=EACCES"},     {"openat", "signal=SIGKILL"},   {"write", "signal=SIGKILL"},
    {"fsync", "signal=SIGKILL"},    {"close", "signal=SIGKILL"},    {"renameat", "signal=SIGKILL"},
    {"unlink", "signal=SIGKILL"},   {"unlinkat", "signal=SIGKILL"}, {"access", "error=EACCES"},
    {"faccessat2", "error=EACCES"}, {"newfstatat", "error=EACCES"},
};

class EditorFaults : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(EditorFaults, TheCatalogueIsOldOrNewAfterEveryFault) {
    const Scenario& scenario = scenarios[std::get<0>(GetParam())];
    const Fault& fault = faults[std::get<1>(GetParam())];
    const bool kills = std::string(fault.action).starts_with("signal");

    TempCatalogue reference;
    make_fixture(reference);
    const Snapshot old_state = snapshot(reference.path);
    RunResult clean = run_konstiko(reference.path, scenario.keys, {}, "");
    ASSERT_EQ(clean.exit_code, 0) << clean.errors;
    const Snapshot new_state = snapshot(reference.path);
    ASSERT_NE(new_state, old_state);

    TempCatalogue scratch;
    const std::string trace = scratch.path + "/trace";
    int n = 1;
    for (;; ++n) {
        SCOPED_TRACE(std::string(fault.syscall) + " " + fault.action + " at call " +
                     std::to_string(n));
        ASSERT_LT(n, 1000) << "the injection never ran out";
        TempCatalogue c;
        make_fixture(c);
        std::vector<std::string> strace = {"strace",
                                           "-f",
                                           "-qq",
                                           "-o",
                                           trace,
                                           "-e",
                                           std::string("trace=") + fault.syscall,
                                           "-e",
                                           std::string("inject=") + fault.syscall + ":" +
                                               fault.action + ":when=" + std::to_string(n)};
        RunResult r = run_konstiko(c.path, scenario.keys, strace, trace);
        if (!r.injected) {
            EXPECT_EQ(r.exit_code, 0) << r.errors;
            EXPECT_EQ(snapshot(c.path), new_state);
            break;
        }

        Snapshot after = snapshot(c.path);
        // A fault in the start of the process itself: the dynamic loader, or the sanitizers'
        // runtime in the sanitized build, gives up before the program runs.
        bool runtime_failed =
            r.errors.find("error while loading shared libraries") != std::string::npos ||
            (r.errors.find("Sanitizer") != std::string::npos &&
             r.errors.find("CHECK failed") != std::string::npos);
        if (runtime_failed) {
            EXPECT_EQ(after, old_state);
        } else if (kills) {
            EXPECT_EQ(r.exit_code, 128 + 9);
        } else if (r.exit_code == 0 && r.said_unchanged) {
            EXPECT_EQ(after, old_state) << "a refusal that changed something";
        } else if (r.exit_code == 0) {
            EXPECT_EQ(after, new_state) << "a failure that the program went past";
        } else if (r.exit_code == 255) {
            EXPECT_EQ(after, old_state) << "a refused answer, then Ctrl-C";
        } else {
            size_t report = r.errors.find("Runtime error " + std::to_string(r.exit_code) + " at ");
            EXPECT_NE(report, std::string::npos) << r.errors;
            // The report's second line says what failed.
            size_t second = r.errors.find('\n', report);
            EXPECT_TRUE(second != std::string::npos && second + 1 < r.errors.size() &&
                        r.errors[second + 1] != '\n')
                << r.errors;
        }
        if (!after.contains(journal_file_name)) {
            Snapshot proper = catalogue_proper(after);
            EXPECT_TRUE(proper == old_state || proper == new_state) << "a mix after the fault";
            if (!kills) {
                EXPECT_EQ(after, proper) << "a new file left behind";
            }
        }

        RunResult again = run_konstiko(c.path, "x", {}, "");
        EXPECT_EQ(again.exit_code, 0) << again.errors;
        Snapshot recovered = snapshot(c.path);
        EXPECT_TRUE(recovered == old_state || recovered == new_state)
            << "a mix or a leftover after the next start";
        EXPECT_EQ(line_count(recovered["A/AZLISTA"]), line_count(recovered["T/TIEDNIM"]));
        if (HasFailure()) break;
    }
    RecordProperty("calls", n - 1);
    EXPECT_GT(n, 1) << "no call was ever injected";
}

std::string fault_name(const testing::TestParamInfo<std::tuple<int, int>>& info) {
    const Fault& f = faults[std::get<1>(info.param)];
    std::string action = f.action;
    return std::string(scenarios[std::get<0>(info.param)].name) + "_" + f.syscall + "_" +
           action.substr(action.find('=') + 1);
}

INSTANTIATE_TEST_SUITE_P(EveryCall, EditorFaults,
                         testing::Combine(testing::Range(0, 2),
                                          testing::Range(0, static_cast<int>(std::size(faults)))),
                         fault_name);

}  // namespace
