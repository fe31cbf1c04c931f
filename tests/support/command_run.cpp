// Running a program on pipes: a fork, the child's environment and directory set before the exec,
// and one poll loop that writes its input and reads its output and error until both end.
#include "support/command_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

CommandRun run_command(const std::vector<std::string>& argv, const std::string& cwd,
                       const std::vector<std::string>& env, const std::string& input,
                       int timeout_ms) {
    CommandRun r;
    int in[2], out[2], err[2];
    // A result returned from here still has exit_code -1, the sign of a run that never started.
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child must drop its copy of in[1] above all: while it held a write end of its own
        // input, it would never read an end of file there.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        // The caller's own settings do not leak in: the run gets only what `env` names.
        for (const char* name : {"PELIKONSTI_DIR", "XDG_DATA_HOME", "VISUAL", "EDITOR"})
            unsetenv(name);
        // Set after the removals, so `env` can give one of those four names again. putenv keeps
        // the pointer itself, which stays good because the child's copy of the strings lives until
        // the exec.
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // No PATH search is made, and a relative argv[0] is looked up from `cwd`, since the chdir
        // has been done. A failed chdir shows up as exit code 126, a failed exec as 127.
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent closes the child's ends, or its reads of out[0] and err[0] would never give end
    // of file and each run would last until the deadline.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return r;
    }
    // A child that ends without reading its input then makes the write fail with EPIPE instead of
    // killing the test program. The setting stays for the whole process.
    signal(SIGPIPE, SIG_IGN);
    // A blocking write of a long input could wait on a child that is itself stuck on a full output
    // pipe; this way a write takes what fits and the loop goes back to reading.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    int to_child = in[1];
    if (input.empty()) {
        close(to_child);
        to_child = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int from[2] = {out[0], err[0]};
    std::string* into[2] = {&r.out, &r.err};
    while (from[0] >= 0 || from[1] >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        // poll skips negative descriptors and gives them revents 0, so closed ends can keep their
        // places in the array.
        pollfd fds[3] = {{from[0], POLLIN, 0}, {from[1], POLLIN, 0}, {to_child, POLLOUT, 0}};
        // After an interrupted poll the revents are still 0, so the round does nothing and the
        // time left is worked out anew.
        if (poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up counts too: what is left in the pipe is read first, and only a read of 0
            // bytes closes this end.
            if (from[i] < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            ssize_t n = read(from[i], buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(from[i]);
                from[i] = -1;
            }
        }
        if (to_child >= 0 && fds[2].revents != 0) {
            ssize_t n = write(to_child, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            // Closing is what tells the child that its input is complete.
            if (n < 0 || written == input.size()) {
                close(to_child);
                to_child = -1;
            }
        }
    }
    for (int fd : {from[0], from[1], to_child})
        if (fd >= 0) close(fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit with 3 gives 3; a run killed at the deadline by SIGKILL, signal 9, gives 137.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}
