// The terminal backend, and the only place that touches termios, ioctl and the program's signal
// handlers (a child's signals are set in child_process.cpp beside it). It puts the terminal in
// raw mode, shows the program's screen on the alternate screen through the renderer, decodes
// keys with the key decoder, wakes on SIGWINCH to redraw in the new size, and gives the terminal
// back as it found it on every way out: a regular end, a run-time error, Ctrl-C, SIGTERM, SIGHUP
// and SIGQUIT, and a crash.
#include "console/tty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/child_process.h"
#include "console/failure.h"
#include "console/fd_io.h"

namespace {

// What the terminal is sent to give it back: default colours, the cursor shown in its default
// shape, the normal screen.
constexpr char leave_screen_sequence[] = "\x1b[0m\x1b[?25h\x1b[0 q\x1b[?1049l";
constexpr char enter_screen_sequence[] = "\x1b[?1049h";

struct TerminalState {
    int in_fd = 0;
    int out_fd = 1;
    termios saved{};
    bool in_raw_mode = false;
    bool on_program_screen = false;  // the terminal shows the alternate screen
    Screen shown;                    // what the terminal shows now, when have_shown
    bool have_shown = false;
    FrameEnd frame_end;  // the cursor and pen that the last frame left
    TerminalSize size;
    KeyDecoder decoder;
    int64_t pending_since_ms = 0;  // when the last byte of an unfinished sequence came
    int esc_delay_ms = 25;
    int signal_pipe[2] = {-1, -1};
};
TerminalState Tty;

const int forwarded_signals[] = {SIGWINCH, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCONT};
const int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

int64_t clock_ms(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Writes all of `bytes` to the terminal; a terminal that is gone is not an error here, since
// there is nobody left to tell.
void write_all(std::string_view bytes) {
    write_whole(Tty.out_fd, bytes);
}

TerminalSize query_size() {
    winsize ws{};
    if (ioctl(Tty.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        return {ws.ws_row, ws.ws_col};
    return {25, 80};
}

// Raw input: every byte as it comes, no echo, no signals from keys (Ctrl-C is read as a key),
// no output processing (the renderer sends CR LF itself).
void enter_raw_mode() {
    termios raw = Tty.saved;
    raw.c_iflag &= ~(BRKINT | ICRNL | INPCK | ISTRIP | IXON | INLCR | IGNCR);
    raw.c_oflag &= ~OPOST;
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(Tty.in_fd, TCSADRAIN, &raw);
    Tty.in_raw_mode = true;
}

void leave_raw_mode() {
    if (Tty.in_raw_mode) tcsetattr(Tty.in_fd, TCSADRAIN, &Tty.saved);
    Tty.in_raw_mode = false;
}

void leave_alternate_screen() {
    if (!Tty.on_program_screen) return;
    write_all(leave_screen_sequence);
    Tty.on_program_screen = false;
    Tty.have_shown = false;
}

void on_forwarded_signal(int sig) {
    int saved_errno = errno;
    unsigned char b = static_cast<unsigned char>(sig);
    if (write(Tty.signal_pipe[1], &b, 1) < 0) {
        // The pipe is full: a signal is already waiting to be seen.
    }
    errno = saved_errno;
}

// A crash: the terminal is given back with async-signal-safe calls only, then the signal takes
// its default course.
void on_fatal_signal(int sig) {
    if (Tty.on_program_screen) {
        if (write(Tty.out_fd, leave_screen_sequence, sizeof leave_screen_sequence - 1) < 0) {
        }
    }
    if (Tty.in_raw_mode) tcsetattr(Tty.in_fd, TCSANOW, &Tty.saved);
    signal(sig, SIG_DFL);
    raise(sig);
}

void install_signal_handlers() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_forwarded_signal;
    sa.sa_flags = SA_RESTART;
    for (int sig : forwarded_signals)
        sigaction(sig, &sa, nullptr);
    sa.sa_handler = on_fatal_signal;
    sa.sa_flags = SA_RESETHAND;
    for (int sig : fatal_signals)
        sigaction(sig, &sa, nullptr);
    // A write to a pipe or FIFO whose reader has gone (a printer, say) fails with EPIPE and is
    // reported, instead of killing the program on the alternate screen in raw mode.
    signal(SIGPIPE, SIG_IGN);
}

void restore_signal_handlers() {
    for (int sig : forwarded_signals)
        signal(sig, SIG_DFL);
    for (int sig : fatal_signals)
        signal(sig, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
}

// Redraws the whole terminal from what it showed, in its new size.
void redraw_in_full() {
    Tty.size = query_size();
    if (!Tty.on_program_screen || !Tty.have_shown) return;
    std::string out;
    render_frame(nullptr, Tty.shown, Tty.size, out, &Tty.frame_end);
    write_all(out);
}

// Acts on the signals that the handler passed on.
void handle_signals(KeyQueue& q) {
    unsigned char sigs[64];
    ssize_t n = read(Tty.signal_pipe[0], sigs, sizeof sigs);
    for (ssize_t i = 0; i < n; ++i) {
        switch (sigs[i]) {
            case SIGWINCH:
                redraw_in_full();
                break;
            case SIGCONT:
                enter_raw_mode();
                redraw_in_full();
                break;
            case SIGINT:
                push_key_code(q, 3);
                break;
            default:
                end_program(128 + sigs[i]);
        }
    }
}

int esc_delay_from_environment() {
    const char* v = std::getenv("ESCDELAY");
    if (v == nullptr || *v == '\0') return 25;
    char* end = nullptr;
    long ms = std::strtol(v, &end, 10);
    if (*end != '\0' || ms < 0) return 25;
    return static_cast<int>(std::min(ms, 10000L));
}

class TerminalBackend : public ConsoleBackend {
  public:
    TerminalSize terminal_size() override { return Tty.size; }

    void present(const Screen& s) override {
        if (Tty.on_program_screen && Tty.have_shown && s == Tty.shown) return;
        std::string out;
        if (!Tty.on_program_screen) {
            out = enter_screen_sequence;
            Tty.on_program_screen = true;
            Tty.have_shown = false;
        }
        render_frame(Tty.have_shown ? &Tty.shown : nullptr, s, Tty.size, out, &Tty.frame_end);
        write_all(out);
        Tty.shown = s;
        Tty.have_shown = true;
    }

    void wait_for_input(int timeout_ms, bool, KeyQueue& q) override {
        int start_count = q.count;
        int64_t deadline = timeout_ms < 0 ? -1 : clock_ms(CLOCK_MONOTONIC) + timeout_ms;
        for (;;) {
            int64_t now = clock_ms(CLOCK_MONOTONIC);
            int64_t wait = deadline < 0 ? -1 : std::max<int64_t>(deadline - now, 0);
            if (decoder_pending(Tty.decoder)) {
                int64_t esc_left =
                    std::max<int64_t>(Tty.pending_since_ms + Tty.esc_delay_ms - now, 0);
                wait = wait < 0 ? esc_left : std::min(wait, esc_left);
            }
            pollfd fds[2] = {{Tty.in_fd, POLLIN, 0}, {Tty.signal_pipe[0], POLLIN, 0}};
            int r = poll(fds, 2, static_cast<int>(std::min<int64_t>(wait, 1 << 30)));
            if (r < 0 && errno != EINTR) end_program(1);
            if (r > 0 && (fds[1].revents & POLLIN)) handle_signals(q);
            if (r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) read_keys(q);
            now = clock_ms(CLOCK_MONOTONIC);
            if (decoder_pending(Tty.decoder) && now - Tty.pending_since_ms >= Tty.esc_delay_ms) {
                decode_timeout(Tty.decoder, q);
            }
            if (q.count > start_count) return;
            if (deadline >= 0 && now >= deadline) return;
        }
    }

    int64_t monotonic_ms() override { return clock_ms(CLOCK_MONOTONIC); }

    TimeOfDay time_of_day() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        tm local{};
        localtime_r(&ts.tv_sec, &local);
        TimeOfDay t;
        t.hours = local.tm_hour;
        t.minutes = local.tm_min;
        t.seconds = local.tm_sec;
        t.milliseconds = static_cast<int>(ts.tv_nsec / 1000000);
        t.hundredths = t.milliseconds / 10;
        return t;
    }

    void leave_program_screen() override {
        leave_alternate_screen();
        write_all("\x1b[H\x1b[2J");
    }

    void finish(const std::string& last_text) override {
        leave_alternate_screen();
        write_all(last_text);
        write_all("\x1b[0m\x1b[?25h");
        leave_raw_mode();
        restore_signal_handlers();
    }

    int run_child(const char* const argv[]) override {
        leave_alternate_screen();
        leave_raw_mode();
        // As system() does: the child takes Ctrl-C and Ctrl-\ as its own; the editor waits.
        struct sigaction ignore {
        }, old_int{}, old_quit{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &old_int);
        sigaction(SIGQUIT, &ignore, &old_quit);
        // The child's end wakes the wait below through the signal pipe, as SIGTERM does.
        struct sigaction child_ended {
        }, old_chld{};
        child_ended.sa_handler = on_forwarded_signal;
        child_ended.sa_flags = SA_RESTART | SA_NOCLDSTOP;
        sigemptyset(&child_ended.sa_mask);
        sigaction(SIGCHLD, &child_ended, &old_chld);
        pid_t pid = 0;
        int status = -1;
        int ending_signal = 0;
        if (start_child_process(argv, ChildStreams{}, pid) == 0)
            ending_signal = wait_for_child(pid, status);
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
        sigaction(SIGCHLD, &old_chld, nullptr);
        // The modes found at start stay the ones given back at the end, whatever the child left.
        enter_raw_mode();
        Tty.size = query_size();
        if (ending_signal != 0) end_program(128 + ending_signal);
        return status;
    }

  private:
    // Waits for child `pid` to end, its status in `status`. A SIGTERM or SIGHUP meanwhile is
    // passed on to the child, and returned once it has ended: the program ends with it too.
    static int wait_for_child(pid_t pid, int& status) {
        int ending_signal = 0;
        for (;;) {
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) return ending_signal;
            if (done < 0 && errno != EINTR) {
                status = -1;
                return ending_signal;
            }
            pollfd p = {Tty.signal_pipe[0], POLLIN, 0};
            if (poll(&p, 1, -1) <= 0) continue;
            unsigned char sigs[64];
            ssize_t n = read(Tty.signal_pipe[0], sigs, sizeof sigs);
            for (ssize_t i = 0; i < n; ++i) {
                if (sigs[i] != SIGTERM && sigs[i] != SIGHUP) continue;
                ending_signal = sigs[i];
                kill(pid, sigs[i]);
            }
        }
    }

    static void read_keys(KeyQueue& q) {
        uint8_t buf[4096];
        ssize_t n = read(Tty.in_fd, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            end_program(128 + SIGHUP);  // the terminal is gone
        }
        if (n <= 0) return;
        decode_keys(Tty.decoder, buf, static_cast<size_t>(n), q);
        // The Escape delay counts from the last byte: a sequence still open waits that long
        // for its next byte.
        if (decoder_pending(Tty.decoder)) Tty.pending_since_ms = clock_ms(CLOCK_MONOTONIC);
    }
};

TerminalBackend Backend;

}  // namespace

ConsoleBackend* open_terminal_backend(const char* program) {
    const char* term = std::getenv("TERM");
    bool dumb = term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
    if (!isatty(Tty.in_fd) || !isatty(Tty.out_fd) || dumb ||
        tcgetattr(Tty.in_fd, &Tty.saved) != 0) {
        std::fprintf(stderr, "%s: ohjelma tarvitsee päätteen (vakiosyöte ja -tuloste).\n", program);
        return nullptr;
    }
    if (pipe2(Tty.signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "%s: %s\n", program, std::strerror(errno));
        return nullptr;
    }
    Tty.esc_delay_ms = esc_delay_from_environment();
    Tty.size = query_size();
    install_signal_handlers();
    enter_raw_mode();
    return &Backend;
}
