// The terminal backend, and the only place that touches termios, ioctl and the program's signal
// handlers (a child's signals are set in child_process.cpp beside it). It puts the terminal in
// raw mode, shows the program's screen on the alternate screen through the renderer, decodes
// keys with the key decoder, wakes on SIGWINCH to redraw in the new size, suspends on Ctrl-Z and
// takes the terminal again at each continuation, and gives the terminal back as it found it on
// every way out: a regular end, a run-time error, Ctrl-C, SIGTERM, SIGHUP and SIGQUIT, and a
// crash. The key wait polls the terminal and a pipe that the signal handlers write to, with the
// next deadline as its timeout, so that no signal can slip in unseen between a look and the
// wait; a handler only writes its signal's number to the pipe and keeps the few counts that the
// wait and a suspension read.
#include "console/tty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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

// What the terminal is sent to give the screen back (then the cursor shape, then the normal
// screen), and to enter the program's screen.
constexpr char leave_screen_sequence[] = "\x1b[0m\x1b[?25h";
constexpr char normal_screen_sequence[] = "\x1b[?1049l";
constexpr char enter_screen_sequence[] = "\x1b[?1049h";
// xterm's "Meta sends Escape", so that Alt keys come as ESC and a letter, and its alternate
// scroll mode, in which the mouse wheel sends Up and Down on the alternate screen: saved and set
// while the program owns the terminal, set again after a stop, restored when it gives the
// terminal back. Terminals that do not know the modes ignore these.
constexpr char take_modes_sequence[] = "\x1b[?1036s\x1b[?1036h\x1b[?1007s\x1b[?1007h";
constexpr char set_modes_sequence[] = "\x1b[?1036h\x1b[?1007h";
constexpr char give_back_modes_sequence[] = "\x1b[?1036r\x1b[?1007r";
// Asked once, just before the program's screen first shows, on the user's own screen: the
// cursor style (DECRQSS for DECSCUSR), then the primary device attributes, which every
// terminal answers, so that their answer says that no other is coming.
constexpr char query_sequence[] = "\x1bP$q q\x1b\\\x1b[c";
// The cursor shape of the PC's text cursor, set only where the terminal has told its own shape,
// which is given back.
constexpr char underline_shape_sequence[] = "\x1b[4 q";
constexpr int answer_wait_ms = 200;   // how long a give-back waits for those answers at most
constexpr int ending_write_ms = 500;  // how long the last output may take once the end has come

// What the give-back text gives back of the cursor shape: the style reported at start, -1 for
// nothing; before it is first made, leave_text_unmade.
constexpr int leave_text_unmade = -2;

struct TerminalState {
    int in_fd = 0;
    int out_fd = 1;  // a file of its own on the terminal, non-blocking, where one could be opened
    termios saved{};
    bool in_raw_mode = false;
    bool on_program_screen = false;  // the terminal shows the alternate screen
    Screen shown;                    // what the terminal shows now, when have_shown
    bool have_shown = false;
    Renderer renderer;  // what the last frame left, beside the frame shown
    // The bytes of a frame, kept with their memory from frame to frame. A present is never
    // entered again during its write: signals that come then are only noted, or end the program.
    std::string frame_bytes;
    TerminalSize size;
    KeyDecoder decoder;
    int64_t pending_since_ms = 0;  // when the last byte of an unfinished sequence came
    int esc_delay_ms = 25;
    int signal_pipe[2] = {-1, -1};  // each signal handled writes its number here
    bool queries_sent = false;
    bool answers_awaited = false;     // a give-back has waited for the answers once
    bool shape_set = false;           // the cursor has the underline shape, to be given back
    int64_t ending_deadline_ms = -1;  // once the program ends on a signal: the last output's
    bool finishing = false;           // the program has ended and gives the terminal back
    int late_signal = 0;              // a deadly signal that came while it did
    // Kept by the handlers: that a signal came (a handler may run as poll returns, after it
    // looked at the pipe), how many continuations (SIGCONT) came, and how many had come at the
    // last stop request (SIGTSTP), so that a continuation between the request and the stop
    // shows. Then the continuations that the program has acted on.
    volatile sig_atomic_t signal_came = 0;
    volatile sig_atomic_t continues = 0;
    volatile sig_atomic_t continues_at_stop_request = 0;
    sig_atomic_t continues_handled = 0;
    // What the signal handlers found since the key wait last looked.
    bool resized = false;
    bool continued = false;
    bool suspend_asked = false;
    int interrupts = 0;
    // The give-back text of the screen, kept ready for the crash handler, which may not build it.
    char leave_text[48] = {};
    size_t leave_text_length = 0;
    int leave_text_shape = leave_text_unmade;  // the cursor shape it gives back, as shape_key
    // The local time of the last second asked for: the clock asks several times a second.
    time_t local_second = -1;
    tm local_time{};
};
TerminalState Tty;

const int forwarded_signals[] = {SIGWINCH, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCONT, SIGTSTP};
const int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

int64_t clock_ms(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void note_signals();
[[noreturn]] void end_on_signal(int sig);

// While the terminal takes no output: the signals that came are looked at (a deadly one ends
// the program, and so does SIGINT here); once the program is ending, the wait has a limit.
void on_signal_while_writing() {
    note_signals();
    if (Tty.interrupts > 0 && Tty.ending_deadline_ms < 0) end_on_signal(SIGINT);
}

int write_wait_limit_ms() {
    if (Tty.ending_deadline_ms < 0) return -1;
    return static_cast<int>(
        std::max<int64_t>(Tty.ending_deadline_ms - clock_ms(CLOCK_MONOTONIC), 0));
}

// Writes all of `bytes` to the terminal, waiting while it takes no more (also where another
// program has made the terminal non-blocking) and acting on signals meanwhile; a terminal that
// is gone is not an error here, since there is nobody left to tell.
void write_all(std::string_view bytes) {
    write_whole(Tty.out_fd, bytes,
                WriteWait{Tty.signal_pipe[0], on_signal_while_writing, write_wait_limit_ms});
}

TerminalSize query_size() {
    winsize ws{};
    if (ioctl(Tty.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        return {ws.ws_row, ws.ws_col};
    return {25, 80};
}

// The cursor shape to give back: the one the terminal reported, where the program set its own.
std::string shape_restore_sequence() {
    if (!Tty.shape_set) return "";
    return "\x1b[" + std::to_string(Tty.decoder.cursor_style) + " q";
}

// The cursor shape that the give-back text has to give back now, as leave_text_shape keeps it.
int shape_key() {
    return Tty.shape_set ? Tty.decoder.cursor_style : -1;
}

// Keeps the crash handler's give-back text up to date; it changes only with the cursor shape.
void update_leave_text() {
    if (Tty.leave_text_shape == shape_key()) return;
    Tty.leave_text_shape = shape_key();
    std::string text = leave_screen_sequence + shape_restore_sequence() + normal_screen_sequence;
    Tty.leave_text_length = std::min(text.size(), sizeof Tty.leave_text);
    std::memcpy(Tty.leave_text, text.data(), Tty.leave_text_length);
}

// Raw input: every byte as it comes, no echo, no output processing (the renderer sends CR LF
// itself), and of the keys that raise signals only Ctrl-Z, which suspends as in every terminal
// program; Ctrl-C is read as a key.
void set_raw_mode() {
    termios raw = Tty.saved;
    raw.c_iflag &= ~(BRKINT | ICRNL | INPCK | ISTRIP | IXON | INLCR | IGNCR);
    raw.c_oflag &= ~OPOST;
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~(ECHO | ICANON | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_cc[VINTR] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VSUSP] = 26;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(Tty.in_fd, TCSANOW, &raw);
}

// Raw mode, with the terminal's modes saved and taken.
void take_terminal() {
    set_raw_mode();
    Tty.in_raw_mode = true;
    write_all(take_modes_sequence);
}

// After a stop the modes are taken again: the shell that had the terminal meanwhile may have set
// its own.
void retake_terminal() {
    if (!Tty.in_raw_mode) {
        take_terminal();
        return;
    }
    set_raw_mode();
    write_all(set_modes_sequence);
}

// Waits a little for the answers to the queries, once, where they have not all come, so that
// they do not reach the shell as typed text when the program ends soon after its start. Keys
// read meanwhile are dropped: the terminal is about to be given away.
void await_answers() {
    if (!Tty.queries_sent || Tty.answers_awaited || !Tty.in_raw_mode) return;
    Tty.answers_awaited = true;
    int64_t deadline = clock_ms(CLOCK_MONOTONIC) + answer_wait_ms;
    KeyQueue dropped;
    while (!Tty.decoder.attributes_reported) {
        int64_t left = deadline - clock_ms(CLOCK_MONOTONIC);
        if (left <= 0) return;
        pollfd fd{Tty.in_fd, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
        uint8_t buf[256];
        ssize_t n = read(Tty.in_fd, buf, sizeof buf);
        if (n <= 0) return;
        decode_keys(Tty.decoder, buf, static_cast<size_t>(n), dropped);
        dropped.count = 0;
    }
}

void leave_alternate_screen() {
    if (!Tty.on_program_screen) return;
    await_answers();
    update_leave_text();
    write_all(std::string_view(Tty.leave_text, Tty.leave_text_length));
    Tty.shape_set = false;
    Tty.on_program_screen = false;
    Tty.have_shown = false;
    update_leave_text();
}

// Gives the terminal back in the modes found at start.
void give_back_terminal() {
    leave_alternate_screen();
    if (!Tty.in_raw_mode) return;
    write_all(give_back_modes_sequence);
    tcsetattr(Tty.in_fd, TCSANOW, &Tty.saved);
    Tty.in_raw_mode = false;
}

// Passes the signal on to the key wait, which polls the pipe. The handlers block each other's
// signals, so that the counts are theirs alone.
void on_forwarded_signal(int sig) {
    int saved_errno = errno;
    Tty.signal_came = 1;
    if (sig == SIGCONT) Tty.continues = Tty.continues + 1;
    if (sig == SIGTSTP) Tty.continues_at_stop_request = Tty.continues;
    unsigned char b = static_cast<unsigned char>(sig);
    if (write(Tty.signal_pipe[1], &b, 1) < 0) {
        // The pipe is full: signals are already waiting to be seen.
    }
    errno = saved_errno;
}

// A crash: the terminal is given back with async-signal-safe calls only, then the signal takes
// its default course.
void on_fatal_signal(int sig) {
    if (Tty.on_program_screen) {
        if (write(Tty.out_fd, Tty.leave_text, Tty.leave_text_length) < 0) {
        }
    }
    if (Tty.in_raw_mode) {
        if (write(Tty.out_fd, give_back_modes_sequence, sizeof give_back_modes_sequence - 1) < 0) {
        }
        tcsetattr(Tty.in_fd, TCSANOW, &Tty.saved);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// The action of a forwarded signal: on_forwarded_signal, which the others wait for.
struct sigaction forwarded_action() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    for (int sig : forwarded_signals)
        sigaddset(&sa.sa_mask, sig);
    sigaddset(&sa.sa_mask, SIGCHLD);
    sa.sa_handler = on_forwarded_signal;
    sa.sa_flags = SA_RESTART;
    return sa;
}

void install_signal_handlers() {
    struct sigaction sa = forwarded_action();
    for (int sig : forwarded_signals)
        sigaction(sig, &sa, nullptr);
    sigemptyset(&sa.sa_mask);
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

// Ends the program on a deadly signal: the terminal is given back, within a bounded time even
// when it takes no output, and the exit code is 128 + the signal.
[[noreturn]] void end_on_signal(int sig) {
    Tty.ending_deadline_ms = clock_ms(CLOCK_MONOTONIC) + ending_write_ms;
    end_program(128 + sig);
}

// Notes one signal that a handler passed on, as note_signals below says.
void note_signal(int sig) {
    switch (sig) {
        case SIGWINCH:
            Tty.resized = true;
            break;
        case SIGCONT:
            // A suspension acts on its own continuation: that one is not noted again.
            if (Tty.continues != Tty.continues_handled) Tty.continued = true;
            break;
        case SIGTSTP:
            Tty.suspend_asked = true;
            break;
        case SIGINT:
            ++Tty.interrupts;
            break;
        case SIGTERM:
        case SIGHUP:
        case SIGQUIT:
            if (Tty.ending_deadline_ms >= 0) break;
            if (!Tty.finishing) end_on_signal(sig);
            Tty.ending_deadline_ms = clock_ms(CLOCK_MONOTONIC) + ending_write_ms;
            Tty.late_signal = sig;
            break;
        default:
            break;  // SIGCHLD of a child that has been waited for
    }
}

// Reads all that the signal handlers passed on: a deadly signal ends the program at once, the
// rest are noted for the key wait. SIGINT is Ctrl-Break there, but while output waits for a
// terminal that takes none it ends the program as the other deadly signals do. The pipe is
// read till it is empty, so that a deadly signal behind a burst of others is seen now.
void note_signals() {
    unsigned char sigs[256];
    for (ssize_t n; (n = read(Tty.signal_pipe[0], sigs, sizeof sigs)) > 0;) {
        for (ssize_t i = 0; i < n; ++i)
            note_signal(sigs[i]);
    }
}

// Whether signals noted since the key wait last acted on them still wait for it: those that
// came while output waited for the terminal.
bool signals_noted() {
    return Tty.resized || Tty.continued || Tty.suspend_asked || Tty.interrupts > 0;
}

// Redraws the whole terminal from what it showed, in its size now.
void redraw_in_full() {
    Tty.size = query_size();
    if (!Tty.on_program_screen || !Tty.have_shown) return;
    std::string out;
    render_frame(nullptr, Tty.shown, Tty.size, out, Tty.renderer);
    write_all(out);
}

// Whether the job has been continued since the last stop request: a shell that knows only a
// wrapper (make, sh -c) stops the wrapper at once and takes the terminal back, and its fg may
// continue the whole job before the program has stopped.
bool continued_since_stop_request() {
    return Tty.continues != Tty.continues_at_stop_request;
}

// The terminal given back to a shell that has taken it already and writes on it: only the modes
// and the cursor, which do not move its text. The screen stays on the alternate screen, where
// the shell's lines now are, and the tty modes are the shell's own.
void give_back_modes_to_shell() {
    if (Tty.on_program_screen) {
        write_all(leave_screen_sequence + shape_restore_sequence());
        Tty.shape_set = false;
        update_leave_text();
    }
    if (Tty.in_raw_mode) write_all(give_back_modes_sequence);
    Tty.in_raw_mode = false;
}

// Ctrl-Z or a SIGTSTP from outside: the terminal is given back as at the end and the process
// stops as job control stops it; when it is continued, it goes back to the program's screen,
// and the continuation takes the terminal again and draws that screen. A job continued before
// the program stopped is not stopped again: nobody would be left to continue it.
void suspend() {
    if (continued_since_stop_request()) return;
    bool was_on_screen = Tty.on_program_screen;
    bool had_shown = Tty.have_shown;
    if (tcgetpgrp(Tty.in_fd) == getpgrp()) {
        give_back_terminal();
    } else {
        give_back_modes_to_shell();
    }
    if (!continued_since_stop_request()) {
        signal(SIGTSTP, SIG_DFL);
        raise(SIGTSTP);
        struct sigaction sa = forwarded_action();
        sigaction(SIGTSTP, &sa, nullptr);
    }
    if (was_on_screen) {
        if (!Tty.on_program_screen) write_all(enter_screen_sequence);
        Tty.on_program_screen = true;
        Tty.have_shown = had_shown;
    }
    Tty.continued = true;
}

// Acts on the signals noted: a suspension, a continuation (the modes taken again, and the size
// read again and the screen redrawn in full as after a resize, as after a stop by SIGSTOP or by
// the shell), a resize, Ctrl-Break. Returns true when the terminal has a new size, which the
// console must see before anything is drawn: the next frame is drawn in full.
bool handle_signals(KeyQueue& q) {
    note_signals();
    if (Tty.suspend_asked) {
        Tty.suspend_asked = false;
        suspend();
    }
    if (Tty.continued) {
        Tty.continued = false;
        Tty.continues_handled = Tty.continues;
        retake_terminal();
        Tty.resized = true;
    }
    for (; Tty.interrupts > 0; --Tty.interrupts)
        push_key_code(q, 3);
    if (!Tty.resized) return false;
    Tty.resized = false;
    TerminalSize before = Tty.size;
    Tty.size = query_size();
    if (Tty.size == before) {
        redraw_in_full();
        return false;
    }
    Tty.have_shown = false;
    return true;
}

// Whether the underline shape is to be set with frame `s`: the terminal has told its own shape,
// which the program gives back, and the frame shows the cursor.
bool shape_due(const Screen& s) {
    return !Tty.shape_set && Tty.decoder.cursor_style >= 0 && cursor_shown(s, Tty.size);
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
        bool set_shape = shape_due(s);
        if (Tty.on_program_screen && Tty.have_shown && s == Tty.shown && !set_shape) return;
        std::string& out = Tty.frame_bytes;
        out.clear();
        if (!Tty.on_program_screen) {
            if (!Tty.queries_sent) out = query_sequence;
            Tty.queries_sent = true;
            out += enter_screen_sequence;
            Tty.on_program_screen = true;
            Tty.have_shown = false;
        }
        render_frame(Tty.have_shown ? &Tty.shown : nullptr, s, Tty.size, out, Tty.renderer);
        if (set_shape) {
            out += underline_shape_sequence;
            Tty.shape_set = true;
        }
        update_leave_text();
        write_all(out);
        Tty.shown = s;
        Tty.have_shown = true;
    }

    void wait_for_input(int timeout_ms, bool, KeyQueue& q) override {
        int start_count = q.count;
        int64_t deadline = timeout_ms < 0 ? -1 : clock_ms(CLOCK_MONOTONIC) + timeout_ms;
        for (;;) {
            int64_t wake = deadline;
            if (decoder_waits(Tty.decoder)) {
                int64_t esc_end = Tty.pending_since_ms + Tty.esc_delay_ms;
                wake = wake < 0 ? esc_end : std::min(wake, esc_end);
            }
            // Signals noted while output waited are acted on before the wait, as are those
            // that the pipe holds.
            if (signals_noted() && handle_signals(q)) return;
            int timeout = -1;
            if (wake >= 0)
                timeout = static_cast<int>(std::max<int64_t>(wake - clock_ms(CLOCK_MONOTONIC), 0));
            pollfd fds[2] = {{Tty.in_fd, POLLIN, 0}, {Tty.signal_pipe[0], POLLIN, 0}};
            Tty.signal_came = 0;
            bool ready = poll(fds, 2, timeout) > 0;
            // A signal whose handler ran as poll returned (Ctrl-Z, and the keys typed after it
            // for the shell) is acted on first; the terminal is looked at again after it.
            if (Tty.signal_came || (ready && (fds[1].revents & POLLIN))) {
                if (handle_signals(q)) return;
            } else if (ready && fds[0].revents != 0) {
                read_keys(q);
            }
            int64_t now = clock_ms(CLOCK_MONOTONIC);
            if (decoder_waits(Tty.decoder) && now - Tty.pending_since_ms >= Tty.esc_delay_ms) {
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
        if (ts.tv_sec != Tty.local_second) {
            localtime_r(&ts.tv_sec, &Tty.local_time);
            Tty.local_second = ts.tv_sec;
        }
        const tm& local = Tty.local_time;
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
        Tty.finishing = true;
        leave_alternate_screen();
        write_all(last_text);
        write_all("\x1b[0m\x1b[?25h");
        give_back_terminal();
        restore_signal_handlers();
        // A deadly signal while the last output waited for the terminal ends the program now.
        if (Tty.late_signal != 0) std::_Exit(128 + Tty.late_signal);
    }

    int run_child(const char* const argv[]) override {
        give_back_terminal();
        // As system() does: the child takes Ctrl-C and Ctrl-\ as its own; the editor waits.
        struct sigaction ignore {
        }, old_int{}, old_quit{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &old_int);
        sigaction(SIGQUIT, &ignore, &old_quit);
        // Ctrl-Z stops the child and this program with it, as the shell's job control does.
        struct sigaction stop_default {
        }, old_stop{};
        stop_default.sa_handler = SIG_DFL;
        sigemptyset(&stop_default.sa_mask);
        sigaction(SIGTSTP, &stop_default, &old_stop);
        // The child's end wakes the wait below through the signal pipe, as SIGTERM does.
        struct sigaction child_ended = forwarded_action(), old_chld{};
        child_ended.sa_flags |= SA_NOCLDSTOP;
        sigaction(SIGCHLD, &child_ended, &old_chld);
        pid_t pid = 0;
        int status = -1;
        int ending_signal = 0;
        if (start_child_process(argv, ChildStreams{}, pid) == 0)
            ending_signal = wait_for_child(pid, status);
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
        sigaction(SIGTSTP, &old_stop, nullptr);
        sigaction(SIGCHLD, &old_chld, nullptr);
        // The modes found at start stay the ones given back at the end, whatever the child left.
        take_terminal();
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
            unsigned char sigs[256];
            for (ssize_t n; (n = read(Tty.signal_pipe[0], sigs, sizeof sigs)) > 0;) {
                for (ssize_t i = 0; i < n; ++i) {
                    if (sigs[i] != SIGTERM && sigs[i] != SIGHUP) continue;
                    ending_signal = sigs[i];
                    kill(pid, sigs[i]);
                }
            }
        }
    }

    // Reads and decodes what the terminal has sent, which poll has found; nothing where another
    // program has made the terminal non-blocking and another reader took it first.
    static void read_keys(KeyQueue& q) {
        uint8_t buf[4096];
        ssize_t n = read(Tty.in_fd, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            end_program(128 + SIGHUP);  // the terminal is gone
        }
        if (n < 0) return;
        decode_keys(Tty.decoder, buf, static_cast<size_t>(n), q);
        // The terminal's answer about its shape may come after the frame that shows the cursor.
        if (Tty.on_program_screen && Tty.have_shown && shape_due(Tty.shown)) {
            write_all(underline_shape_sequence);
            Tty.shape_set = true;
        }
        update_leave_text();
        // The Escape delay counts from the last byte: a sequence still open waits that long
        // for its next byte.
        if (decoder_waits(Tty.decoder)) Tty.pending_since_ms = clock_ms(CLOCK_MONOTONIC);
    }
};

TerminalBackend Backend;

}  // namespace

// A file of the program's own on the terminal of standard output, non-blocking, so that a write
// never blocks the program (the flag is the open file's, so one on standard output would be
// shared with the shell); standard output itself where the terminal cannot be opened again.
int open_output_file() {
    const char* name = ttyname(STDOUT_FILENO);
    if (name == nullptr) return STDOUT_FILENO;
    int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct stat mine {
    }, theirs{};
    if (fd >= 0 && fstat(fd, &mine) == 0 && fstat(STDOUT_FILENO, &theirs) == 0 &&
        S_ISCHR(mine.st_mode) && mine.st_rdev == theirs.st_rdev)
        return fd;
    if (fd >= 0) close(fd);
    return STDOUT_FILENO;
}

ConsoleBackend* open_terminal_backend(const char* program, bool meta_characters_as_alt) {
    if (!isatty(Tty.in_fd) || !isatty(Tty.out_fd) || tcgetattr(Tty.in_fd, &Tty.saved) != 0) {
        std::fprintf(stderr, "%s: ohjelma tarvitsee päätteen (vakiosyöte ja -tuloste).\n", program);
        return nullptr;
    }
    // A terminal of a type that moves no cursor cannot show the screen; nor can one of no type.
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        std::fprintf(stderr,
                     "%s: päätetyyppiä ei ole annettu (TERM), joten ohjelman ruutua ei voi "
                     "näyttää.\n",
                     program);
        return nullptr;
    }
    if (std::strcmp(term, "dumb") == 0) {
        std::fprintf(stderr, "%s: päätetyyppi dumb (TERM) ei pysty näyttämään ohjelman ruutua.\n",
                     program);
        return nullptr;
    }
    if (pipe2(Tty.signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "%s: %s\n", program, std::strerror(errno));
        return nullptr;
    }
    Tty.out_fd = open_output_file();
    Tty.esc_delay_ms = esc_delay_from_environment();
    Tty.decoder.meta_characters_as_alt = meta_characters_as_alt;
    // The Linux console shows a DCS string as text, and has no cursor styles to ask about.
    Tty.queries_sent = term != nullptr && std::strncmp(term, "linux", 5) == 0;
    Tty.size = query_size();
    install_signal_handlers();
    take_terminal();
    return &Backend;
}
