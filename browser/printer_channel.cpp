// The printer channel: where print jobs go, set by PELIKONSTI_PRINTER. A path names a printer
// device or a file, opened at start and kept open, to which each job's bytes are appended raw;
// "|" and a command line runs that command once per job with the job on its standard input;
// unset, each job goes to the system's print spooler as plain text (lp), which its text filter
// lays out for whatever the printer takes. A printer that
// cannot be reached at start does not stop the browser: the failure shows when a job is sent,
// and then ends the program with the run-time error report, whose second line gives the
// system's reason or the command's own words and how to choose a printer. A child's own output
// goes to a temporary file, not to the screen, which it would garble.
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

// How a user chooses a printer: the end of every printing failure's detail.
const char printer_hint[] =
    " Tulostimen voi valita: PELIKONSTI_PRINTER (laite, tiedosto tai |komento) tai lpoptions -d "
    "TULOSTIN.";

// The detail of a failed printing job: `what` failed, then the hint.
std::string printer_detail(const std::string& what) {
    return what + "." + printer_hint;
}

// What a child wrote to the anonymous file `fd`, as one line: its lines joined by " / ",
// blanks at the ends dropped, at most 300 bytes of it.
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

// Runs `argv` (searched in PATH) with `job` on its standard input and its output in an
// anonymous file, and waits for it; a job that cannot be handed over, or a child that does not
// exit with 0, ends the program, with the child's own words in the report's second line, where
// `name` names it. The child reads its job from a file, not a pipe: a command that ends
// without reading all of it cannot kill the browser with SIGPIPE, and the command's exit status
// alone decides whether the job failed.
void run_print_job(const char* const argv[], std::string_view job, const char* location,
                   const std::string& name) {
    int job_fd = open_anonymous_file(job);
    int output_fd = job_fd >= 0 ? open_anonymous_file("") : -1;
    if (output_fd < 0) {
        int err = errno;
        if (job_fd >= 0) close(job_fd);
        runtime_error(error_disk_write, location,
                      printer_detail("Tulostetta ei voi tallentaa väliaikaiseen tiedostoon: " +
                                     system_reason(err)));
    }
    int status = 0;
    int error = run_child_process(argv, ChildStreams{job_fd, false, output_fd}, status);
    close(job_fd);
    std::string message = child_message(output_fd);
    close(output_fd);
    if (error != 0) {
        int code = error == ENOENT   ? error_file_not_found
                   : error == EACCES ? error_access_denied
                                     : error_disk_write;
        runtime_error(code, location,
                      printer_detail(name + " ei käynnisty: " + system_reason(error)));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    std::string ending = WIFEXITED(status)
                             ? "päättyi koodiin " + std::to_string(WEXITSTATUS(status))
                             : "päättyi signaaliin " + std::to_string(WTERMSIG(status));
    runtime_error(error_disk_write, location,
                  printer_detail(name + " " + ending + (message.empty() ? "" : ": " + message)));
}

}  // namespace

void close_printer_channel() {
    if (PrinterChannel.fd >= 0) close(PrinterChannel.fd);
    PrinterChannel = PrinterChannelState{};
}

void open_printer_channel() {
    // A test runs the browser several times in one process; the channel of an earlier run goes.
    close_printer_channel();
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
                runtime_error(file_error(err, FileAccess::write), location,
                              printer_detail(PrinterChannel.target + ": " + system_reason(err)));
            }
            if (!write_whole(PrinterChannel.fd, job)) {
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
            // Typed as text whatever it begins with: a tip that opens with "%!" is no PostScript.
            const char* argv[] = {"lp", "-o", "document-format=text/plain", nullptr};
            run_print_job(argv, job, location, "Tulostusjonon komento lp");
            break;
        }
    }
}
