// The terminal benchmark: pelikonsti and less run side by side on the same data, each in its own
// 80x25 pseudo-terminal read through libvterm, and the costs that a user feels are measured for
// both in the same run: the time until the first full screen shows, the bytes on the wire and the
// key-to-frame latency of the moves and of a search, the CPU time spent while the list waits for a
// key (and how closely its clock keeps to the seconds), and the peak resident memory. The game list
// (786 games) is compared with `less A/AZLISTA`, the tip viewer (a tip of 32 767 lines of 78
// characters) with `less` on that tip file, its search with less's `/`. The first opening of a tip
// in a fresh browser, for tips of 1 000, 8 000 and 32 767 lines, is timed from Enter to the last
// byte of its first page, against less's first frame from its start and against physical_limit,
// the least that showing a file's first page and its line count takes after a key. It prints
// medians and the ratio pelikonsti/less, and the goals met or missed: bytes a key, first frames,
// idle CPU, the clock, peak memory. A key's latency and CPU are reported beside less's, not held
// to a goal: on a shared machine they move from run to run by more than any change felt. Where a
// byte goal is missed it prints the bytes of one such frame, sequence by sequence.
//
// A key's latency runs from the moment it is written to the terminal until the last byte of the
// frame it brought; the frame is complete once the screen shows what the key leads to and no
// more output has come for a while. The list's clock redraws itself each second, so a key is sent
// only soon after a tick, and a sample in which the clock changed is taken again.
//
// The two programs take turns, a key of one and then the same key of the other, so that both
// meet the machine in the same state; where the machine has two CPUs or more, both programs run
// on one CPU and the benchmark on another, so that neither is moved between cores or shares its
// core with the terminal reading its output.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/pty_session.h"
#include "support/test_catalogue.h"

namespace {

using Clock = std::chrono::steady_clock;
using Predicate = std::function<bool(const VtScreen&)>;

constexpr int terminal_rows = 25;
constexpr int terminal_columns = 80;
constexpr int game_count = 786;
constexpr int tip_line_count = 32767;
constexpr int tip_line_width = 78;
// How long no output must come after a frame before it counts as complete.
constexpr int frame_quiet_ms = 40;
constexpr int frame_timeout_ms = 15000;
// A key goes out only this soon after the list's clock has ticked, so that the next tick cannot
// fall into its frame.
constexpr int after_tick_window_ms = 500;
constexpr size_t list_down_byte_goal = 210;
constexpr size_t viewer_down_byte_goal = 120;
// The list's peak memory may exceed less's by a quarter; the viewer's by the lines it holds, 79
// bytes each (a length and 78 characters).
constexpr double list_rss_goal_ratio = 1.25;
constexpr double tip_lines_held_kib = tip_line_count * (tip_line_width + 1) / 1024.0;
// The tips opened in a fresh browser, by their line counts, and the games that they belong to:
// game k (from 0) has the tip G\G000(k + 1).
constexpr int opening_sizes[] = {1000, 8000, tip_line_count};
constexpr int opening_games[] = {2, 1, 0};
// The first page may take this many times the physical limit.
constexpr double physical_limit_goal_ratio = 1.5;
constexpr double idle_cpu_goal_percent = 0.1;
constexpr double clock_lag_goal_ms = 20;

struct Options {
    std::string program = PK_PELIKONSTI_BIN;
    int repetitions = 25;
    int idle_seconds = 10;
    bool dump = false;
    bool pin = true;              // run the programs on a CPU of their own
    bool search_only = false;     // measure only the search in every tip
    std::string write_catalogue;  // where to write the catalogue instead of running
};

// PtySession reports its own failures (a program that takes no input, one that does not end)
// through GoogleTest; with no test running they are collected here and end the run.
testing::TestPartResultArray HarnessFailures;

// Ends the run with exit code 2 and the reason on standard error.
[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "terminal_bench: %s\n", why.c_str());
    std::exit(2);
}

// Says on standard error what the run measures now, since the whole run takes a minute or so.
void progress(const std::string& what) {
    std::fprintf(stderr, "terminal_bench: %s\n", what.c_str());
}

// Ends the run when the pseudo-terminal harness has reported a failure.
void check_harness(const std::string& during) {
    if (HarnessFailures.size() == 0) return;
    std::string why = "harness failure during " + during + ":";
    for (int i = 0; i < HarnessFailures.size(); ++i)
        why += std::string("\n") + HarnessFailures.GetTestPartResult(i).message();
    fail(why);
}

// Milliseconds from `from` to `to`.
double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Whole milliseconds from now until `deadline`, rounded up, never negative.
int ms_until(Clock::time_point deadline) {
    return std::max(0, static_cast<int>(std::ceil(ms_between(Clock::now(), deadline))));
}

// The median of `v`, 0 for none.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The game list: names of one to four made-up words, 4 to 40 characters, in byte order. Their
// rows differ from each other as much as in a real catalogue, so that a move cannot be drawn by
// rewriting the few digits in which numbered names differ.
std::vector<std::string> GameNames;

// Fills GameNames from a fixed seed, so that every run has the same list.
void make_game_names() {
    static const char* const syllables[] = {"KA", "LO",  "MI",  "RA",  "TE",  "SU", "VO",
                                            "NI", "PE",  "JA",  "TU",  "HE",  "XO", "ZE",
                                            "OR", "BRI", "STO", "QUA", "DRA", "EN", "GAR"};
    std::mt19937 random(786);
    auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    std::set<std::string> names;
    while (names.size() < game_count) {
        std::string name;
        for (unsigned w = 0, words = 1 + pick(4); w < words; ++w) {
            if (w > 0) name += ' ';
            for (unsigned k = 0, length = 1 + pick(4); k < length; ++k)
                name += syllables[pick(std::size(syllables))];
        }
        if (name.size() >= 4 && name.size() <= 40) names.insert(name);
    }
    GameNames.assign(names.begin(), names.end());
}

// The name of game `number`, counted from 1.
const std::string& game_name(int number) {
    return GameNames.at(static_cast<size_t>(number - 1));
}

// The first characters of tip line `number` (1-based), which name it.
std::string tip_line_tag(int number) {
    char tag[32];
    std::snprintf(tag, sizeof tag, "RIVI %05d ", number);
    return tag;
}

// A tip file of `lines` lines of exactly 78 characters, each beginning with its tag, ended by
// CR LF.
std::string tip_text(int lines) {
    std::string text;
    text.reserve(static_cast<size_t>(lines) * (tip_line_width + 2));
    for (int n = 1; n <= lines; ++n) {
        std::string line = tip_line_tag(n);
        while (line.size() < tip_line_width)
            line += static_cast<char>('a' + (n + line.size()) % 26);
        text += line + "\r\n";
    }
    return text;
}

// `length` cells from column x of row y, characters outside ASCII as "?".
std::string text_at(const VtScreen& s, int x, int y, int length) {
    std::string out;
    for (int i = 0; i < length && x + i <= s.cols(); ++i) {
        char32_t c = s.cell(x + i, y).ch;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += "?";
        }
    }
    return out;
}

// `s` without its trailing blanks.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Whether row y of the screen holds `text`.
bool row_has(const VtScreen& s, int y, const std::string& text) {
    return s.row_text(y).find(text) != std::string::npos;
}

// Whether row y of the screen begins with `text`.
bool row_starts_with(const VtScreen& s, int y, const std::string& text) {
    return s.row_text(y).starts_with(text);
}

// The list with game `index` (0-based) selected: its counter, the window from that game on and
// the title bar.
Predicate list_shows(int index) {
    return [index](const VtScreen& s) {
        std::string counter =
            " " + std::to_string(index + 1) + "/" + std::to_string(game_count) + " ";
        int below = std::min(index + 15, game_count);
        return text_at(s, 57, 6, static_cast<int>(counter.size())) == counter &&
               trimmed(text_at(s, 16, 7, 53)) == game_name(index + 1) &&
               trimmed(text_at(s, 16, 6 + below - index, 53)) == game_name(below) &&
               row_has(s, 25, "PELIKONSTI V3.5");
    };
}

// The viewer with tip line `top` (0-based) on row 2: the counter after the menu line, and the
// rows 2 and 25.
Predicate viewer_shows(int top) {
    return [top](const VtScreen& s) {
        std::string counter = std::to_string(top + 1) + "/" + std::to_string(tip_line_count);
        int last = std::min(top + 24, tip_line_count);
        // The counter stands at column 72, or further left where a long count needs the room.
        std::string field = trimmed(text_at(s, 69, 1, 12));
        size_t start = field.find_first_not_of(' ');
        return start != std::string::npos && field.substr(start) == counter &&
               row_starts_with(s, 2, " " + tip_line_tag(top + 1)) &&
               row_starts_with(s, 1 + last - top, " " + tip_line_tag(last));
    };
}

// less with line `top` (1-based) of the game list on its first row.
Predicate less_list_shows(int top) {
    return [top](const VtScreen& s) {
        int last = std::min(top + terminal_rows - 2, game_count);
        return s.row_text(1) == game_name(top) && s.row_text(1 + last - top) == game_name(last);
    };
}

// The first page of a tip of `lines` lines, without the counter, which may follow it.
Predicate viewer_first_page_shows(int lines) {
    return [lines](const VtScreen& s) {
        int last = std::min(24, lines);
        return row_starts_with(s, 2, " " + tip_line_tag(1)) &&
               row_starts_with(s, 1 + last, " " + tip_line_tag(last));
    };
}

// The viewer's counter on the first page of a tip of `lines` lines.
Predicate viewer_counter_shows(int lines) {
    return [lines](const VtScreen& s) { return row_has(s, 1, "1/" + std::to_string(lines)); };
}

// less with line `top` (1-based) of a tip of `lines` lines on its first row.
Predicate less_tip_shows(int top, int lines = tip_line_count) {
    return [top, lines](const VtScreen& s) {
        int last = std::min(top + terminal_rows - 2, lines);
        return row_starts_with(s, 1, tip_line_tag(top)) &&
               row_starts_with(s, 1 + last - top, tip_line_tag(last));
    };
}

// The time that the list's clock shows, "H:MM:SS", or empty when the list is not on the screen.
std::string list_clock(const VtScreen& s) {
    if (text_at(s, 65, 1, 7) != "Kello: ") return "";
    return trimmed(text_at(s, 72, 1, 8));
}

// The browser in the catalogue `dir`.
PtyOptions pelikonsti_options(const Options& opt, const std::string& dir) {
    return {.argv = {opt.program}, .cwd = dir, .rows = terminal_rows, .cols = terminal_columns};
}

// less as it comes, without the user's settings, input preprocessor or history file.
PtyOptions less_options(const std::string& dir, const std::string& file) {
    return {.argv = {"less", file},
            .cwd = dir,
            .env = {"LESSHISTFILE=-"},
            .unset = {"LESS", "LESSOPEN", "LESSCLOSE", "LESSKEY", "LESSCHARSET", "LESSSECURE"},
            .rows = terminal_rows,
            .cols = terminal_columns};
}

// The CPUs that the benchmark and the programs it starts run on, -1 for any.
struct Cpus {
    int bench = -1;
    int programs = -1;
};
Cpus Pinned;

// Runs the calling thread on `cpu` alone (any CPU of the allowed set for -1).
void run_on(int cpu, const cpu_set_t& allowed) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (cpu < 0) {
        set = allowed;
    } else {
        CPU_SET(cpu, &set);
    }
    if (sched_setaffinity(0, sizeof set, &set) != 0) fail("sched_setaffinity failed");
}

cpu_set_t AllowedCpus;

// Chooses the last two CPUs allowed: the programs' and the benchmark's. With one CPU nothing is
// pinned.
void pin_cpus(bool pin) {
    if (sched_getaffinity(0, sizeof AllowedCpus, &AllowedCpus) != 0)
        fail("sched_getaffinity failed");
    if (!pin || CPU_COUNT(&AllowedCpus) < 2) return;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && Pinned.bench < 0; --cpu) {
        if (!CPU_ISSET(cpu, &AllowedCpus)) continue;
        (Pinned.programs < 0 ? Pinned.programs : Pinned.bench) = cpu;
    }
    run_on(Pinned.bench, AllowedCpus);
}

// Starts the program of `o` in `s` on the programs' CPU: the child takes the CPU that the
// benchmark has at the fork.
testing::AssertionResult start_pinned(PtySession& s, const PtyOptions& o) {
    if (Pinned.programs >= 0) run_on(Pinned.programs, AllowedCpus);
    testing::AssertionResult started = s.start(o);
    if (Pinned.programs >= 0) run_on(Pinned.bench, AllowedCpus);
    return started;
}

// A started session of the program `o` names; the run ends if it cannot start.
std::unique_ptr<PtySession> start_session(const PtyOptions& o) {
    auto s = std::make_unique<PtySession>();
    testing::AssertionResult started = start_pinned(*s, o);
    if (!started) fail("cannot start " + o.argv[0] + ": " + started.message());
    return s;
}

// Reads output until `done` holds, failing with the screen after frame_timeout_ms or when the
// program has ended; returns the moment it held.
Clock::time_point wait_until(PtySession& s, const Predicate& done, const std::string& what) {
    auto deadline = Clock::now() + std::chrono::milliseconds(frame_timeout_ms);
    while (!done(s.screen())) {
        if (Clock::now() >= deadline || !s.running()) {
            s.pump(100);
            if (done(s.screen())) break;
            fail(what + ": the screen did not show it" +
                 (s.running() ? "" : " (the program ended)") + "; the screen:\n" +
                 s.screen().dump() + "standard error:\n" + s.all_stderr);
        }
        s.pump(5);
    }
    check_harness(what);
    return Clock::now();
}

// CPU time of a process so far: utime + stime from /proc/PID/stat in clock ticks, and the
// scheduler's own account in nanoseconds from /proc/PID/schedstat (0 where it is missing).
struct CpuTime {
    long long ticks = 0;
    long long ns = 0;
};

// The CPU time of process `pid` so far.
CpuTime cpu_time(pid_t pid) {
    CpuTime t;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    if (close == std::string::npos) fail("cannot read /proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    for (int i = 0; i <= 12 && fields >> field; ++i) {
        // After the command come the state (0), ..., utime (11) and stime (12).
        if (i == 11 || i == 12) t.ticks += std::stoll(field);
    }
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    schedstat >> t.ns;
    return t;
}

// The CPU time that a process has used so far, in ms, as precisely as the system tells it.
double cpu_ms(pid_t pid) {
    CpuTime t = cpu_time(pid);
    return t.ns > 0 ? t.ns / 1e6 : 1000.0 * static_cast<double>(t.ticks) / sysconf(_SC_CLK_TCK);
}

// What one key cost: the time from sending it to the last byte of its frame, those bytes, and
// the CPU time that the program spent meanwhile.
struct KeyCost {
    double ms = 0;
    std::string bytes;
    double cpu_ms = 0;
};

// Reads the frame that follows a key sent at `sent`, when the output held `before` bytes, until
// `done` holds and no more output comes; returns the moment its last byte came.
Clock::time_point read_frame(PtySession& s, const Predicate& done, Clock::time_point sent,
                             size_t before, const std::string& what) {
    Clock::time_point last = sent;
    size_t seen = before;
    // Output read while the key was being written has come by now.
    auto note_output = [&] {
        if (s.all_output.size() != seen) {
            seen = s.all_output.size();
            last = Clock::now();
        }
    };
    note_output();
    auto deadline = sent + std::chrono::milliseconds(frame_timeout_ms);
    while (!done(s.screen())) {
        if (Clock::now() >= deadline || !s.running()) {
            fail(what + ": the screen did not show the frame; the screen:\n" + s.screen().dump());
        }
        s.pump(5);
        note_output();
    }
    for (;;) {
        int left = ms_until(last + std::chrono::milliseconds(frame_quiet_ms));
        if (left <= 0) break;
        s.pump(left);
        note_output();
    }
    check_harness(what);
    return last;
}

// The list's clock as last seen to change, so that keys can be sent right after a tick.
struct TickWatch {
    std::string shown;
    Clock::time_point changed_at{};
    bool seen_change = false;
};

// Waits, if need be, for the next tick of the list's clock, so that the next one is far off.
void align_to_tick(PtySession& s, TickWatch& w) {
    if (w.seen_change && ms_between(w.changed_at, Clock::now()) < after_tick_window_ms) return;
    w.shown = list_clock(s.screen());
    auto deadline = Clock::now() + std::chrono::milliseconds(3000);
    while (list_clock(s.screen()) == w.shown) {
        if (Clock::now() >= deadline) {
            fail("the list's clock did not change within 3 s; the screen:\n" + s.screen().dump());
        }
        s.pump(ms_until(deadline));
    }
    w.shown = list_clock(s.screen());
    w.changed_at = Clock::now();
    w.seen_change = true;
}

// Sends `key` and measures its frame, which ends when `done` holds. With `ticks`, the key goes
// out right after a tick of the list's clock, and `clean` says whether the frame held no tick.
KeyCost press(PtySession& s, std::string_view key, const Predicate& done, const std::string& what,
              TickWatch* ticks = nullptr, bool* clean = nullptr) {
    if (ticks) align_to_tick(s, *ticks);
    std::string clock_before = list_clock(s.screen());
    size_t before = s.all_output.size();
    double cpu_before = cpu_ms(s.pid());
    auto sent = Clock::now();
    s.send(key);
    auto last = read_frame(s, done, sent, before, what);
    if (clean) *clean = list_clock(s.screen()) == clock_before;
    return KeyCost{ms_between(sent, last), s.all_output.substr(before),
                   cpu_ms(s.pid()) - cpu_before};
}

// Sends `key` and waits for its frame, without measuring it.
void reach(PtySession& s, std::string_view key, const Predicate& done, const std::string& what) {
    size_t before = s.all_output.size();
    auto sent = Clock::now();
    s.send(key);
    read_frame(s, done, sent, before, what);
}

// The medians of a series of keys of one kind, and one frame of it for the byte dump.
struct KeySeries {
    std::vector<double> ms;
    std::vector<double> bytes;
    std::vector<double> cpu_ms;
    std::string example;
    void add(const KeyCost& c) {
        ms.push_back(c.ms);
        cpu_ms.push_back(c.cpu_ms);
        bytes.push_back(static_cast<double>(c.bytes.size()));
        if (example.empty()) example = c.bytes;
    }
    void add(const KeySeries& more) {
        ms.insert(ms.end(), more.ms.begin(), more.ms.end());
        cpu_ms.insert(cpu_ms.end(), more.cpu_ms.begin(), more.cpu_ms.end());
        bytes.insert(bytes.end(), more.bytes.begin(), more.bytes.end());
        if (example.empty()) example = more.example;
    }
};

// The key to send after `i` keys of a series have been sent, and the frame it must lead to.
using KeyStep = std::function<std::pair<std::string, Predicate>(int)>;

// Measures `repetitions` keys in the list, sent right after ticks of its clock; `prepare` (which
// may be empty) brings the list to where each key starts. `keys_sent` counts every key sent,
// also those of the samples taken again.

KeySeries measure_list_keys(PtySession& s, TickWatch& ticks, int repetitions,
                            const std::function<void()>& prepare, const KeyStep& step,
                            int* keys_sent, const std::string& what) {
    KeySeries series;
    int taken = 0;
    for (int attempt = 0; taken < repetitions; ++attempt) {
        if (attempt > repetitions * 3) fail(what + ": the clock kept ticking into the frames");
        if (prepare) prepare();
        auto [key, done] = step(*keys_sent);
        bool clean = false;
        KeyCost c = press(s, key, done, what, &ticks, &clean);
        ++*keys_sent;
        // A tick in the frame adds bytes that are not the key's; that sample is taken again.
        if (!clean) continue;
        series.add(c);
        ++taken;
    }
    return series;
}

// Measures `repetitions` keys in a program without a clock: less, or the tip viewer.
KeySeries measure_keys(PtySession& s, int repetitions, const std::function<void()>& prepare,
                       const KeyStep& step, const std::string& what) {
    KeySeries series;
    for (int i = 0; i < repetitions; ++i) {
        if (prepare) prepare();
        auto [key, done] = step(i);
        series.add(press(s, key, done, what));
    }
    return series;
}

// Measures `repetitions` samples of each program in turns: `ours(i)` and then `theirs(i)` measure
// sample i of each.
std::pair<KeySeries, KeySeries> measure_in_turns(int repetitions,
                                                 const std::function<KeySeries(int)>& ours,
                                                 const std::function<KeySeries(int)>& theirs) {
    std::pair<KeySeries, KeySeries> series;
    for (int i = 0; i < repetitions; ++i) {
        series.first.add(ours(i));
        series.second.add(theirs(i));
    }
    return series;
}

// The step of a series that starts `done` keys in.
KeyStep from_key(const KeyStep& step, int done) {
    return [step, done](int i) { return step(done + i); };
}

// Measures the keys of two programs without a clock in turns: sample i of each is the key of
// its step i.
std::pair<KeySeries, KeySeries> measure_keys_in_turns(PtySession& ours, PtySession& theirs,
                                                      int repetitions, const KeyStep& ours_step,
                                                      const KeyStep& less_step,
                                                      const std::string& ours_what,
                                                      const std::string& less_what) {
    return measure_in_turns(
        repetitions,
        [&](int i) { return measure_keys(ours, 1, nullptr, from_key(ours_step, i), ours_what); },
        [&](int i) { return measure_keys(theirs, 1, nullptr, from_key(less_step, i), less_what); });
}

// The line (1-based) that search `i` of a series looks for: far down the tip, each a different
// one, and none on the last page, where less could not show it on its top row.
int search_target(int i) {
    return tip_line_count - 767 - 10 * i;
}

// The text that finds tip line `number` and no other.
std::string search_text(int number) {
    return trimmed(tip_line_tag(number));
}

// Measures `repetitions` searches, each from the first line for a line far down the tip:
// `prepare` brings the program to the first line and types the text for a target line, and the
// time runs from the Enter that starts the search until the frame that `shown` gives for it.
KeySeries measure_searches(PtySession& s, int repetitions, const std::function<void(int)>& prepare,
                           const std::function<Predicate(int)>& shown, const std::string& what) {
    KeySeries series;
    for (int i = 0; i < repetitions; ++i) {
        int target = search_target(i);
        prepare(target);
        series.add(press(s, "\r", shown(target), what));
    }
    return series;
}

// The time from starting a program until `done` holds, the bytes written until then, and the
// program's peak memory then.
struct FirstFrame {
    double ms;
    size_t bytes;
    long long rss_kib;
    double counter_ms = 0;  // the viewer's: until the line counter showed too
};

// VmHWM of a process, its peak resident set, in KiB.
long long peak_rss_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6));
    }
    fail("no VmHWM in /proc/" + std::to_string(pid) + "/status");
}

// Starts the program of `o` in a session of its own and times it until `done` holds.
FirstFrame time_first_frame(const PtyOptions& o, const Predicate& done, const std::string& what) {
    PtySession s;
    auto start = Clock::now();
    testing::AssertionResult started = start_pinned(s, o);
    if (!started) fail("cannot start " + o.argv[0] + ": " + started.message());
    auto shown = wait_until(s, done, what);
    return FirstFrame{ms_between(start, shown), s.all_output.size(), peak_rss_kib(s.pid())};
}

// How far behind the wall clock a clock that shows `shown` ("H:MM:SS") is now, in ms.
double clock_lag_ms(const std::string& shown) {
    int h = 0, m = 0, sec = 0;
    if (std::sscanf(shown.c_str(), "%d:%d:%d", &h, &m, &sec) != 3)
        fail("unreadable clock " + shown);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    double wall = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec / 1e9;
    double lag = wall - (h * 3600.0 + m * 60.0 + sec);
    if (lag > 43200) lag -= 86400;
    if (lag < -43200) lag += 86400;
    return lag * 1000;
}

// The share of one core that a process used between two readings of its CPU time: from utime
// + stime, counted in clock ticks (10 ms, so that one tick over 10 s is already 0.1 %), and from
// the scheduler's nanoseconds (-1 where the system has no schedstat).
struct CpuShare {
    double from_ticks = 0;
    double from_ns = -1;
};

CpuShare cpu_share(const CpuTime& before, const CpuTime& after, double wall_s) {
    CpuShare c;
    c.from_ticks = 100.0 * static_cast<double>(after.ticks - before.ticks) /
                   static_cast<double>(sysconf(_SC_CLK_TCK)) / wall_s;
    if (after.ns > 0) c.from_ns = 100.0 * static_cast<double>(after.ns - before.ns) / 1e9 / wall_s;
    return c;
}

// The list waiting for a key, and less beside it: the CPU that each used meanwhile, and each
// tick of the list's clock against the wall clock.
struct IdleResult {
    CpuShare ours;
    CpuShare theirs;
    int ticks = 0;
    int seconds_skipped = 0;
    double worst_lag_ms = 0;
};

IdleResult watch_idle(PtySession& list, PtySession& other, int seconds) {
    IdleResult r;
    list.pump(0);
    std::string shown = list_clock(list.screen());
    CpuTime list0 = cpu_time(list.pid());
    CpuTime other0 = cpu_time(other.pid());
    auto start = Clock::now();
    auto end = start + std::chrono::seconds(seconds);
    int previous_second = -1;
    while (Clock::now() < end) {
        list.pump(ms_until(end));
        std::string now_shown = list_clock(list.screen());
        if (now_shown == shown || now_shown.empty()) continue;
        double lag = clock_lag_ms(now_shown);
        int h = 0, m = 0, sec = 0;
        std::sscanf(now_shown.c_str(), "%d:%d:%d", &h, &m, &sec);
        int second = h * 3600 + m * 60 + sec;
        if (previous_second >= 0)
            r.seconds_skipped += (second - previous_second + 86400) % 86400 - 1;
        previous_second = second;
        r.worst_lag_ms = std::max(r.worst_lag_ms, lag);
        ++r.ticks;
        shown = now_shown;
    }
    double wall_s = ms_between(start, Clock::now()) / 1000;
    r.ours = cpu_share(list0, cpu_time(list.pid()), wall_s);
    r.theirs = cpu_share(other0, cpu_time(other.pid()), wall_s);
    check_harness("the idle list");
    return r;
}

// Ends the browser the way a user does: Escape, then Enter on "KYLLÄ".
void quit_browser(PtySession& s) {
    s.send("\x1b");
    wait_until(
        s, [](const VtScreen& v) { return row_has(v, 3, "KYLL"); }, "the quit box");
    s.send("\r");
    int code = s.wait_for_exit(10000);
    check_harness("quitting pelikonsti");
    if (code != 0) fail("pelikonsti ended with exit code " + std::to_string(code));
}

// Ends less with its q key.
void quit_less(PtySession& s) {
    s.send("q");
    s.wait_for_exit(10000);
    check_harness("quitting less");
}

// Terminal output made readable: each escape sequence on a line of its own with the text that
// follows it, ESC as \e and the other control bytes in hex; UTF-8 text shows as it is.
std::string dump_bytes(const std::string& bytes) {
    std::string out = "    ";
    char hex[8];
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b == 0x1b) {
            if (i > 0) out += "\n    ";
            out += "\\e";
        } else if (b < 0x20 || b == 0x7f) {
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out + "\n";
}

// What a frame's bytes are made of: escape sequences by kind, and text.
std::string summarize_bytes(const std::string& bytes) {
    int moves = 0, colours = 0, scrolls = 0, others = 0;
    size_t sequence_bytes = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\x1b') continue;
        size_t end = i + 1;
        char final = end < bytes.size() ? bytes[end] : '\0';
        if (final == '[') {
            // A control sequence: parameters and intermediates up to a final byte @ to ~.
            do {
                ++end;
            } while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e));
            final = end < bytes.size() ? bytes[end] : '\0';
            if (final == 'H' || final == 'f' || final == 'G' || final == 'd' ||
                (final >= 'A' && final <= 'D')) {
                ++moves;
            } else if (final == 'm') {
                ++colours;
            } else if (final == 'r' || final == 'L' || final == 'M' || final == 'S' ||
                       final == 'T') {
                ++scrolls;
            } else {
                ++others;
            }
        } else if (final == 'M' || final == 'D') {
            ++scrolls;  // reverse index, index
        } else {
            ++others;
        }
        sequence_bytes += std::min(end, bytes.size() - 1) - i + 1;
        i = end;
    }
    char line[200];
    std::snprintf(line, sizeof line,
                  "%zu bytes: %zu in escape sequences (%d cursor moves, %d colour changes, %d "
                  "scrolls, %d others), %zu of text",
                  bytes.size(), sequence_bytes, moves, colours, scrolls, others,
                  bytes.size() - sequence_bytes);
    return line;
}

// One row of the results table.
void print_row(const char* what, double ours, double theirs, const char* format,
               const std::string& goal = "", bool met = true) {
    char a[32], b[32], ratio[16];
    std::snprintf(a, sizeof a, format, ours);
    if (theirs < 0) {
        std::snprintf(b, sizeof b, "-");
        std::snprintf(ratio, sizeof ratio, "-");
    } else {
        std::snprintf(b, sizeof b, format, theirs);
        if (theirs > 0) {
            std::snprintf(ratio, sizeof ratio, "%.2f", ours / theirs);
        } else {
            std::snprintf(ratio, sizeof ratio, "-");
        }
    }
    std::string verdict = goal.empty() ? "" : goal + (met ? "  met" : "  MISSED");
    std::printf("  %-36s %12s %12s %7s   %s\n", what, a, b, ratio, verdict.c_str());
}

// The title of a table and its column heads.
void print_heading(const char* title) {
    std::printf("\n%s\n  %-36s %12s %12s %7s   %s\n", title, "", "pelikonsti", "less", "ratio",
                "goal");
}

// The byte dumps printed after the tables.
struct Misses {
    std::vector<std::string> dumps;
};

// Prints the medians of a key series against less: the bytes against `byte_goal` (none when
// negative), the latency and the CPU time. A missed byte goal, or --dump, adds one frame of each
// to `misses`.
void print_key_rows(const std::string& where, const std::string& key, const KeySeries& ours,
                    const KeySeries& theirs, double byte_goal, const std::string& goal_text,
                    const Options& opt, Misses& misses) {
    double ours_bytes = median(ours.bytes);
    double theirs_bytes = median(theirs.bytes);
    bool bytes_met = byte_goal < 0 || ours_bytes <= byte_goal;
    print_row((key + ": bytes").c_str(), ours_bytes, theirs_bytes, "%.0f",
              byte_goal < 0 ? "" : goal_text, bytes_met);
    print_row((key + ": latency (ms)").c_str(), median(ours.ms), median(theirs.ms), "%.3f");
    print_row((key + ": CPU of the program (ms)").c_str(), median(ours.cpu_ms),
              median(theirs.cpu_ms), "%.3f");
    if (!bytes_met || opt.dump) {
        misses.dumps.push_back(where + ", " + key + ", pelikonsti, one frame of " +
                               summarize_bytes(ours.example) + ":\n" + dump_bytes(ours.example));
        misses.dumps.push_back(where + ", " + key + ", less, one frame of " +
                               summarize_bytes(theirs.example) + ":\n" +
                               dump_bytes(theirs.example));
    }
}

// Prints the medians of first frames, times against less's and bytes.
void print_first_frame_rows(const char* what, const std::vector<FirstFrame>& ours,
                            const std::vector<FirstFrame>& theirs) {
    std::vector<double> ours_ms, theirs_ms, ours_bytes, theirs_bytes;
    for (const FirstFrame& f : ours) {
        ours_ms.push_back(f.ms);
        ours_bytes.push_back(static_cast<double>(f.bytes));
    }
    for (const FirstFrame& f : theirs) {
        theirs_ms.push_back(f.ms);
        theirs_bytes.push_back(static_cast<double>(f.bytes));
    }
    print_row((std::string(what) + " (ms)").c_str(), median(ours_ms), median(theirs_ms), "%.2f",
              "<= less", median(ours_ms) <= median(theirs_ms));
    print_row((std::string(what) + ": bytes").c_str(), median(ours_bytes), median(theirs_bytes),
              "%.0f");
}

// What was measured where: the terminal, the repetitions, the CPUs and the kernel, the program.
void print_machine(const Options& opt) {
    utsname u{};
    uname(&u);
    std::printf("pelikonsti against less, %dx%d pseudo-terminals, medians of %d repetitions\n",
                terminal_columns, terminal_rows, opt.repetitions);
    std::printf("machine: %ld CPUs online (nproc), %s %s %s\n", sysconf(_SC_NPROCESSORS_ONLN),
                u.sysname, u.release, u.machine);
    std::printf("program: %s\n", opt.program.c_str());
    if (Pinned.programs >= 0) {
        std::printf("CPUs: both programs on CPU %d, the benchmark on CPU %d; keys in turns\n",
                    Pinned.programs, Pinned.bench);
    } else {
        std::printf("CPUs: any; keys in turns\n");
    }
}

// The list: first frames, keys, the idle list and its clock, and the peak memory. Leaves the
// browser running in `ours` for the viewer.
void bench_list(const Options& opt, const std::string& dir, std::unique_ptr<PtySession>& ours,
                Misses& misses) {
    progress("the list's first frame");
    std::vector<FirstFrame> ours_first, less_first;
    for (int i = 0; i < opt.repetitions; ++i) {
        ours_first.push_back(time_first_frame(pelikonsti_options(opt, dir), list_shows(0),
                                              "the list's first frame"));
        less_first.push_back(time_first_frame(less_options(dir, "A/AZLISTA"), less_list_shows(1),
                                              "less's first page of A/AZLISTA"));
    }

    ours = start_session(pelikonsti_options(opt, dir));
    auto theirs = start_session(less_options(dir, "A/AZLISTA"));
    wait_until(*ours, list_shows(0), "the list");
    wait_until(*theirs, less_list_shows(1), "less on A/AZLISTA");
    TickWatch ticks;

    progress("keys in the list");
    int ours_moves = 0;
    KeyStep ours_down_step = [](int i) {
        return std::pair<std::string, Predicate>("\x1b[B", list_shows(i + 1));
    };
    KeyStep less_down_step = [](int i) {
        return std::pair<std::string, Predicate>("j", less_list_shows(i + 2));
    };
    auto [ours_down, less_down] = measure_in_turns(
        opt.repetitions,
        [&](int) {
            return measure_list_keys(*ours, ticks, 1, nullptr, ours_down_step, &ours_moves,
                                     "Down in the list");
        },
        [&](int i) {
            return measure_keys(*theirs, 1, nullptr, from_key(less_down_step, i), "j in less");
        });

    auto ours_home = [&] { reach(*ours, "\x1b[H", list_shows(0), "Home in the list"); };
    auto less_home = [&] { reach(*theirs, "g", less_list_shows(1), "g in less"); };
    int ignored_moves = 0;
    // Each program's key from the top of the list, the other's turn in between.
    auto list_keys_in_turns = [&](const std::string& ours_key, const Predicate& ours_shows,
                                  const std::string& less_key, const Predicate& less_shows,
                                  const std::string& what) {
        KeyStep ours_step = [=](int) {
            return std::pair<std::string, Predicate>(ours_key, ours_shows);
        };
        KeyStep less_step = [=](int) {
            return std::pair<std::string, Predicate>(less_key, less_shows);
        };
        return measure_in_turns(
            opt.repetitions,
            [&](int) {
                return measure_list_keys(*ours, ticks, 1, ours_home, ours_step, &ignored_moves,
                                         what + " in the list");
            },
            [&](int) {
                return measure_keys(*theirs, 1, less_home, less_step, less_key + " in less");
            });
    };
    auto [ours_pgdn, less_pgdn] =
        list_keys_in_turns("\x1b[6~", list_shows(15), " ", less_list_shows(25), "PgDn");
    auto [ours_end, less_end] = list_keys_in_turns("\x1b[F", list_shows(game_count - 1), "G",
                                                   less_list_shows(game_count - 23), "End");
    ours_home();

    progress("the list waiting for " + std::to_string(opt.idle_seconds) + " s");
    IdleResult idle = watch_idle(*ours, *theirs, opt.idle_seconds);
    long long ours_rss = peak_rss_kib(ours->pid());
    long long less_rss = peak_rss_kib(theirs->pid());
    quit_less(*theirs);

    print_heading("Game list, 786 games (less: less A/AZLISTA; Down = j, PgDn = space, End = G)");
    print_first_frame_rows("first frame", ours_first, less_first);
    print_key_rows("List", "Down", ours_down, less_down, list_down_byte_goal, "<= 210 bytes", opt,
                   misses);
    print_key_rows("List", "PgDn", ours_pgdn, less_pgdn, median(less_pgdn.bytes), "<= less", opt,
                   misses);
    print_key_rows("List", "End", ours_end, less_end, -1, "", opt, misses);
    char idle_what[64];
    std::snprintf(idle_what, sizeof idle_what, "idle CPU %d s, %% of a core", opt.idle_seconds);
    bool fine = idle.ours.from_ns >= 0;
    double idle_percent = fine ? idle.ours.from_ns : idle.ours.from_ticks;
    print_row((std::string(idle_what) + (fine ? " (schedstat)" : " (utime+stime)")).c_str(),
              idle_percent, fine ? idle.theirs.from_ns : idle.theirs.from_ticks, "%.4f", "< 0.1 %",
              idle_percent < idle_cpu_goal_percent);
    if (fine) {
        print_row((std::string(idle_what) + " (utime+stime)").c_str(), idle.ours.from_ticks,
                  idle.theirs.from_ticks, "%.3f");
    }
    bool clock_met = idle.worst_lag_ms <= clock_lag_goal_ms && idle.seconds_skipped == 0 &&
                     idle.ticks >= opt.idle_seconds - 1;
    print_row("clock: worst lag behind second (ms)", idle.worst_lag_ms, -1, "%.1f", "<= 20 ms",
              clock_met);
    std::string seconds = std::to_string(idle.ticks) + " / " + std::to_string(idle.seconds_skipped);
    std::printf("  %-36s %12s\n", "clock: seconds shown / skipped", seconds.c_str());
    print_row("peak RSS (KiB)", static_cast<double>(ours_rss), static_cast<double>(less_rss),
              "%.0f", "<= 1.25 less",
              static_cast<double>(ours_rss) <= list_rss_goal_ratio * static_cast<double>(less_rss));
}

// The viewer against less on the same tip file: opening it, one Down, one PgDn, one search from
// the first line to a line near the end. Ends the browser in `ours`.
void bench_viewer(const Options& opt, const std::string& dir, PtySession& ours, Misses& misses) {
    TickWatch ticks;
    // Whether Enter opens a viewer at all: a build without one leaves the list on the screen.
    align_to_tick(ours, ticks);
    ours.send("\r");
    auto deadline = Clock::now() + std::chrono::milliseconds(frame_timeout_ms);
    while (!viewer_shows(0)(ours.screen()) && Clock::now() < deadline && ours.running())
        ours.pump(20);
    check_harness("opening the viewer");
    if (!viewer_shows(0)(ours.screen())) {
        std::printf(
            "\nTip viewer: not measured, Enter in the list does not show the tip "
            "(\"1/%d\" did not appear); the screen:\n%s",
            tip_line_count, ours.screen().dump().c_str());
        if (!list_shows(0)(ours.screen())) reach(ours, "\r", list_shows(0), "back to the list");
        quit_browser(ours);
        return;
    }

    progress("keys in the viewer");
    auto theirs = start_session(less_options(dir, "G/G0001"));
    wait_until(*theirs, less_tip_shows(1), "less on the tip");
    auto [ours_down, less_down] = measure_keys_in_turns(
        ours, *theirs, opt.repetitions,
        [](int i) { return std::pair<std::string, Predicate>("\x1b[B", viewer_shows(i + 1)); },
        [](int i) { return std::pair<std::string, Predicate>("j", less_tip_shows(i + 2)); },
        "Down in the viewer", "j in less");
    reach(ours, "\x1b[H", viewer_shows(0), "Home in the viewer");
    reach(*theirs, "g", less_tip_shows(1), "g in less");
    auto [ours_pgdn, less_pgdn] = measure_keys_in_turns(
        ours, *theirs, opt.repetitions,
        [](int i) {
            return std::pair<std::string, Predicate>("\x1b[6~", viewer_shows(24 * (i + 1)));
        },
        [](int i) {
            return std::pair<std::string, Predicate>(" ", less_tip_shows(24 * (i + 1) + 1));
        },
        "PgDn in the viewer", "space in less");
    KeySeries ours_search = measure_searches(
        ours, opt.repetitions,
        [&](int target) {
            reach(ours, "\x1b[H", viewer_shows(0), "Home in the viewer");
            std::string text = search_text(target);
            ours.send("/" + text);
            wait_until(
                ours, [text](const VtScreen& v) { return row_has(v, 1, "HAKU: " + text); },
                "the viewer's search prompt");
        },
        [](int target) { return viewer_shows(target - 1); }, "a search in the viewer");
    KeySeries less_search = measure_searches(
        *theirs, opt.repetitions,
        [&](int target) {
            reach(*theirs, "g", less_tip_shows(1), "g in less");
            std::string text = search_text(target);
            theirs->send("/" + text);
            wait_until(
                *theirs,
                [text](const VtScreen& v) { return row_has(v, terminal_rows, "/" + text); },
                "less's search prompt");
        },
        [](int target) { return less_tip_shows(target); }, "a search in less");
    long long ours_rss = peak_rss_kib(ours.pid());
    long long less_rss = peak_rss_kib(theirs->pid());
    quit_less(*theirs);
    reach(ours, "\r", list_shows(0), "back to the list");
    quit_browser(ours);

    print_heading(
        "Tip viewer, 32 767 lines of 78 characters (less: less FILE; Down = j, PgDn = space; "
        "Search = / and a text found 767 lines before the end, from the first line, timed from "
        "Enter)");
    print_key_rows("Viewer", "Down", ours_down, less_down, viewer_down_byte_goal, "<= 120 bytes",
                   opt, misses);
    print_key_rows("Viewer", "PgDn", ours_pgdn, less_pgdn, median(less_pgdn.bytes), "<= less", opt,
                   misses);
    print_key_rows("Viewer", "Search", ours_search, less_search, -1, "", opt, misses);
    // A search draws its page as PgDn does, after looking through the lines: what its latency
    // has beyond PgDn's is the looking, and both must answer within one frame of a 60 Hz display.
    constexpr double display_frame_ms = 1000.0 / 60;
    double search_ms = median(ours_search.ms), pgdn_ms = median(ours_pgdn.ms);
    print_row("Search: latency beyond PgDn's (ms)", search_ms - pgdn_ms, -1, "%.3f",
              "both < 16.7 ms (a 60 Hz frame)",
              search_ms < display_frame_ms && pgdn_ms < display_frame_ms);
    print_row("peak RSS after the tip (KiB)", static_cast<double>(ours_rss),
              static_cast<double>(less_rss), "%.0f", "<= less + the lines held",
              static_cast<double>(ours_rss) <= static_cast<double>(less_rss) + tip_lines_held_kib);
}

// Opens the tip of game `game` (a tip of `lines` lines) in a fresh browser: the time from Enter
// to the last byte of the first page, its bytes, and the browser's peak memory once the counter
// has followed.
FirstFrame open_in_fresh_browser(const Options& opt, const std::string& dir, int game, int lines) {
    auto s = start_session(pelikonsti_options(opt, dir));
    wait_until(*s, list_shows(0), "the list");
    for (int i = 1; i <= game; ++i)
        reach(*s, "\x1b[B", list_shows(i), "Down in the list");
    TickWatch ticks;
    align_to_tick(*s, ticks);
    size_t before = s->all_output.size();
    auto sent = Clock::now();
    s->send("\r");
    auto shown = wait_until(*s, viewer_first_page_shows(lines), "the tip's first page");
    size_t bytes = s->all_output.size() - before;
    wait_until(*s, viewer_counter_shows(lines), "the viewer's counter");
    auto counted = Clock::now();
    long long rss = peak_rss_kib(s->pid());
    // The session ends the browser as it goes.
    return FirstFrame{ms_between(sent, shown), bytes, rss, ms_between(sent, counted)};
}

// The physical limit on `file` (a tip of `lines` lines), from the key that asks for the page.
FirstFrame physical_limit_after_key(const std::string& dir, const std::string& file, int lines) {
    PtyOptions o = less_options(dir, file);
    o.argv = {PK_PHYSICAL_LIMIT_BIN, file};
    auto s = start_session(o);
    wait_until(
        *s, [](const VtScreen& v) { return row_has(v, 1, "READY"); }, "the physical limit");
    size_t before = s->all_output.size();
    auto sent = Clock::now();
    s->send("\r");
    auto shown = wait_until(*s, less_tip_shows(1, lines), "the physical limit's page of " + file);
    return FirstFrame{ms_between(sent, shown), s->all_output.size() - before,
                      peak_rss_kib(s->pid())};
}

// The medians of the times, bytes and peak memory of `frames`.
struct FrameMedians {
    double ms, bytes, rss_kib, counter_ms;
};
FrameMedians medians_of(const std::vector<FirstFrame>& frames) {
    std::vector<double> ms, bytes, rss, counter;
    for (const FirstFrame& f : frames) {
        ms.push_back(f.ms);
        bytes.push_back(static_cast<double>(f.bytes));
        rss.push_back(static_cast<double>(f.rss_kib));
        counter.push_back(f.counter_ms);
    }
    return FrameMedians{median(ms), median(bytes), median(rss), median(counter)};
}

// The first opening of tips of each size, each in a fresh process: the browser from Enter, less
// from its start, the physical limit from its key, in turns.
void bench_openings(const Options& opt, const std::string& dir) {
    for (size_t k = 0; k < std::size(opening_sizes); ++k) {
        const int lines = opening_sizes[k];
        const std::string file = "G/G000" + std::to_string(opening_games[k] + 1);
        progress("the first opening of a tip of " + std::to_string(lines) + " lines");
        std::vector<FirstFrame> ours, less, limit;
        for (int i = 0; i < opt.repetitions; ++i) {
            ours.push_back(open_in_fresh_browser(opt, dir, opening_games[k], lines));
            less.push_back(time_first_frame(less_options(dir, file), less_tip_shows(1, lines),
                                            "less's first page of " + file));
            limit.push_back(physical_limit_after_key(dir, file, lines));
        }
        FrameMedians a = medians_of(ours), b = medians_of(less), c = medians_of(limit);
        char title[160];
        std::snprintf(title, sizeof title,
                      "First opening of a tip of %d lines, each in a fresh process (ours and the "
                      "physical limit from the key, less from its start)",
                      lines);
        print_heading(title);
        print_row("first page (ms)", a.ms, b.ms, "%.2f", "<= less", a.ms <= b.ms);
        print_row("first page against the limit (ms)", a.ms, c.ms, "%.2f", "<= 1.5 limit",
                  a.ms <= physical_limit_goal_ratio * c.ms);
        print_row("first page: bytes", a.bytes, b.bytes, "%.0f");
        print_row("line counter too (ms)", a.counter_ms, -1, "%.2f");
        // The lines held: the tip's text and a start and a length for each line.
        double held_kib = lines * (tip_line_width + 2 + 8) / 1024.0;
        bool small = lines <= 1000;
        print_row("peak RSS after the opening (KiB)", a.rss_kib, b.rss_kib, "%.0f",
                  small ? "<= less" : "<= less + the lines held",
                  a.rss_kib <= b.rss_kib + (small ? 0 : held_kib));
    }
}

// The search in every tip: a catalogue of its own, 786 games with tips of 1000 lines each, half
// of them in UTF-8 and half in code page 437, a text in every tenth game's tip and one in none.
constexpr int search_tip_lines = 1000;
constexpr const char* found_text = "kultakala";
constexpr const char* nowhere_text = "vesipyssy";
constexpr int found_games = (game_count + 9) / 10;

// Tip `number` (1-based) of the search's catalogue: lines of made-up words, some with ä and ö,
// and in every tenth tip three lines that hold "KultaKala".
std::string search_tip_text(int number) {
    static const char* const words[] = {"pelaaja", "taso",       "avain",  "ovi",
                                        "hyppy",   "vihollinen", "aarre",  "p\xe4\xe4llikk\xf6",
                                        "miekka",  "kilpi",      "juoksu", "t\xf6rm\xe4ys",
                                        "ase",     "luola",      "torni",  "silta",
                                        "vesi",    "tuli",       "kivi"};
    bool utf8 = number % 2 == 0;
    std::mt19937 random(static_cast<unsigned>(number));
    std::string text;
    for (int n = 1; n <= search_tip_lines; ++n) {
        std::string line = n % 10 == 1 ? "Vinkki " + std::to_string(n) + ":" : "";
        if (number % 10 == 1 && (n == 100 || n == 500 || n == 900)) line += " salasana KultaKala";
        while (line.size() < 74) {
            line += ' ';
            line += words[random() % std::size(words)];
        }
        std::string bytes;
        for (unsigned char c : line) {
            if (c == 0xe4) {
                bytes += utf8 ? "\xc3\xa4" : "\x84";
            } else if (c == 0xf6) {
                bytes += utf8 ? "\xc3\xb6" : "\x94";
            } else {
                bytes += static_cast<char>(c);
            }
        }
        text += bytes + "\r\n";
    }
    return text;
}

// The results screen for `text`, found in `games` games.
Predicate results_show(const std::string& text, int games) {
    std::string bar = "HAKU: " + text + "   " + std::to_string(games) + " PELISS";
    return
        [bar](const VtScreen& s) { return row_has(s, 25, bar) && row_has(s, 1, "Enter=Vinkki"); };
}

// The list's hint bar saying that the text was found nowhere.
bool says_not_found(const VtScreen& s) {
    return row_has(s, 1, "EI L") && row_has(s, 1, "YTYNYT");
}

// Wall-clock milliseconds that `argv` takes from its start to its end, run in `dir` on the
// programs' CPU with its output thrown away; a run that fails ends the benchmark.
double time_command(const std::vector<std::string>& argv, const std::string& dir) {
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid < 0) fail("fork failed");
    if (pid == 0) {
        if (Pinned.programs >= 0) run_on(Pinned.programs, AllowedCpus);
        FILE* null = std::fopen("/dev/null", "w");
        if (null == nullptr || chdir(dir.c_str()) != 0) _exit(127);
        dup2(fileno(null), 1);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double ms = ms_between(start, Clock::now());
    // grep and rg end with 1 when nothing is found, which is no failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) fail(argv[0] + " failed");
    return ms;
}

// The tip files of the search's catalogue, as the tools are given them.
std::vector<std::string> search_tip_files() {
    std::vector<std::string> files;
    for (int i = 1; i <= game_count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "G/G%04d", i);
        files.emplace_back(name);
    }
    return files;
}

// The search in every tip against grep -F -i -l (and rg -F -i -l where it is installed) over the
// same files, in turns, with the page cache warm: the time from the Enter that starts the
// search until the results screen (or the notice of a text found nowhere) has shown, and the
// peak memory before and after the searches.
void bench_tip_search(const Options& opt, Misses& misses) {
    progress("the search in every tip: writing 786 tips of 1000 lines");
    TempCatalogue catalogue;
    catalogue.write_lists(GameNames, numbered_tips(game_count));
    catalogue.write_default_cfg();
    size_t total_bytes = 0, largest = 0;
    for (int i = 1; i <= game_count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "G/G%04d", i);
        std::string text = search_tip_text(i);
        total_bytes += text.size();
        largest = std::max(largest, text.size());
        catalogue.write(name, text);
    }
    bool have_rg = std::system("command -v rg >/dev/null 2>&1") == 0;
    auto tool = [&](const char* name, const char* text) {
        std::vector<std::string> argv = {name, "-F", "-i", "-l", text};
        for (const std::string& f : search_tip_files())
            argv.push_back(f);
        return argv;
    };

    auto ours = start_session(pelikonsti_options(opt, catalogue.path));
    wait_until(*ours, list_shows(0), "the list of the search's catalogue");
    long long rss_before = peak_rss_kib(ours->pid());
    struct Series {
        KeySeries ours;
        std::vector<double> grep_ms, rg_ms;
    };
    auto measure = [&](const std::string& text, const Predicate& shown, Series& series) {
        for (int i = 0; i < opt.repetitions; ++i) {
            ours->send("\x1bOR" + text);
            wait_until(
                *ours, [text](const VtScreen& v) { return row_has(v, 1, "HAKU: " + text); },
                "the search prompt");
            series.ours.add(press(*ours, "\r", shown, "the search in every tip for " + text));
            if (!says_not_found(ours->screen()))
                reach(*ours, "\x1b", list_shows(0), "back to the list from the results");
            series.grep_ms.push_back(time_command(tool("grep", text.c_str()), catalogue.path));
            if (have_rg)
                series.rg_ms.push_back(time_command(tool("rg", text.c_str()), catalogue.path));
        }
    };
    // One search of each first, so that every file is in the page cache.
    time_command(tool("grep", found_text), catalogue.path);
    progress("the search in every tip for a text in a tenth of the games");
    Series found, nowhere;
    measure(found_text, results_show(found_text, found_games), found);
    progress("the search in every tip for a text in none");
    measure(nowhere_text, says_not_found, nowhere);
    long long rss_after = peak_rss_kib(ours->pid());
    quit_browser(*ours);

    char title[256];
    std::snprintf(title, sizeof title,
                  "Search in every tip, %d tips of %d lines (%.1f MB), timed from Enter to the "
                  "results (less's column: grep -F -i -l over the same files)",
                  game_count, search_tip_lines, static_cast<double>(total_bytes) / 1e6);
    print_heading(title);
    auto rows = [&](const char* what, const Series& s) {
        double ours_ms = median(s.ours.ms), grep_ms = median(s.grep_ms);
        print_row((std::string(what) + ": ms, against grep").c_str(), ours_ms, grep_ms, "%.2f",
                  "<= grep", ours_ms <= grep_ms);
        if (!s.rg_ms.empty())
            print_row((std::string(what) + ": ms, against rg").c_str(), ours_ms, median(s.rg_ms),
                      "%.2f");
        print_row((std::string(what) + ": CPU of the program (ms)").c_str(), median(s.ours.cpu_ms),
                  -1, "%.2f");
    };
    rows("found in a tenth", found);
    rows("found nowhere", nowhere);
    if (!have_rg) std::printf("  %-36s\n", "rg: not installed, not measured");
    double growth = static_cast<double>(rss_after - rss_before);
    double bound = static_cast<double>(largest) / 1024 + 256;
    print_row("peak RSS before the searches (KiB)", static_cast<double>(rss_before), -1, "%.0f");
    print_row("peak RSS growth (KiB)", growth, -1, "%.0f",
              "<= the largest tip + 256 KiB (" + std::to_string(static_cast<int>(bound)) + ")",
              growth <= bound);
    if (opt.dump) {
        misses.dumps.push_back("Search in every tip, one results frame of " +
                               summarize_bytes(found.ours.example) + ":\n" +
                               dump_bytes(found.ours.example));
    }
}

// The options, for --help and for a wrong command line.
void print_usage() {
    std::printf(
        "usage: terminal_bench [--program PATH] [--repetitions N] [--idle-seconds S] [--dump]\n"
        "                      [--no-pinning] [--search-only] [--write-catalogue DIR]\n"
        "  --program PATH     the pelikonsti binary (default: the one of this build)\n"
        "  --repetitions N    samples per measurement (1-200), of which the median is shown "
        "(default 25)\n"
        "  --idle-seconds S   how long the list waits while its CPU time is taken (default 10)\n"
        "  --dump             print one frame of every key, not only of a missed byte goal\n"
        "  --no-pinning       let the programs and the benchmark run on any CPU\n"
        "  --search-only      measure only the search in every tip, against grep and rg\n"
        "  --write-catalogue DIR  only write the benchmark's catalogue into DIR (made if need "
        "be),\n"
        "                     for profiling the programs by hand\n");
}

// The command line; a wrong one prints the usage and ends the run.
Options parse_options(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        if (a == "--program" && has_value) {
            // The program starts in the catalogue's directory, where a relative path means nothing.
            opt.program = std::filesystem::absolute(argv[++i]).string();
        } else if (a == "--repetitions" && has_value) {
            // Beyond 200 the Downs would run past the end of the list.
            opt.repetitions = std::clamp(std::atoi(argv[++i]), 1, 200);
        } else if (a == "--idle-seconds" && has_value) {
            opt.idle_seconds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--dump") {
            opt.dump = true;
        } else if (a == "--no-pinning") {
            opt.pin = false;
        } else if (a == "--search-only") {
            opt.search_only = true;
        } else if (a == "--write-catalogue" && has_value) {
            opt.write_catalogue = argv[++i];
        } else {
            print_usage();
            std::exit(a == "--help" || a == "-h" ? 0 : 2);
        }
    }
    return opt;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt = parse_options(argc, argv);
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &HarnessFailures);
    // Every line goes out as it is printed, so that a long run shows where it is.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    TempCatalogue catalogue;
    make_game_names();
    catalogue.write_lists(GameNames, numbered_tips(game_count));
    catalogue.write_default_cfg();
    catalogue.write("G/G0001", tip_text(tip_line_count));
    catalogue.write("G/G0002", tip_text(opening_sizes[1]));
    catalogue.write("G/G0003", tip_text(opening_sizes[0]));
    if (!opt.write_catalogue.empty()) {
        std::filesystem::create_directories(opt.write_catalogue);
        std::filesystem::copy(catalogue.path, opt.write_catalogue,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        return 0;
    }

    pin_cpus(opt.pin);
    print_machine(opt);
    std::unique_ptr<PtySession> ours;
    Misses misses;
    if (!opt.search_only) {
        bench_list(opt, catalogue.path, ours, misses);
        bench_viewer(opt, catalogue.path, *ours, misses);
        bench_openings(opt, catalogue.path);
    }
    bench_tip_search(opt, misses);
    for (const std::string& d : misses.dumps)
        std::printf("\n%s", d.c_str());
    return 0;
}
