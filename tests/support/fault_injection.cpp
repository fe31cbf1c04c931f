// The strace command line, the readings of a run's trace and errors, and the old-or-new check
// that the fault-injection sweeps share.
#include "support/fault_injection.h"

#include <gtest/gtest.h>

#include "editor/catalogue_update.h"
#include "support/test_catalogue.h"

bool fault_kills(const Fault& fault) {
    // "signal=KILL" counts as killing, "error=ENOSPC" does not.
    return std::string(fault.action).starts_with("signal");
}

std::vector<std::string> strace_prefix(const Fault& fault, int n, const std::string& trace) {
    // For write, "error=ENOSPC" and n = 3 the last option reads
    // "inject=write:error=ENOSPC:when=3". With -o the trace stays out of the program's standard
    // error, which is searched separately.
    return {
        "/usr/bin/strace",
        "-f",
        "-qq",
        "-o",
        trace,
        "-e",
        std::string("trace=") + fault.syscall,
        "-e",
        std::string("inject=") + fault.syscall + ":" + fault.action + ":when=" + std::to_string(n)};
}

bool trace_shows_injection(const std::string& trace) {
    std::string text = read_bytes(trace);
    return text.find("(INJECTED)") != std::string::npos ||
           text.find("killed by SIGKILL") != std::string::npos;
}

bool loader_failed(const std::string& errors) {
    return errors.find("error while loading shared libraries") != std::string::npos;
}

bool sanitizer_failed(const std::string& errors) {
    // Both words are needed: a sanitizer's ordinary report of a bug in the program lacks "CHECK
    // failed" and must not be taken for the runtime giving up.
    return errors.find("Sanitizer") != std::string::npos &&
           errors.find("CHECK failed") != std::string::npos;
}

CatalogueFiles catalogue_proper(CatalogueFiles files) {
    std::erase_if(files, [](const auto& entry) {
        return entry.first == journal_file_name || entry.first.ends_with(new_file_suffix);
    });
    return files;
}

void expect_old_or_new(const CatalogueFiles& after, const CatalogueFiles& old_state,
                       const CatalogueFiles& new_state, bool killed) {
    // While a journal remains the update is unfinished and the files may be a mix, so nothing is
    // compared.
    if (after.contains(journal_file_name)) return;
    CatalogueFiles proper = catalogue_proper(after);
    // The maps compare names and contents, so a missing or an extra file fails as well as a
    // changed one.
    EXPECT_TRUE(proper == old_state || proper == new_state) << "a mix after the fault";
    if (!killed) {
        // The journal is ruled out above, so only files with the new-file suffix can make these
        // two differ.
        EXPECT_EQ(after, proper) << "a new file left behind";
    }
}

void sweep_calls(const Fault& fault, const std::function<bool(int n)>& attempt) {
    int n = 1;
    for (;; ++n) {
        SCOPED_TRACE(std::string(fault.syscall) + " " + fault.action + " at call " +
                     std::to_string(n));
        if (n >= 1000) {
            ADD_FAILURE() << "the injection never ran out";
            return;
        }
        // `n` is not advanced on leaving, so it names the first call that was not injected or
        // whose check failed: true, true, false ends with n = 3, and 2 calls are recorded.
        if (!attempt(n) || testing::Test::HasFailure()) break;
    }
    testing::Test::RecordProperty("calls", n - 1);
    // A first attempt that returns false leaves n at 1, so a sweep that injected nothing fails
    // instead of passing unnoticed.
    EXPECT_GT(n, 1) << "no call was ever injected";
}

std::string fault_run_name(const char* scenario, const Fault& fault) {
    std::string action = fault.action;
    // Without a "=" find gives npos, and npos + 1 wraps to 0, so the whole action is kept.
    return std::string(scenario) + "_" + fault.syscall + "_" + action.substr(action.find('=') + 1);
}
