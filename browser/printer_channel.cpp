// The printer channel: where print jobs go, set by PELIKONSTI_PRINTER. A path names a printer
// device or a file, opened at start and kept open, to which each job's bytes are appended raw;
// "|" and a command line runs that command once per job with the job on its standard input;
// unset, each job goes to the system's print spooler as a raw job (lp -o raw). A printer that
// cannot be reached at start does not stop the browser: the failure shows when a job is sent,
// and then ends the program with the run-time error report, whose second line gives the
// system's reason or the command's own words and how to choose a printer. A child's own output
// goes to a temporary file, not to the screen, which it would garble.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "browser/printing.h"
#include "console/failure.h"

extern char** environ;

PrinterChannelState PrinterChannel;

namespace {

// The run-time error number for a failed open of the printer device or a job file.
int open_error_code(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return error_path_not_found;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return error_access_denied;
        default:
            return error_disk_write;
    }
}

// Opens the printer device, or the file it names, for appending. An existing path is never
// created or truncated; a path that names nothing yet becomes a new file (mode 0644). The open
// does not wait for a device or FIFO that is not ready; writes to it then block as usual.
int open_printer_device(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_CREAT, 0644);
    if (fd < 0) return -1;
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// How a user chooses a printer: the end of every printing failure's detail.
const char printer_hint[] =
    " Tulostimen voi valita: PELIKONSTI_PRINTER (laite, tiedosto tai |komento) tai lpoptions -d "
    "TULOSTIN.";

// The detail of a failed printing job: `what` failed, then the hint.
std::string printer_detail(const std::string& what) {
    return what + "." + printer_hint;
}

// What a child wrote to the unlinked file `fd`, as one line: its lines joined by " / ", blanks
// at the ends dropped, at most 300 bytes of it.
std::string child_message(int fd) {
    char buffer[300];
    ssize_t n = pread(fd, buffer, sizeof buffer, 0);
    std::string text;
    for (ssize_t i = 0; i < n; ++i) {
        char c = buffer[i];
        if (c == '\n') {
            if (!text.empty() && !text.ends_with(" / ")) text += " / ";
        } else if (static_cast<unsigned char>(c) >= 32 || c == '\t') {
            text += c == '\t' ? ' ' : c;
        }
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '/'))
        text.pop_back();
    return text;
}

// Writes all of `bytes` to `fd`; false on a failed write.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t w = write(fd, bytes.data(), bytes.size());
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(w));
    }
    return true;
}

// An unlinked temporary file holding `job`, positioned at its start, or -1. The child reads
// its job from a file, not a pipe: a command that ends without reading all of it cannot kill
// the browser with SIGPIPE, and the command's exit status alone decides whether the job failed.
int make_job_file(std::string_view job) {
    const char* dir = getenv("TMPDIR");
    std::string pattern =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/pelikonsti-job-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) return -1;
    unlink(pattern.c_str());
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (!write_all(fd, job) || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Runs `argv` (searched in PATH) with `job` on its standard input and its output in a temporary
// file, and waits for it; a job that cannot be handed over, or a child that does not exit with
// 0, ends the program. `name` names the command in the report's detail.
void run_print_job(const char* const argv[], std::string_view job, const char* location,
                   const std::string& name) {
    int job_fd = make_job_file(job);
    int output_fd = job_fd >= 0 ? make_job_file("") : -1;
    if (output_fd < 0) {
        int err = errno;
        if (job_fd >= 0) close(job_fd);
        runtime_error(error_disk_write, location,
                      printer_detail("Tulostetta ei voi tallentaa väliaikaiseen tiedostoon: " +
                                     system_reason(err)));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, job_fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output_fd, STDERR_FILENO);
    // The child starts with the signals as a shell command expects them, whatever the browser
    // ignores or blocks.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGTTOU, SIGTTIN})
        sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    int spawn_error =
        posix_spawnp(&pid, argv[0], &actions, &attr, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(job_fd);
    if (spawn_error != 0) {
        close(output_fd);
        int code = spawn_error == ENOENT   ? error_file_not_found
                   : spawn_error == EACCES ? error_access_denied
                                           : error_disk_write;
        runtime_error(code, location,
                      printer_detail(name + " ei käynnisty: " + system_reason(spawn_error)));
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            int err = errno;
            close(output_fd);
            runtime_error(error_disk_write, location,
                          printer_detail(name + ": " + system_reason(err)));
        }
    }
    std::string message = child_message(output_fd);
    close(output_fd);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    std::string ending = WIFEXITED(status)
                             ? "päättyi koodiin " + std::to_string(WEXITSTATUS(status))
                             : "päättyi signaaliin " + std::to_string(WTERMSIG(status));
    runtime_error(error_disk_write, location,
                  printer_detail(name + " " + ending + (message.empty() ? "" : ": " + message)));
}

}  // namespace

void open_printer_channel() {
    // A test runs the browser several times in one process; the channel of an earlier run goes.
    if (PrinterChannel.fd >= 0) close(PrinterChannel.fd);
    PrinterChannel = PrinterChannelState{};
    const char* setting = getenv("PELIKONSTI_PRINTER");
    if (setting == nullptr || *setting == '\0') return;
    if (setting[0] == '|') {
        PrinterChannel.kind = PrinterChannelState::command;
        PrinterChannel.target = setting + 1;
        return;
    }
    PrinterChannel.kind = PrinterChannelState::device;
    PrinterChannel.target = setting;
    PrinterChannel.fd = open_printer_device(PrinterChannel.target);
}

void send_printer_job(std::string_view job, const char* location) {
    switch (PrinterChannel.kind) {
        case PrinterChannelState::device:
            // A device that could not be opened at start may have been switched on since.
            if (PrinterChannel.fd < 0)
                PrinterChannel.fd = open_printer_device(PrinterChannel.target);
            if (PrinterChannel.fd < 0) {
                int err = errno;
                runtime_error(open_error_code(err), location,
                              printer_detail(PrinterChannel.target + ": " + system_reason(err)));
            }
            if (!write_all(PrinterChannel.fd, job)) {
                int err = errno;
                runtime_error(error_disk_write, location,
                              printer_detail(PrinterChannel.target + ": " + system_reason(err)));
            }
            break;
        case PrinterChannelState::command: {
            if (PrinterChannel.target.find_first_not_of(" \t") == std::string::npos)
                runtime_error(error_file_not_found, location,
                              printer_detail("PELIKONSTI_PRINTER nimeää tyhjän komennon"));
            const char* argv[] = {"/bin/sh", "-c", PrinterChannel.target.c_str(), nullptr};
            run_print_job(argv, job, location, "Tulostuskomento " + PrinterChannel.target);
            break;
        }
        case PrinterChannelState::spooler: {
            const char* argv[] = {"lp", "-o", "raw", nullptr};
            run_print_job(argv, job, location, "Tulostusjonon komento lp");
            break;
        }
    }
}
