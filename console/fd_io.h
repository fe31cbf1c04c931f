// Writing to a descriptor whole: what the terminal, the printer and the catalogue's files all
// need, through interrupted and partial writes.
#pragma once

#include <string_view>

// Writes all of `bytes` to `fd`, going on after interruptions and partial writes and, on a
// descriptor that would block, waiting until it takes more. False with errno set when a write
// fails; a write that takes nothing fails with ENOSPC.
bool write_whole(int fd, std::string_view bytes);
