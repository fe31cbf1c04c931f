// konstiko's commands under fault injection, as the interactive run is tested: the real binary
// run through strace so that one system call of a kind fails (a full disk on a write, an I/O
// error on an fsync, a close, a rename or an unlink, a refused open or look at a file) or the
// program is killed as it makes that call, for the first, the second, ... call in turn until the
// run has none left. After each run, and again after the next command has finished what it
// left, the catalogue is byte for byte the old one or the new one, and a removed game's tip is
// never lost: it is in the catalogue or in the Trash, nor is a file that another program keeps
// in the Trash.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "support/command_run.h"
#include "support/fault_injection.h"
#include "support/test_catalogue.h"

namespace {

namespace fs = std::filesystem;
using Files = CatalogueFiles;

struct Scenario {
    const char* name;
    bool makes_directories;  // the command may make the Trash's directories
    std::vector<std::string> args;
    std::string input;
    bool removed_first;  // the fixture has had KARATE removed, into its Trash
    bool others_file;    // the Trash holds files/KARATE, another program's, without its info
};
const Scenario scenarios[] = {
    {"add", false, {"add", "doom", "-"}, "ovi auki\n", false, false},
    {"remove", true, {"remove", "karate"}, "", false, false},
    {"remove_beside", true, {"remove", "karate"}, "", false, true},
    {"restore", false, {"restore", "karate"}, "", true, false},
    {"rename", false, {"rename", "ball", "zork"}, "", false, false},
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
        if (s.others_file) data.write("Trash/files/KARATE", others_content);
    }
    CommandRun run(std::vector<std::string> args, const std::vector<std::string>& prefix = {},
                   const std::string& input = {}) const {
        args.insert(args.begin(), PK_KONSTIKO_BIN);
        args.insert(args.begin(), prefix.begin(), prefix.end());
        return run_command(args, catalogue.path,
                           {"XDG_DATA_HOME=" + data.path, "ASAN_OPTIONS=detect_leaks=0"}, input,
                           60000);
    }
    // Whether KARATE's tip is kept in the Trash, under whichever name was free.
    bool tip_in_trash() const {
        std::error_code none;
        for (const auto& file : fs::directory_iterator(data.path + "/Trash/files", none)) {
            const std::string name = file.path().filename().string();
            if (data.read("Trash/files/" + name) == "potku\r\n" &&
                data.exists("Trash/info/" + name + ".trashinfo"))
                return true;
        }
        return false;
    }
    static constexpr const char* others_content = "toisen ohjelman\n";
};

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
    const bool kills = fault_kills(fault);

    Fixture reference(scenario);
    const Files old_state = reference.catalogue.files();
    CommandRun clean = reference.run(scenario.args, {}, scenario.input);
    ASSERT_EQ(clean.exit_code, 0) << clean.err;
    const Files new_state = reference.catalogue.files();
    ASSERT_NE(new_state, old_state);

    TempCatalogue scratch;
    const std::string trace = scratch.path + "/trace";
    sweep_calls(fault, [&](int n) {
        Fixture f(scenario);
        fs::remove(trace);
        CommandRun r = f.run(scenario.args, strace_prefix(fault, n, trace), scenario.input);
        Files after = f.catalogue.files();
        if (!trace_shows_injection(trace)) {
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(after, new_state);
            return false;
        }
        // A fault in the process's own machinery: the dynamic loader gives up before the
        // program runs; the sanitizers' runtime in the sanitized build may give up at any
        // point, and what it leaves is checked below as any other state.
        if (loader_failed(r.err)) {
            EXPECT_EQ(after, old_state);
        } else if (kills) {
            EXPECT_EQ(r.exit_code, 128 + 9);
        } else if (!sanitizer_failed(r.err)) {
            expect_told(r, scenario, after, old_state, new_state);
        }
        expect_old_or_new(after, old_state, new_state, kills);

        CommandRun next = f.run({"list"});
        EXPECT_EQ(next.exit_code, 0) << next.err;
        Files recovered = f.catalogue.files();
        EXPECT_TRUE(recovered == old_state || recovered == new_state)
            << "a mix or a leftover after the next command";
        // The tip of a removed game is never lost, nor is a game brought back left in the
        // Trash only in part.
        if (std::string(scenario.name).starts_with("remove") && recovered == new_state) {
            EXPECT_TRUE(f.tip_in_trash()) << "a removal that lost the tip";
        }
        if (std::string(scenario.name) == "restore" && recovered == old_state) {
            EXPECT_TRUE(f.tip_in_trash()) << "a failed restore that lost the Trash entry";
        }
        if (scenario.others_file) {
            EXPECT_EQ(f.data.read("Trash/files/KARATE"), Fixture::others_content)
                << "another program's file in the Trash removed or changed";
        }
        return true;
    });
}

std::string fault_name(const testing::TestParamInfo<std::tuple<int, int>>& info) {
    return fault_run_name(scenarios[std::get<0>(info.param)].name, faults[std::get<1>(info.param)]);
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
