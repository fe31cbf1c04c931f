// The printer channel: where print jobs go, set by PELIKONSTI_PRINTER. A path names a printer
// device or a file, opened at start and kept open, to which each job's bytes are appended raw;
// "|" and a command line runs that command once per job with the job on its standard input;
// unset, each job goes to the system's print spooler as a raw job (lp -o raw). A printer that
// cannot be reached at start does not stop the browser: the failure shows when a job is sent,
// and then ends the program with the run-time error report. A child's own output goes to
// /dev/null so that it cannot garble the screen.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "browser/printer_channel.h"
#include "catalogue/file_io.h"
#include "console/child_process.h"
#include "console/failure.h"
#include "console/fd_io.h"

PrinterChannelState PrinterChannel;

namespace {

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

// Runs `argv` (searched in PATH) with `job` on its standard input and its output in /dev/null,
// and waits for it; a job that cannot be handed over, or a child that does not exit with 0,
// ends the program. The child reads its job from a file, not a pipe: a command that ends
// without reading all of it cannot kill the browser with SIGPIPE, and the command's exit status
// alone decides whether the job failed.
void run_print_job(const char* const argv[], std::string_view job, const char* location) {
    int job_fd = open_anonymous_file(job);
    if (job_fd < 0) runtime_error(error_disk_write, location);
    int status = 0;
    int error = run_child_process(argv, ChildStreams{job_fd, true}, status);
    close(job_fd);
    if (error == ENOENT) runtime_error(error_file_not_found, location);
    if (error == EACCES) runtime_error(error_access_denied, location);
    if (error != 0) runtime_error(error_disk_write, location);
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
            if (PrinterChannel.fd < 0)
                runtime_error(file_error(errno, FileAccess::write), location);
            if (!write_whole(PrinterChannel.fd, job)) runtime_error(error_disk_write, location);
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
