// What the fault-injection sweeps of konstiko share: a fault that strace injects into one kind
// of system call, the strace command line that injects it at the n-th such call, how a run's
// trace and standard error tell what happened, and the check that a catalogue a fault left is
// the old one or the new one.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

struct Fault {
    const char* syscall;
    const char* action;  // strace's inject action
};

using CatalogueFiles = std::map<std::string, std::string>;

// Whether the fault kills the program rather than failing the call.
bool fault_kills(const Fault& fault);

// strace and its options: trace `fault`'s system call into the file `trace` and inject the
// fault at its `n`-th call, in every process of the run.
std::vector<std::string> strace_prefix(const Fault& fault, int n, const std::string& trace);

// Whether the trace written by a run shows the fault injected.
bool trace_shows_injection(const std::string& trace);

// Whether standard error shows the dynamic loader, or the sanitizers' runtime, giving up.
bool loader_failed(const std::string& errors);
bool sanitizer_failed(const std::string& errors);

// The files without the journal and the new files of an update under way.
CatalogueFiles catalogue_proper(CatalogueFiles files);

// Where a fault left no journal, the catalogue is `old_state` or `new_state`, with no new file
// left behind unless the program was killed.
void expect_old_or_new(const CatalogueFiles& after, const CatalogueFiles& old_state,
                       const CatalogueFiles& new_state, bool killed);

// Runs `attempt` with the fault injected at the first call, then the second, ... until it says
// that the run had no such call left (by returning false) or a check has failed; then records
// how many calls were swept and checks that at least one was.
void sweep_calls(const Fault& fault, const std::function<bool(int n)>& attempt);

// A test's name from its scenario's and the fault's: "remove_write_ENOSPC".
std::string fault_run_name(const char* scenario, const Fault& fault);
