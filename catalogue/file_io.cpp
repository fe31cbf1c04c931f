// The file plumbing, on plain POSIX calls; whole writes go through console/fd_io.
#include "catalogue/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "console/failure.h"
#include "console/fd_io.h"

namespace {

// Opens `path` with `flags`, writes `content`, flushes and closes it; mode `new_mode` on a file
// it creates, or the permission bits of `keep_mode_of` when that names a regular file.
int write_flushed(const std::string& path, std::string_view content, int flags, mode_t new_mode,
                  const std::string* keep_mode_of) {
    int fd = open(path.c_str(), flags | O_WRONLY | O_CLOEXEC | O_NOCTTY, new_mode);
    if (fd < 0) return file_error(errno, FileAccess::write);
    struct stat old;
    bool keeps =
        keep_mode_of != nullptr && stat(keep_mode_of->c_str(), &old) == 0 && S_ISREG(old.st_mode);
    int error = 0;
    if ((keeps && fchmod(fd, old.st_mode & 07777) != 0) || !write_whole(fd, content) ||
        fsync(fd) != 0)
        error = file_error(errno, FileAccess::write);
    // After close fails with EINTR the descriptor is closed all the same, and the data is flushed.
    if (close(fd) != 0 && error == 0 && errno != EINTR)
        error = file_error(errno, FileAccess::write);
    return error;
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

int open_regular_file(const std::string& path, size_t& size, int& error, std::string* reason) {
    // Opening a FIFO for reading would wait for a writer: it is opened without waiting, looked
    // at, and refused.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        int err = errno;
        error = file_error(err, FileAccess::read);
        if (reason != nullptr) *reason = system_reason(err);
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
        return -1;
    }
    size = static_cast<size_t>(st.st_size);
    error = 0;
    return fd;
}

int read_whole_file(const std::string& path, std::string& content) {
    content.clear();
    size_t size = 0;
    int error = 0;
    int fd = open_regular_file(path, size, error);
    if (fd < 0) return error;
    content.resize(size);
    size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, content.data() + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = file_error(errno, FileAccess::read);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    content.resize(done);
    return error;
}

bool may_write_file(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return errno == ENOENT;
    return access(path.c_str(), W_OK) == 0;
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

int write_file_flushed(const std::string& path, std::string_view content, mode_t new_mode) {
    return write_flushed(path, content, O_CREAT | O_TRUNC | O_NOFOLLOW, new_mode, nullptr);
}

int sync_directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    // A directory that cannot be opened cannot be flushed: the rename in it may not outlast a
    // crash, which the caller must hear of.
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return file_error(errno, FileAccess::write);
    int error = fsync(fd) != 0 && errno != EINVAL && errno != EROFS
                    ? file_error(errno, FileAccess::write)
                    : 0;
    if (close(fd) != 0 && error == 0 && errno != EINTR)
        error = file_error(errno, FileAccess::write);
    return error;
}

int write_beside(const std::string& path, const std::string& beside, std::string_view content,
                 mode_t new_mode) {
    unlink(beside.c_str());  // a file left by an earlier run must not lend its permissions
    int error = write_flushed(beside, content, O_CREAT | O_EXCL, new_mode, &path);
    if (error != 0) unlink(beside.c_str());
    return error;
}

int rename_over(const std::string& beside, const std::string& path) {
    if (rename(beside.c_str(), path.c_str()) != 0) return file_error(errno, FileAccess::write);
    return sync_directory_of(path);
}

int replace_file_durably(const std::string& path, std::string_view content,
                         const std::string& beside, mode_t new_mode) {
    // A write-protected file keeps its content: the rename would pass over its permissions.
    if (!may_write_file(path)) return error_access_denied;
    int error = write_beside(path, beside, content, new_mode);
    if (error == 0) error = rename_over(beside, path);
    if (error != 0) unlink(beside.c_str());
    return error;
}

int replace_file_atomically(const std::string& link_or_path, std::string_view content) {
    static unsigned serial = 0;
    char* real = realpath(link_or_path.c_str(), nullptr);
    std::string path = real != nullptr ? real : link_or_path;
    std::free(real);
    size_t slash = path.rfind('/');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    // The process and a count make the name this replacement's own.
    std::string beside = path.substr(0, base) + "." + path.substr(base) + ".tmp-" +
                         std::to_string(getpid()) + "-" + std::to_string(++serial);
    return replace_file_durably(path, content, beside, 0644);
}

int overwrite_file_in_place(const std::string& path, std::string_view content) {
    return write_flushed(path, content, O_TRUNC, 0, nullptr);
}
