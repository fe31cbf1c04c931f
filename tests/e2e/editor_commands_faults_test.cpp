// konstiko's commands under fault injection, as the interactive run is tested: the real binary
// run through strace so that one system call of a kind fails (a full disk on a write, an I/O
// error on an fsync, a close, a rename or an unlink, a refused open or look at a file) or the
// program is killed as it makes that call, for the first, the second, ... call in turn until the
// run has none left. After each run, and again after the next command has finished what it
// left, the catalogue is byte for byte the old one or the new one, and a removed game's tip is
// never lost: it is in the catalogue or in the Trash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "editor/catalogue_update.h"
#include "support/command_run.h"
#include "support/test_catalogue.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

struct Scenario {
    const char* name;
    bool makes_directories;  // the command may make the Trash's directories
    std::vector<std::string> args;
    std::string input;
    bool removed_first;  // the fixture has had KARATE removed, into its Trash
};
const Scenario scenarios[] = {
    {"add", false, {"add", "doom", "-"}, "ovi auki\n", false},
    {"remove", true, {"remove", "karate"}, "", false},
    {"restore", false, {"restore", "karate"}, "", true},
    {"rename", false, {"rename", "ball", "zork"}, "", false},
};
struct Fault {
    const char* syscall;
    const char* action;  // strace's inject action
};
const Fault faults[] = {
    {"write", "error=ENOSPC"},      {"fsync", "error=EIO"},         {"close", "error=EIO"},
    {"renameat", "error=EIO"},      {"unlink", "error=EIO"},        {"unlinkat", "error=EIO"},
    {"openat", "error=EACCES"},     {"openat", "signal=SIGKILL"},   {"write", "signal=SIGKILL"},
    {"fsync", "signal=SIGKILL"},    {"renameat", "signal=SIGKILL"}, {"unlink", "signal=SIGKILL"},
    {"unlinkat", "signal=SIGKILL"}, {"mkdir", "error=ENOSPC"},
};

// A catalogue and the data directory of its Trash.
struct Fixture {
    TempCatalogue catalogue;
    TempCatalogue data;

    explicit Fixture(const Scenario& s) {
        catalogue.write_lists({"BALL", "KARATE", "SBALL"}, {"B\\BALL", "K\\KARATE", "S\\SBALL"});
        catalogue.write("B/BALL", "pallo\r\n");
        catalogue.write("K/KARATE", "potku\r\n");
        catalogue.write("S/SBALL", "lis\x84\x84 palloa\r\n");
        if (s.removed_first) {
            EXPECT_EQ(run({"remove", "karate"}).exit_code, 0);
        }
    }
    CommandRun run(std::vector<std::string> args, const std::vector<std::string>& prefix = {},
                   const std::string& input = {}) const {
        args.insert(args.begin(), PK_KONSTIKO_BIN);
        args.insert(args.begin(), prefix.begin(), prefix.end());
        return run_command(args, catalogue.path,
                           {"XDG_DATA_HOME=" + data.path, "ASAN_OPTIONS=detect_leaks=0"}, input,
                           60000);
    }
    // Whether KARATE's tip is kept in the Trash.
    bool tip_in_trash() const {
        return data.exists("Trash/files/KARATE") &&
               data.read("Trash/files/KARATE") == "potku\r\n" &&
               data.exists("Trash/info/KARATE.trashinfo");
    }
};

// The catalogue without the journal and the new files of an update under way.
Files catalogue_proper(Files f) {
    std::erase_if(f, [](const auto& entry) {
        return entry.first == journal_file_name || entry.first.ends_with(new_file_suffix);
    });
    return f;
}

// What a run that a fault did not kill said and left: a refusal changed nothing, a success
// made the change, and a failure was reported with what failed.
void expect_told(const CommandRun& r, const Scenario& scenario, const Files& after,
                 const Files& old_state, const Files& new_state) {
    if (r.exit_code == 1) {
        EXPECT_NE(r.err.find("mitään ei muutettu"), std::string::npos) << r.err;
        EXPECT_EQ(after, old_state) << "a refusal that changed something";
    } else if (r.exit_code == 0) {
        EXPECT_EQ(after, new_state) << "a failure that the command went past";
    } else {
        EXPECT_NE(r.err.find("Runtime error " + std::to_string(r.exit_code) + " at "),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(r.err.starts_with("konstiko " + scenario.args[0] + ": ")) << r.err;
    }
}

class EditorCommandFaults : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(EditorCommandFaults, TheCatalogueIsOldOrNewAfterEveryFault) {
    const Scenario& scenario = scenarios[std::get<0>(GetParam())];
    const Fault& fault = faults[std::get<1>(GetParam())];
    const bool kills = std::string(fault.action).starts_with("signal");

    Fixture reference(scenario);
    const Files old_state = reference.catalogue.files();
    CommandRun clean = reference.run(scenario.args, {}, scenario.input);
    ASSERT_EQ(clean.exit_code, 0) << clean.err;
    const Files new_state = reference.catalogue.files();
    ASSERT_NE(new_state, old_state);

    TempCatalogue scratch;
    const std::string trace = scratch.path + "/trace";
    int n = 1;
    for (;; ++n) {
        SCOPED_TRACE(std::string(fault.syscall) + " " + fault.action + " at call " +
                     std::to_string(n));
        ASSERT_LT(n, 1000) << "the injection never ran out";
        Fixture f(scenario);
        fs::remove(trace);
        CommandRun r = f.run(scenario.args,
                             {"/usr/bin/strace", "-f", "-qq", "-o", trace, "-e",
                              std::string("trace=") + fault.syscall, "-e",
                              std::string("inject=") + fault.syscall + ":" + fault.action +
                                  ":when=" + std::to_string(n)},
                             scenario.input);
        std::ifstream in(trace);
        std::string traced(std::istreambuf_iterator<char>(in), {});
        bool injected = traced.find("(INJECTED)") != std::string::npos ||
                        traced.find("killed by SIGKILL") != std::string::npos;
        Files after = f.catalogue.files();
        if (!injected) {
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(after, new_state);
            break;
        }
        // A fault in the process's own machinery: the dynamic loader gives up before the
        // program runs; the sanitizers' runtime in the sanitized build may give up at any
        // point, and what it leaves is checked below as any other state.
        bool loader_failed =
            r.err.find("error while loading shared libraries") != std::string::npos;
        bool sanitizer_failed = r.err.find("Sanitizer") != std::string::npos &&
                                r.err.find("CHECK failed") != std::string::npos;
        if (loader_failed) {
            EXPECT_EQ(after, old_state);
        } else if (kills) {
            EXPECT_EQ(r.exit_code, 128 + 9);
        } else if (!sanitizer_failed) {
            expect_told(r, scenario, after, old_state, new_state);
        }
        if (!after.contains(journal_file_name)) {
            Files proper = catalogue_proper(after);
            EXPECT_TRUE(proper == old_state || proper == new_state) << "a mix after the fault";
            if (!kills) {
                EXPECT_EQ(after, proper) << "a new file left behind";
            }
        }

        CommandRun next = f.run({"list"});
        EXPECT_EQ(next.exit_code, 0) << next.err;
        Files recovered = f.catalogue.files();
        EXPECT_TRUE(recovered == old_state || recovered == new_state)
            << "a mix or a leftover after the next command";
        // The tip of a removed game is never lost, nor is a game brought back left in the
        // Trash only in part.
        if (std::string(scenario.name) == "remove" && recovered == new_state) {
            EXPECT_TRUE(f.tip_in_trash()) << "a removal that lost the tip";
        }
        if (std::string(scenario.name) == "restore" && recovered == old_state) {
            EXPECT_TRUE(f.tip_in_trash()) << "a failed restore that lost the Trash entry";
        }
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

// Every scenario with every fault, but a failed mkdir only for a command that makes directories.
std::vector<std::tuple<int, int>> runs() {
    std::vector<std::tuple<int, int>> all;
    for (int s = 0; s < static_cast<int>(std::size(scenarios)); ++s)
        for (int f = 0; f < static_cast<int>(std::size(faults)); ++f)
            if (scenarios[s].makes_directories || std::string(faults[f].syscall) != "mkdir")
                all.emplace_back(s, f);
    return all;
}

INSTANTIATE_TEST_SUITE_P(EveryCall, EditorCommandFaults, testing::ValuesIn(runs()), fault_name);

}  // namespace
