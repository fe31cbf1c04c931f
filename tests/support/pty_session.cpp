// The pseudo-terminal session: the program runs as a session leader on the slave side with its
// standard error on a pipe; the test keeps the master, which it reads into a libvterm screen,
// and also the slave, so that the terminal's modes can be read after the program has ended and
// reads of the master never fail with EIO then. The program is not reaped before the session
// ends (waitid with WNOWAIT only looks), so that its process group can still be killed whole.
#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// How long send() waits for the program to take its input.
constexpr int send_timeout_ms = 10000;
// After the program has ended: how long no output must come before all of it is taken as
// read (the kernel hands the last bytes over asynchronously), and the most time to spend.
constexpr int drain_quiet_ms = 100;
constexpr int drain_timeout_ms = 2000;
// The longest one pump() spends reading output that keeps coming.
constexpr int max_read_ms = 50;

// Why the child could not run the program, sent to the parent over a close-on-exec pipe.
struct StartFailure {
    enum Step { change_directory, execute } step;
    int error;
};

// Milliseconds from now until `deadline`, never negative.
int ms_until(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

Clock::time_point ms_from_now(int ms) {
    return Clock::now() + std::chrono::milliseconds(ms);
}

// Marks `fd` close-on-exec, so that no other session's child inherits it.
void set_close_on_exec(int fd) {
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

void set_nonblocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// The modes of a freshly opened login terminal, as `stty sane` sets them, in UTF-8.
termios login_termios() {
    termios t{};
    t.c_iflag = BRKINT | ICRNL | IXON | IMAXBEL | IUTF8;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = CS8 | CREAD | HUPCL;
    t.c_lflag = ISIG | ICANON | IEXTEN | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE;
    t.c_cc[VINTR] = 0x03;
    t.c_cc[VQUIT] = 0x1C;
    t.c_cc[VERASE] = 0x7F;
    t.c_cc[VKILL] = 0x15;
    t.c_cc[VEOF] = 0x04;
    t.c_cc[VSTART] = 0x11;
    t.c_cc[VSTOP] = 0x13;
    t.c_cc[VSUSP] = 0x1A;
    t.c_cc[VREPRINT] = 0x12;
    t.c_cc[VWERASE] = 0x17;
    t.c_cc[VLNEXT] = 0x16;
    t.c_cc[VDISCARD] = 0x0F;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    return t;
}

// Whether the environment entry `entry` ("NAME=value") names the variable `name`.
bool names_variable(const std::string& entry, std::string_view name) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
           entry[name.size()] == '=';
}

// Removes the variable `name` from `env`.
void remove_variable(std::vector<std::string>& env, std::string_view name) {
    std::erase_if(env, [&](const std::string& e) { return names_variable(e, name); });
}

// Sets `entry` ("NAME=value") in `env`, replacing the variable's earlier value.
void set_variable(std::vector<std::string>& env, const std::string& entry) {
    remove_variable(env, std::string_view(entry).substr(0, entry.find('=')));
    env.push_back(entry);
}

// The child's environment: the test's own without the variables that would change how the
// programs behave, then the terminal's defaults, then the caller's changes.
std::vector<std::string> child_environment(const PtyOptions& o) {
    static const char* const leaking[] = {"COLUMNS",        "LINES",        "VISUAL",
                                          "EDITOR",         "ESCDELAY",     "PELIKONSTI_PRINTER",
                                          "PELIKONSTI_DIR", "XDG_DATA_HOME"};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        bool leaks = entry.starts_with("LC_") ||
                     std::any_of(std::begin(leaking), std::end(leaking),
                                 [&](const char* name) { return names_variable(entry, name); });
        if (!leaks) env.push_back(entry);
    }
    set_variable(env, "TERM=xterm-256color");
    set_variable(env, "LANG=C.UTF-8");
    set_variable(env, "LC_ALL=C.UTF-8");
    for (const std::string& entry : o.env)
        set_variable(env, entry);
    for (const std::string& name : o.unset)
        remove_variable(env, name);
    return env;
}

// Pointers to the strings of `v`, ended by a null, as exec wants them.
std::vector<char*> c_strings(std::vector<std::string>& v) {
    std::vector<char*> p;
    for (std::string& s : v)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// The child's side of the fork: takes the terminal and runs the program, or reports why not.
[[noreturn]] void run_child(int slave, int stderr_w, int report_w, const char* cwd, char** argv,
                            char** envp) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(stderr_w, STDERR_FILENO);
    // Ignored signals and the signal mask survive exec; the program must start with neither.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig)
        ::signal(sig, SIG_DFL);
    StartFailure failure{StartFailure::change_directory, 0};
    if (cwd[0] == '\0' || chdir(cwd) == 0) {
        environ = envp;
        execvp(argv[0], argv);
        failure.step = StartFailure::execute;
    }
    failure.error = errno;
    ssize_t ignored = write(report_w, &failure, sizeof failure);
    (void)ignored;
    _exit(127);
}

}  // namespace

PtySession::~PtySession() {
    if (pid_ > 0) {
        // The group too: whatever the program started and left behind ends with the session.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        auto deadline = ms_from_now(5000);
        while (waitpid(pid_, nullptr, WNOHANG) == 0 && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    for (int fd : {master_fd_, slave_fd_, stderr_fd_}) {
        if (fd >= 0) close(fd);
    }
}

testing::AssertionResult PtySession::start(const PtyOptions& o) {
    if (pid_ > 0) return testing::AssertionFailure() << "the session has already started";
    if (o.argv.empty()) return testing::AssertionFailure() << "no program to start";
    master_fd_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_fd_ < 0 || grantpt(master_fd_) != 0 || unlockpt(master_fd_) != 0) {
        return testing::AssertionFailure() << "posix_openpt: " << std::strerror(errno);
    }
    set_close_on_exec(master_fd_);
    const char* slave_name = ptsname(master_fd_);
    slave_fd_ = slave_name ? open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (slave_fd_ < 0) return testing::AssertionFailure() << "open pty: " << std::strerror(errno);
    termios modes = login_termios();
    winsize size{static_cast<unsigned short>(o.rows), static_cast<unsigned short>(o.cols), 0, 0};
    if (tcsetattr(slave_fd_, TCSANOW, &modes) != 0 || ioctl(master_fd_, TIOCSWINSZ, &size) != 0) {
        return testing::AssertionFailure() << "setting up the pty: " << std::strerror(errno);
    }
    termios_at_start = termios_snapshot();

    int err_pipe[2];
    int report_pipe[2];
    if (pipe(err_pipe) != 0) return testing::AssertionFailure() << "pipe: " << std::strerror(errno);
    if (pipe(report_pipe) != 0) {
        close(err_pipe[0]);
        close(err_pipe[1]);
        return testing::AssertionFailure() << "pipe: " << std::strerror(errno);
    }
    for (int fd : {err_pipe[0], err_pipe[1], report_pipe[0], report_pipe[1]}) {
        set_close_on_exec(fd);
    }
    stderr_fd_ = err_pipe[0];

    // Everything the child needs is made before the fork, which leaves it only system calls.
    std::vector<std::string> args = o.argv;
    std::vector<std::string> env = child_environment(o);
    std::vector<char*> argv = c_strings(args);
    std::vector<char*> envp = c_strings(env);
    pid_t pid = fork();
    if (pid == 0) {
        run_child(slave_fd_, err_pipe[1], report_pipe[1], o.cwd.c_str(), argv.data(), envp.data());
    }
    int fork_error = errno;
    close(err_pipe[1]);
    close(report_pipe[1]);
    if (pid < 0) {
        close(report_pipe[0]);
        return testing::AssertionFailure() << "fork: " << std::strerror(fork_error);
    }

    // The report pipe closes at a successful exec, or brings the reason it failed.
    StartFailure failure{};
    ssize_t n;
    do {
        n = read(report_pipe[0], &failure, sizeof failure);
    } while (n < 0 && errno == EINTR);
    close(report_pipe[0]);
    if (n == static_cast<ssize_t>(sizeof failure)) {
        waitpid(pid, nullptr, 0);
        const char* step = failure.step == StartFailure::execute ? "cannot run " : "cannot enter ";
        const std::string& what = failure.step == StartFailure::execute ? o.argv[0] : o.cwd;
        return testing::AssertionFailure() << step << what << ": " << std::strerror(failure.error);
    }
    pid_ = pid;
    set_nonblocking(master_fd_);
    set_nonblocking(stderr_fd_);
    screen_ = std::make_unique<VtScreen>(o.rows, o.cols);
    screen_->feed(o.terminal_setup);
    screen_->take_replies();
    answer_queries_ = o.answer_queries;
    return testing::AssertionSuccess();
}

void PtySession::send(std::string_view bytes) {
    pending_input_ += bytes;
    auto deadline = ms_from_now(send_timeout_ms);
    while (!pending_input_.empty() && master_fd_ >= 0) {
        if (Clock::now() >= deadline) {
            ADD_FAILURE() << "the program did not take " << pending_input_.size()
                          << " bytes of input within " << send_timeout_ms << " ms";
            pending_input_.clear();
            return;
        }
        pump(std::min(20, ms_until(deadline)));
    }
}

bool PtySession::pump(int wait_ms) {
    bool got_output = false;
    int timeout = wait_ms;
    // Reading ends after a while even if more is ready, so that a program that never stops
    // writing cannot hold the test here.
    std::optional<Clock::time_point> read_until;
    while (!read_until || Clock::now() < *read_until) {
        pollfd fds[2];
        nfds_t n = 0;
        int master_at = -1;
        int stderr_at = -1;
        if (master_fd_ >= 0 && !output_ended_) {
            short events = pending_input_.empty() ? POLLIN : POLLIN | POLLOUT;
            master_at = static_cast<int>(n);
            fds[n++] = pollfd{master_fd_, events, 0};
        }
        if (stderr_fd_ >= 0) {
            stderr_at = static_cast<int>(n);
            fds[n++] = pollfd{stderr_fd_, POLLIN, 0};
        }
        int ready = poll(fds, n, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        if (!read_until) read_until = ms_from_now(max_read_ms);
        timeout = 0;
        if (master_at >= 0 && (fds[master_at].revents & (POLLIN | POLLHUP | POLLERR))) {
            got_output = read_output() || got_output;
        }
        if (master_at >= 0 && (fds[master_at].revents & POLLOUT)) write_input();
        if (stderr_at >= 0 && fds[stderr_at].revents != 0 && !read_stderr()) {
            close(stderr_fd_);
            stderr_fd_ = -1;
        }
    }
    return got_output;
}

bool PtySession::read_output() {
    char buf[65536];
    bool got = false;
    for (int chunk = 0; chunk < 4; ++chunk) {
        ssize_t n = read(master_fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        if (n <= 0) {
            // EIO once no process holds the slave; the slave is held here, so only oddities.
            output_ended_ = true;
            break;
        }
        all_output.append(buf, static_cast<size_t>(n));
        screen_->feed(std::string_view(buf, static_cast<size_t>(n)));
        got = true;
    }
    std::string replies = screen_->take_replies();
    if (answer_queries_) pending_input_ += replies;
    return got;
}

bool PtySession::read_stderr() {
    char buf[4096];
    for (;;) {
        ssize_t n = read(stderr_fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        if (n <= 0) return false;
        all_stderr.append(buf, static_cast<size_t>(n));
    }
}

void PtySession::write_input() {
    ssize_t n = write(master_fd_, pending_input_.data(), pending_input_.size());
    if (n > 0) {
        pending_input_.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        pending_input_.clear();
    }
}

bool PtySession::check_exit() {
    if (exit_status_) return true;
    if (pid_ <= 0) return false;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        return false;
    }
    if (info.si_pid == 0) return false;
    exit_status_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    return true;
}

void PtySession::drain_after_exit() {
    auto deadline = ms_from_now(drain_timeout_ms);
    auto quiet_since = Clock::now();
    while (Clock::now() < deadline) {
        if (pump(std::min(20, ms_until(deadline)))) {
            quiet_since = Clock::now();
        } else if (stderr_fd_ < 0 &&
                   Clock::now() - quiet_since >= std::chrono::milliseconds(drain_quiet_ms)) {
            return;
        }
    }
}

testing::AssertionResult PtySession::wait_for_settle(int quiet_ms, int timeout_ms) {
    if (!screen_) return testing::AssertionFailure() << "the session has not started";
    auto deadline = ms_from_now(timeout_ms);
    auto quiet_until = ms_from_now(quiet_ms);
    for (;;) {
        if (Clock::now() >= quiet_until) return testing::AssertionSuccess();
        if (Clock::now() >= deadline) {
            return testing::AssertionFailure()
                   << "the output did not pause for " << quiet_ms << " ms within " << timeout_ms
                   << " ms; the screen:\n"
                   << screen_->dump();
        }
        if (pump(std::min(ms_until(quiet_until), ms_until(deadline)))) {
            quiet_until = ms_from_now(quiet_ms);
        }
    }
}

testing::AssertionResult PtySession::send_and_wait_read(std::string_view bytes, int timeout_ms) {
    if (!screen_) return testing::AssertionFailure() << "the session has not started";
    long before = io_counts().read;
    if (before < 0) return testing::AssertionFailure() << "the program's read count is unknown";
    send(bytes);
    auto deadline = ms_from_now(timeout_ms);
    for (;;) {
        long read = io_counts().read - before;
        if (read >= static_cast<long>(bytes.size())) return testing::AssertionSuccess();
        if (Clock::now() >= deadline) {
            return testing::AssertionFailure()
                   << "the program read " << read << " of " << bytes.size()
                   << " typed bytes within " << timeout_ms << " ms; the screen:\n"
                   << screen_->dump();
        }
        pump(std::min(5, ms_until(deadline)));
    }
}

testing::AssertionResult PtySession::wait_for_text(std::string_view utf8, int timeout_ms) {
    if (!screen_) return testing::AssertionFailure() << "the session has not started";
    auto deadline = ms_from_now(timeout_ms);
    for (;;) {
        if (screen_contains(utf8)) return testing::AssertionSuccess();
        if (check_exit()) {
            drain_after_exit();
            if (screen_contains(utf8)) return testing::AssertionSuccess();
            return testing::AssertionFailure()
                   << "the program ended (status " << *exit_status_ << ") without showing \""
                   << utf8 << "\"; the screen:\n"
                   << screen_->dump() << "standard error:\n"
                   << all_stderr;
        }
        if (Clock::now() >= deadline) {
            return testing::AssertionFailure() << "\"" << utf8 << "\" did not appear within "
                                               << timeout_ms << " ms; the screen:\n"
                                               << screen_->dump();
        }
        pump(std::min(20, ms_until(deadline)));
    }
}

int PtySession::wait_for_exit(int timeout_ms) {
    if (pid_ <= 0) {
        ADD_FAILURE() << "the session has not started";
        return -1;
    }
    auto deadline = ms_from_now(timeout_ms);
    while (!check_exit()) {
        if (Clock::now() >= deadline) {
            ADD_FAILURE() << "the program did not end within " << timeout_ms
                          << " ms and was killed; the screen:\n"
                          << screen_->dump();
            kill(-pid_, SIGKILL);
            kill(pid_, SIGKILL);
            auto kill_deadline = ms_from_now(5000);
            while (!check_exit() && Clock::now() < kill_deadline)
                pump(5);
            return -1;
        }
        pump(std::min(20, ms_until(deadline)));
    }
    drain_after_exit();
    return *exit_status_;
}

void PtySession::resize(int rows, int cols) {
    // Output written for the old size is read at the old size, as a real terminal would.
    pump(0);
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    if (ioctl(master_fd_, TIOCSWINSZ, &size) != 0) {
        ADD_FAILURE() << "TIOCSWINSZ: " << std::strerror(errno);
    }
    screen_->resize(rows, cols);
}

size_t PtySession::send_unread(std::string_view bytes) {
    size_t taken = 0;
    while (taken < bytes.size()) {
        ssize_t n = write(master_fd_, bytes.data() + taken, bytes.size() - taken);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        taken += static_cast<size_t>(n);
    }
    return taken;
}

bool PtySession::ended_within(int timeout_ms) {
    auto deadline = ms_from_now(timeout_ms);
    while (!check_exit()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void PtySession::set_terminal_nonblocking() {
    set_nonblocking(slave_fd_);
}

void PtySession::signal(int sig) {
    if (pid_ > 0 && kill(pid_, sig) != 0) ADD_FAILURE() << "kill: " << std::strerror(errno);
}

bool PtySession::running() {
    return pid_ > 0 && !check_exit();
}

int PtySession::unread_output() const {
    int n = 0;
    if (ioctl(master_fd_, FIONREAD, &n) != 0) ADD_FAILURE() << "FIONREAD: " << std::strerror(errno);
    return n;
}

PtySession::IoCounts PtySession::io_counts() const {
    IoCounts counts;
    std::ifstream io("/proc/" + std::to_string(pid_) + "/io");
    std::string name;
    long value = 0;
    while (io >> name >> value) {
        if (name == "rchar:") counts.read = value;
        if (name == "wchar:") counts.written = value;
    }
    return counts;
}

bool PtySession::screen_contains(std::string_view utf8) const {
    if (!screen_) return false;
    for (int y = 1; y <= screen_->rows(); ++y) {
        if (screen_->row_text(y).find(utf8) != std::string::npos) return true;
    }
    return false;
}

std::string PtySession::termios_snapshot() const {
    termios t{};
    if (slave_fd_ < 0 || tcgetattr(slave_fd_, &t) != 0) return "";
    char field[24];
    std::snprintf(field, sizeof field, "%lx", static_cast<unsigned long>(t.c_iflag));
    std::string s = field;
    for (tcflag_t flags : {t.c_oflag, t.c_cflag, t.c_lflag}) {
        std::snprintf(field, sizeof field, ":%lx", static_cast<unsigned long>(flags));
        s += field;
    }
    for (cc_t c : t.c_cc) {
        std::snprintf(field, sizeof field, ":%lx", static_cast<unsigned long>(c));
        s += field;
    }
    return s;
}

testing::AssertionResult terminal_given_back(const PtySession& pty) {
    std::string modes = pty.termios_snapshot();
    if (modes != pty.termios_at_start)
        return testing::AssertionFailure()
               << "terminal modes " << modes << ", at start " << pty.termios_at_start;
    if (pty.screen().on_alternate_screen())
        return testing::AssertionFailure() << "still on the alternate screen";
    if (!pty.screen().cursor_visible()) return testing::AssertionFailure() << "cursor hidden";
    return testing::AssertionSuccess();
}
