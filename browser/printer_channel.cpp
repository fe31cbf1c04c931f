// The printer channel: where print jobs go, set by PELIKONSTI_PRINTER. A path names a printer
// device or a file, opened at start and kept open, to which each job's bytes are appended raw;
// "|" and a command line runs that command once per job with the job on its standard input;
// unset, each job goes to the system's print spooler as a raw job (lp -o raw). A printer that
// cannot be reached at start does not stop the browser: the failure shows when a job is sent,
// and then ends the program with the run-time error report. A child's own output goes to
// /dev/null so that it cannot garble the screen.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "browser/printer_channel.h"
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

// Runs `argv` (searched in PATH) with `job` on its standard input and its output in /dev/null,
// and waits for it; a job that cannot be handed over, or a child that does not exit with 0,
// ends the program.
void run_print_job(const char* const argv[], std::string_view job, const char* location) {
    int job_fd = make_job_file(job);
    if (job_fd < 0) runtime_error(error_disk_write, location);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, job_fd, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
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
    if (spawn_error == ENOENT) runtime_error(error_file_not_found, location);
    if (spawn_error == EACCES) runtime_error(error_access_denied, location);
    if (spawn_error != 0) runtime_error(error_disk_write, location);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) runtime_error(error_disk_write, location);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) runtime_error(error_disk_write, location);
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
            if (PrinterChannel.fd < 0) runtime_error(open_error_code(errno), location);
            if (!write_all(PrinterChannel.fd, job)) runtime_error(error_disk_write, location);
            break;
        case PrinterChannelState::command: {
            if (PrinterChannel.target.find_first_not_of(" \t") == std::string::npos)
                runtime_error(error_file_not_found, location);
            const char* argv[] = {"/bin/sh", "-c", PrinterChannel.target.c_str(), nullptr};
            run_print_job(argv, job, location);
            break;
        }
        case PrinterChannelState::spooler: {
            const char* argv[] = {"lp", "-o", "raw", nullptr};
            run_print_job(argv, job, location);
            break;
        }
    }
}
