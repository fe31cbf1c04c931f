// Writing to a descriptor whole: what the terminal, the printer and the catalogue's files all
// need, through interrupted and partial writes.
#pragma once

#include <string_view>

// What a whole write watches besides its descriptor while that takes no more: `other_fd`, with
// `on_other` called whenever it is readable (the terminal's signal pipe), and `limit_ms`, which
// gives the longest it may wait now (-1: no limit); a wait that runs out fails with ETIMEDOUT.
struct WriteWait {
    int other_fd = -1;
    void (*on_other)() = nullptr;
    int (*limit_ms)() = nullptr;
};

// Writes all of `bytes` to `fd`, going on after interruptions and partial writes and, on a
// descriptor that would block, waiting until it takes more. False with errno set when a write
// fails; a write that takes nothing fails with ENOSPC.
bool write_whole(int fd, std::string_view bytes, const WriteWait& wait = {});
