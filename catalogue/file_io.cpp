// The file plumbing, on plain POSIX calls; whole writes go through console/fd_io.
#include "catalogue/file_io.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "console/failure.h"
#include "console/fd_io.h"

namespace {

// Closes `fd`, which an operation that ended with `error` wrote or flushed: `error`, or when
// that is 0 and the close failed, the close's. After close fails with EINTR the descriptor is
// closed all the same, and the data is flushed.
int close_written(int fd, int error) {
    if (close(fd) != 0 && error == 0 && errno != EINTR) return file_error(errno, FileAccess::write);
    return error;
}

// Opens `name` in `dir` with `flags`, writes `content`, flushes and closes it; mode `new_mode` on
// a file it creates, or the permission bits of `keep_mode_of` in `dir` when that names a regular
// file. When the open fails, its errno goes to `open_errno` if that is given (else it is 0).
int write_flushed(int dir, const std::string& name, std::string_view content, int flags,
                  mode_t new_mode, const std::string* keep_mode_of, int* open_errno = nullptr) {
    int fd = openat(dir, name.c_str(), flags | O_WRONLY | O_CLOEXEC | O_NOCTTY, new_mode);
    if (open_errno != nullptr) *open_errno = fd < 0 ? errno : 0;
    if (fd < 0) return file_error(errno, FileAccess::write);
    struct stat old;
    bool keeps = keep_mode_of != nullptr && fstatat(dir, keep_mode_of->c_str(), &old, 0) == 0 &&
                 S_ISREG(old.st_mode);
    int error = 0;
    if ((keeps && fchmod(fd, old.st_mode & 07777) != 0) || !write_whole(fd, content) ||
        fsync(fd) != 0)
        error = file_error(errno, FileAccess::write);
    return close_written(fd, error);
}

// Writes all of `bytes` at `offset` of the open file; false with errno set.
bool write_whole_at(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        ssize_t n = pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
        offset += n;
    }
    return true;
}

}  // namespace

int file_error(int err, FileAccess access) {
    bool writing = access == FileAccess::write;
    switch (err) {
        case ENOENT:
            return writing ? error_path_not_found : error_file_not_found;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return error_path_not_found;
        case EMFILE:
        case ENFILE:
            return error_too_many_open_files;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
        case EBUSY:
            return error_access_denied;
        default:
            return writing ? error_disk_write : error_disk_read;
    }
}

std::string hidden_path_beside(const std::string& path, std::string_view suffix) {
    size_t slash = path.rfind('/');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, base) + "." + path.substr(base) + std::string(suffix);
}

int open_regular_file_at(int dir, const std::string& name, size_t& size, int& error,
                         std::string* reason, bool refuse_link, bool* refused) {
    // Opening a FIFO for reading would wait for a writer: it is opened without waiting, looked
    // at, and refused.
    int fd = openat(dir, name.c_str(),
                    O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (refuse_link ? O_NOFOLLOW : 0));
    if (fd < 0) {
        int err = errno;
        bool link = refuse_link && err == ELOOP;
        error = link ? error_access_denied : file_error(err, FileAccess::read);
        if (reason != nullptr) *reason = link ? "Symbolinen linkki" : system_reason(err);
        if (refused != nullptr) *refused = link;
        return -1;
    }
    struct stat st;
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    int err = errno;
    int flags = regular ? fcntl(fd, F_GETFL) : -1;
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        if (regular) err = errno;
        bool other = !regular && fstat(fd, &st) == 0;
        close(fd);
        error = other || regular ? error_access_denied : file_error(err, FileAccess::read);
        if (reason != nullptr)
            *reason = !other                ? system_reason(err)
                      : S_ISDIR(st.st_mode) ? system_reason(EISDIR)
                                            : "Ei tavallinen tiedosto (FIFO, laite tai pistoke)";
        if (refused != nullptr) *refused = other;
        return -1;
    }
    size = static_cast<size_t>(st.st_size);
    error = 0;
    if (refused != nullptr) *refused = false;
    return fd;
}

int open_regular_file(const std::string& path, size_t& size, int& error, std::string* reason) {
    return open_regular_file_at(AT_FDCWD, path, size, error, reason, false);
}

int read_open_file(int fd, size_t size, std::string& content) {
    content.resize(size);
    size_t done = 0;
    int error = 0;
    while (done < size) {
        ssize_t n = read(fd, content.data() + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = file_error(errno, FileAccess::read);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    content.resize(done);
    return error;
}

int read_whole_file_at(int dir, const std::string& name, std::string& content, bool refuse_link) {
    content.clear();
    size_t size = 0;
    int error = 0;
    int fd = open_regular_file_at(dir, name, size, error, nullptr, refuse_link);
    if (fd < 0) return error;
    error = read_open_file(fd, size, content);
    close(fd);
    return error;
}

int read_whole_file(const std::string& path, std::string& content) {
    return read_whole_file_at(AT_FDCWD, path, content, false);
}

bool may_write_file_at(int dir, const std::string& name) {
    struct stat st;
    if (fstatat(dir, name.c_str(), &st, 0) != 0) return errno == ENOENT;
    return faccessat(dir, name.c_str(), W_OK, 0) == 0;
}

bool is_lasting_error(int error) {
    return error == error_access_denied || error == error_path_not_found;
}

int open_anonymous_file(std::string_view content) {
    const char* dir = getenv("TMPDIR");
    std::string pattern =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/pelikonsti-XXXXXX";
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    unlink(pattern.c_str());
    if (!write_whole(fd, content) || lseek(fd, 0, SEEK_SET) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

std::vector<std::string> leftovers_of_ended_processes(const std::string& dir,
                                                      std::string_view prefix) {
    std::vector<std::string> found;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return found;
    while (const dirent* e = readdir(d)) {
        std::string_view name = e->d_name;
        if (!name.starts_with(prefix)) continue;
        std::string_view rest = name.substr(prefix.size());
        size_t digits = rest.find_first_not_of("0123456789");
        std::string_view id = rest.substr(0, digits);
        if (id.empty() || id.size() > 9 || id[0] == '0' ||
            (digits != std::string_view::npos && rest[digits] != '-'))
            continue;
        // A process that runs under another user still runs (EPERM).
        pid_t pid = static_cast<pid_t>(std::stol(std::string(id)));
        if (kill(pid, 0) != 0 && errno == ESRCH) found.emplace_back(name);
    }
    closedir(d);
    return found;
}

int write_file_flushed(const std::string& path, std::string_view content, mode_t new_mode) {
    // A FIFO in its place is not waited on: with no reader the open fails at once.
    return write_flushed(AT_FDCWD, path, content, O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK,
                         new_mode, nullptr);
}

int create_file_flushed(const std::string& path, std::string_view content, mode_t new_mode,
                        bool& exists) {
    int open_errno = 0;
    int error = write_flushed(AT_FDCWD, path, content, O_CREAT | O_EXCL | O_NOFOLLOW, new_mode,
                              nullptr, &open_errno);
    exists = open_errno == EEXIST;
    // Only a file this call made is removed: a failed open leaves whatever has the name.
    if (error != 0 && open_errno == 0) unlink(path.c_str());
    return error;
}

int sync_directory(const std::string& dir) {
    // A directory that cannot be opened cannot be flushed: the rename in it may not outlast a
    // crash, which the caller must hear of.
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return file_error(errno, FileAccess::write);
    return close_written(fd, sync_directory_fd(fd));
}

int sync_directory_fd(int fd) {
    return fsync(fd) != 0 && errno != EINVAL && errno != EROFS
               ? file_error(errno, FileAccess::write)
               : 0;
}

int sync_directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return sync_directory(slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash));
}

namespace {

// Flushes `dir`, where `name` was just renamed or removed: the descriptor, or for AT_FDCWD the
// directory that holds the path `name`.
int sync_directory_holding(int dir, const std::string& name) {
    return dir == AT_FDCWD ? sync_directory_of(name) : sync_directory_fd(dir);
}

}  // namespace

int write_beside_at(int dir, const std::string& name, const std::string& beside,
                    std::string_view content, mode_t new_mode) {
    // A file left by an earlier run must not lend its permissions.
    unlinkat(dir, beside.c_str(), 0);
    int error = write_flushed(dir, beside, content, O_CREAT | O_EXCL | O_NOFOLLOW, new_mode, &name);
    if (error != 0) unlinkat(dir, beside.c_str(), 0);
    return error;
}

int rename_over_at(int dir, const std::string& beside, const std::string& name) {
    if (renameat(dir, beside.c_str(), dir, name.c_str()) != 0)
        return file_error(errno, FileAccess::write);
    return sync_directory_holding(dir, name);
}

int rename_over(const std::string& beside, const std::string& path) {
    return rename_over_at(AT_FDCWD, beside, path);
}

int erase_file_at(int dir, const std::string& name) {
    if (unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT)
        return file_error(errno, FileAccess::write);
    return sync_directory_holding(dir, name);
}

int replace_file_durably_at(int dir, const std::string& name, std::string_view content,
                            const std::string& beside, mode_t new_mode) {
    // A write-protected file keeps its content: the rename would pass over its permissions.
    if (!may_write_file_at(dir, name)) return error_access_denied;
    int error = write_beside_at(dir, name, beside, content, new_mode);
    if (error == 0) error = rename_over_at(dir, beside, name);
    if (error != 0) unlinkat(dir, beside.c_str(), 0);
    return error;
}

int replace_file_durably(const std::string& path, std::string_view content,
                         const std::string& beside, mode_t new_mode) {
    return replace_file_durably_at(AT_FDCWD, path, content, beside, new_mode);
}

int replace_file_atomically(const std::string& link_or_path, std::string_view content) {
    static unsigned serial = 0;
    char* real = realpath(link_or_path.c_str(), nullptr);
    std::string path = real != nullptr ? real : link_or_path;
    std::free(real);
    // The process and a count make the name this replacement's own.
    std::string beside = hidden_path_beside(
        path, temporary_infix + std::to_string(getpid()) + "-" + std::to_string(++serial));
    return replace_file_durably(path, content, beside, 0644);
}

int overwrite_file_in_place(const std::string& path, std::string_view content) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return file_error(errno, FileAccess::write);
    // The part beyond the old length goes first, then the old bytes are written over, and the
    // length is cut last: a write that fails (the disk full) leaves the old content readable.
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0) error = file_error(errno, FileAccess::write);
    size_t old_size = error == 0 ? static_cast<size_t>(st.st_size) : 0;
    if (error == 0 && content.size() > old_size &&
        !write_whole_at(fd, content.substr(old_size), static_cast<off_t>(old_size))) {
        error = file_error(errno, FileAccess::write);
        if (ftruncate(fd, static_cast<off_t>(old_size)) != 0)
            error = file_error(errno, FileAccess::write);
    }
    if (error == 0 &&
        (!write_whole_at(fd, content.substr(0, std::min(content.size(), old_size)), 0) ||
         ftruncate(fd, static_cast<off_t>(content.size())) != 0 || fsync(fd) != 0))
        error = file_error(errno, FileAccess::write);
    return close_written(fd, error);
}
