// Child processes through posix_spawn, with their signals set back to the defaults.
#include "console/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// One function turns the stream choices into spawn file actions and signal attributes and starts
// the child; the other calls it, then blocks until that child ends.
extern char** environ;

int start_child_process(const char* const argv[], const ChildStreams& streams, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (streams.input_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, streams.input_fd, STDIN_FILENO);
    if (streams.discard_output) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // File actions run in the child in the order added, so standard error copies the
        // descriptor just opened on /dev/null.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    } else if (streams.output_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, streams.output_fd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, streams.output_fd, STDERR_FILENO);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t every, none;
    sigfillset(&every);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &every);
    posix_spawnattr_setsigmask(&attr, &none);
    // Without these flags the spawn ignores both sets, and the child inherits this program's
    // ignored and blocked signals.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    int error =
        posix_spawnp(&pid, argv[0], &actions, &attr, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

int run_child_process(const char* const argv[], const ChildStreams& streams, int& status) {
    status = -1;
    pid_t pid = 0;
    if (int error = start_child_process(argv, streams, pid); error != 0) return error;
    int waited = 0;
    while (waitpid(pid, &waited, 0) < 0) {
        // A caught signal can interrupt the wait while the child still runs, so only other errors
        // end it.
        if (errno != EINTR) return errno;
    }
    // This is the raw wait status: exit code 3 must be extracted with WEXITSTATUS.
    status = waited;
    return 0;
}
