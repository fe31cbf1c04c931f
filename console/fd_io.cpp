// The whole write to a descriptor.
#include "console/fd_io.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

// Waits until `fd` takes more output; false with errno set when the wait fails or runs out.
bool wait_until_writable(int fd, const WriteWait& wait) {
    for (;;) {
        // Asked afresh on each round: a poll that times out or is interrupted only loops back
        // here, and the wait fails once the limit given is 0.
        int limit = wait.limit_ms != nullptr ? wait.limit_ms() : -1;
        if (limit == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        pollfd p[2] = {{fd, POLLOUT, 0}, {wait.other_fd, POLLIN, 0}};
        int r = poll(p, wait.other_fd >= 0 ? 2 : 1, limit);
        if (r < 0 && errno != EINTR) return false;
        if (r <= 0) continue;
        if (wait.other_fd >= 0 && (p[1].revents & POLLIN) && wait.on_other != nullptr)
            wait.on_other();
        // Any event counts, POLLERR and POLLHUP too, so the next write meets the error and sets
        // errno.
        if (p[0].revents != 0) return true;
    }
}

bool write_whole(int fd, std::string_view bytes, const WriteWait& wait) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_until_writable(fd, wait)) return false;
            continue;
        }
        if (n < 0) return false;
        // Going on after 0 could loop for ever, and write sets no errno for it.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        // If 4 of 10 bytes were taken, the next round writes the last 6.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}
