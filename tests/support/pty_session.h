// A real program in a pseudo-terminal, for the end-to-end tests: the program's terminal output
// goes to a libvterm screen of the same size (whose answers to terminal queries go back to the
// program), its standard error goes to a separate pipe, and the test types bytes, resizes the
// window, sends signals and waits, every wait bounded by a timeout so that no test can hang; and
// the check that the program gave the terminal back as it found it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/vterm_screen.h"

// The program to start and the surroundings it gets.
struct PtyOptions {
    std::vector<std::string> argv{};  // argv[0] is looked up in PATH when it has no slash
    std::string cwd{};                // the working directory; empty keeps the test's own
    // "NAME=value" entries set in the child's environment after the defaults (TERM, LANG and
    // LC_ALL), so that they can override them.
    std::vector<std::string> env{};
    std::vector<std::string> unset{};  // names removed from the child's environment last
    int rows = 25;
    int cols = 80;
    // Bytes the emulator gets before the program starts, as the user's own settings (a cursor
    // shape, say).
    std::string terminal_setup{};
    // Whether the emulator's answers to the program's queries reach it; without them the
    // terminal is one that answers nothing.
    bool answer_queries = true;
};

class PtySession {
  public:
    PtySession() = default;
    // Kills the program's whole process group if anything of it is still running.
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Starts the program on a new pseudo-terminal in a login terminal's modes (cooked, echo).
    // The child gets TERM=xterm-256color, LANG=LC_ALL=C.UTF-8 and none of the variables that
    // would let the caller's own settings leak in (COLUMNS, LINES, other LC_*, VISUAL, EDITOR,
    // ESCDELAY, PELIKONSTI_PRINTER, PELIKONSTI_DIR, XDG_DATA_HOME); `o.env` and `o.unset`
    // change that. Fails when the
    // program cannot be started (no such program, no such directory).
    testing::AssertionResult start(const PtyOptions& o);
    // Types `bytes` into the terminal, reading output meanwhile so that neither side blocks.
    void send(std::string_view bytes);
    // Waits up to `wait_ms` for something to happen, then reads all the output there is into
    // the screen and answers the emulator's replies; returns whether any output came.
    bool pump(int wait_ms = 0);
    // Reads output until none has come for `quiet_ms`; fails at `timeout_ms`.
    testing::AssertionResult wait_for_settle(int quiet_ms = 150, int timeout_ms = 10000);
    // Types `bytes` and reads output until the program has read as many bytes more; fails at
    // `timeout_ms`. A key that should change nothing is checked after this, not after a pause.
    testing::AssertionResult send_and_wait_read(std::string_view bytes, int timeout_ms = 10000);
    // Reads output until some row of the screen contains `utf8`; fails at `timeout_ms` or as
    // soon as the program has ended without showing it. The failure message holds the screen.
    testing::AssertionResult wait_for_text(std::string_view utf8, int timeout_ms = 10000);
    // Waits for the program to end and returns its exit code, or 128 + the signal that ended
    // it. At `timeout_ms` the program is killed (SIGKILL), the test fails and -1 comes back.
    int wait_for_exit(int timeout_ms = 10000);
    // Types `bytes` without reading any output meanwhile, so that the program's output backs up
    // once the terminal's buffer is full; what the terminal does not take at once is dropped.
    // Returns how many bytes it took.
    size_t send_unread(std::string_view bytes);
    // Waits up to `timeout_ms` for the program to end without reading its output; whether it did.
    bool ended_within(int timeout_ms);
    // Sets O_NONBLOCK on the terminal's open file that the program has as its standard input and
    // output, as another program sharing the terminal may.
    void set_terminal_nonblocking();
    // Resizes the terminal window: the program's foreground process group gets SIGWINCH.
    void resize(int rows, int cols);
    // Sends `sig` to the program.
    void signal(int sig);
    // Whether the program has not yet been seen to end.
    bool running();
    // Bytes the program wrote to the terminal that the test has not read yet.
    int unread_output() const;
    // Bytes the program has read and written with system calls so far (from /proc), or -1.
    struct IoCounts {
        long read = -1;
        long written = -1;
    };
    IoCounts io_counts() const;
    // Whether some row of the screen contains `utf8`.
    bool screen_contains(std::string_view utf8) const;
    // The terminal's modes now, as `stty -g` prints them; readable also after the program ends.
    std::string termios_snapshot() const;
    const VtScreen& screen() const { return *screen_; }
    pid_t pid() const { return pid_; }

    // What the run left for the test to look at.
    std::string all_output;        // every byte the program wrote to the terminal
    std::string all_stderr;        // every byte it wrote to standard error
    std::string termios_at_start;  // termios_snapshot() as the program was started

  private:
    // Reads what the standard error pipe holds; false at its end.
    bool read_stderr();
    // Reads what the master side holds into the screen; returns whether anything came.
    bool read_output();
    // Writes as much of the pending input as the terminal takes now.
    void write_input();
    // Looks whether the program has ended, without reaping it; records its status.
    bool check_exit();
    // Reads output after the program has ended, until the terminal has given all of it.
    void drain_after_exit();

    std::unique_ptr<VtScreen> screen_;
    bool answer_queries_ = true;
    pid_t pid_ = -1;
    int master_fd_ = -1;
    int slave_fd_ = -1;  // kept open so that the modes stay readable and reads never see EIO
    int stderr_fd_ = -1;
    bool output_ended_ = false;  // the master has read its end
    std::string pending_input_;  // typed bytes and emulator replies not yet written
    std::optional<int> exit_status_;
};

// Whether the terminal is as it was before the program ran: the modes it was started in, the
// normal screen, the cursor shown.
testing::AssertionResult terminal_given_back(const PtySession& pty);
