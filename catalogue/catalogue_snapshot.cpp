// The stamps of the catalogue's lists and journal, the shared hold of the editor's lock, and the
// reading of both lists as one snapshot.
#include "catalogue/catalogue_snapshot.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "catalogue/catalogue_path.h"
#include "catalogue/file_io.h"
#include "catalogue/journal.h"
#include "console/failure.h"

namespace {

// A replacement takes milliseconds; a reader that keeps meeting one gives up after half a
// second, so that a signal is still answered soon.
constexpr int read_attempts = 50;
constexpr int retry_pause_ms = 10;

int64_t nanoseconds(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The stamp of the file at `path` (a link is stamped as the file it leads to, which is what a
// read of it gets).
FileStamp stamp_file(const std::string& path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return FileStamp{};
    return FileStamp{
        true, st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

FileStamp stamp_catalogue_file(const char* dos_path) {
    return stamp_file(resolve_catalogue_path(dos_path).path);
}

}  // namespace

CatalogueStamp stamp_catalogue() {
    return CatalogueStamp{stamp_catalogue_file(game_list_path), stamp_catalogue_file(tip_list_path),
                          stamp_file(program_dir_prefix() + journal_file_name)};
}

int hold_catalogue_lock_shared() {
    size_t size = 0;
    int error = 0;
    int fd = open_regular_file_at(AT_FDCWD, program_dir_prefix() + lock_file_name, size, error,
                                  nullptr, true);
    if (fd < 0) return -1;
    while (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        close(fd);
        return -1;
    }
    return fd;
}

void release_catalogue_lock(int fd) {
    if (fd >= 0) close(fd);
}

CatalogueStamp read_catalogue_consistently(const std::function<void()>& read) {
    for (int attempt = 1;; ++attempt) {
        int hold = hold_catalogue_lock_shared();
        CatalogueStamp before = stamp_catalogue();
        read();
        CatalogueStamp after = stamp_catalogue();
        release_catalogue_lock(hold);
        if (after == before || held_error() != 0 || attempt == read_attempts) return before;
        poll(nullptr, 0, retry_pause_ms);
    }
}
