// Catalogue text files: reading them line by line through a read-ahead buffer, with UTF-8
// files decoded into code page 437 on the way, and replacing a file whole and atomically.
// A file is taken as UTF-8 when its text up to the first Ctrl-Z is valid UTF-8 (no overlong
// forms, no surrogates, nothing above U+10FFFF) and holds at least one multi-byte sequence; a
// byte order mark at its start is skipped. A multi-byte sequence never reads as CR or Ctrl-Z.
#include "catalogue/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "catalogue/catalogue_path.h"
#include "catalogue/journal.h"
#include "console/cp437.h"
#include "console/failure.h"

namespace {

constexpr uint8_t ctrl_z = 26;
constexpr int error_too_many_open_files = 4;
constexpr int utf8_incomplete = -2;  // the bytes so far begin a sequence that goes on

// A file that holds `content` and no name, opened for reading at its start, or -1: a file's
// new content that is still in the journal of an unfinished update reads from here.
int open_memory_file(const std::string& content) {
    const char* dir = getenv("TMPDIR");
    std::string pattern =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/pelikonsti-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) return -1;
    unlink(pattern.c_str());
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    size_t done = 0;
    while (done < content.size()) {
        ssize_t w = write(fd, content.data() + done, content.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            close(fd);
            return -1;
        }
        done += static_cast<size_t>(w);
    }
    if (lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The run-time error number for a failed open().
int open_error(int err) {
    switch (err) {
        case ENOENT:
            return error_file_not_found;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return error_path_not_found;
        case EMFILE:
        case ENFILE:
            return error_too_many_open_files;
        case EACCES:
        case EPERM:
        case EISDIR:
            return error_access_denied;
        default:
            return error_disk_read;
    }
}

// Decodes the UTF-8 sequence at `p` (`n` bytes available, p[0] >= 0x80) into a code point and
// its length; -1 for an invalid sequence, utf8_incomplete when `n` ends inside a valid start.
long decode_utf8(const uint8_t* p, size_t n, size_t& length) {
    uint8_t lead = p[0];
    uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    long c;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return -1;
    }
    for (size_t i = 1; i < length; ++i) {
        if (i >= n) return utf8_incomplete;
        uint8_t b = p[i];
        if (i == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return -1;
        c = (c << 6) | (b & 0x3F);
    }
    return c;
}

// How many of the `n` bytes at `p` are plain ASCII before the first that is not, counted a
// block of 32 at a time so that plain text passes at memory speed.
size_t ascii_prefix(const uint8_t* p, size_t n) {
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        uint64_t w[4];
        std::memcpy(w, p + i, sizeof w);
        if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) != 0) break;
    }
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

// Classifies the whole text of the open file without moving its position: 1 UTF-8, 0 code
// page 437, -1 a read error. The file's buffer serves as scratch space.
int detect_utf8(TextFile& f) {
    off_t offset = 0;
    bool multi_byte = false;
    for (;;) {
        size_t left = f.size - static_cast<size_t>(offset);
        ssize_t n = left == 0 ? 0 : pread(f.fd, f.buffer, std::min(sizeof f.buffer, left), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) return multi_byte ? 1 : 0;
        size_t count = static_cast<size_t>(n), i = 0;
        // Only the text before a Ctrl-Z counts.
        const void* z = std::memchr(f.buffer, ctrl_z, count);
        size_t text =
            z != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(z) - f.buffer) : count;
        while (i < text) {
            i += ascii_prefix(f.buffer + i, text - i);
            if (i == text) break;
            size_t length;
            long c = decode_utf8(f.buffer + i, count - i, length);
            if (c == -1) return 0;
            // A sequence cut off at the start of a read can only be cut off by the end of file.
            if (c == utf8_incomplete) {
                if (i == 0) return 0;
                break;
            }
            multi_byte = true;
            i += length;
        }
        if (z != nullptr && i == text) return multi_byte ? 1 : 0;
        offset += static_cast<off_t>(i);
    }
}

// Makes at least `n` bytes available from the buffer position, unless the file ends first;
// returns how many are available. A read error holds error 100.
size_t fill_buffer(TextFile& f, size_t n) {
    size_t have = f.buffer_length - f.buffer_pos;
    if (have >= n) return have;
    std::memmove(f.buffer, f.buffer + f.buffer_pos, have);
    f.buffer_pos = 0;
    f.buffer_length = have;
    while (f.buffer_length < n && f.unread > 0) {
        size_t room = std::min(sizeof f.buffer - f.buffer_length, f.unread);
        ssize_t r = read(f.fd, f.buffer + f.buffer_length, room);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) hold_error(error_disk_read);
        if (r <= 0) break;
        f.buffer_length += static_cast<size_t>(r);
        f.unread -= static_cast<size_t>(r);
    }
    return f.buffer_length - f.buffer_pos;
}

// The next character in code page 437 and the number of bytes it takes in `length`; at the
// end 26 with a length of 0.
uint8_t next_char(TextFile& f, size_t& length) {
    length = 0;
    if (f.ended) return ctrl_z;
    size_t have = f.buffer_length - f.buffer_pos;
    if (have == 0) have = fill_buffer(f, 1);
    if (have == 0 || f.buffer[f.buffer_pos] == ctrl_z) {
        f.ended = true;
        return ctrl_z;
    }
    uint8_t b = f.buffer[f.buffer_pos];
    length = 1;
    if (!f.utf8 || b < 0x80) return b;
    if (have < 4) have = fill_buffer(f, 4);
    size_t sequence;
    long c = decode_utf8(f.buffer + f.buffer_pos, have, sequence);
    // A file changed since it was opened may hold invalid bytes: each reads as "?".
    if (c >= 0) length = sequence;
    int mapped = c < 0 ? -1 : unicode_to_cp437(static_cast<char32_t>(c));
    if (mapped >= 0) return static_cast<uint8_t>(mapped);
    f.read_unknown = true;
    return '?';
}

// True when reads of `f` give nothing: an error is held, or the file is not open (which
// holds error 103).
bool reads_nothing(TextFile& f) {
    if (Failure.held_error != 0) return true;
    if (f.is_open) return false;
    hold_error(error_file_not_open);
    return true;
}

// Takes the rest of the line and its line end, keeping at most `width` characters in `kept`
// when it is given.
void take_line(TextFile& f, std::string* kept, size_t width) {
    for (;;) {
        if (!f.utf8) {
            // Code page 437 text is taken a run of ordinary bytes at a time.
            const uint8_t* start = f.buffer + f.buffer_pos;
            const uint8_t* end = f.buffer + f.buffer_length;
            const void* cr = std::memchr(start, '\r', static_cast<size_t>(end - start));
            const uint8_t* stop = cr != nullptr ? static_cast<const uint8_t*>(cr) : end;
            const void* z = std::memchr(start, ctrl_z, static_cast<size_t>(stop - start));
            if (z != nullptr) stop = static_cast<const uint8_t*>(z);
            size_t run = static_cast<size_t>(stop - start);
            if (kept != nullptr && kept->size() < width)
                kept->append(reinterpret_cast<const char*>(start),
                             std::min(run, width - kept->size()));
            f.buffer_pos += run;
        }
        size_t length;
        uint8_t c = next_char(f, length);
        if (length == 0) return;
        f.buffer_pos += length;
        if (c == '\r') {
            if (next_char(f, length) == '\n' && length != 0) f.buffer_pos += length;
            return;
        }
        if (kept != nullptr && kept->size() < width) *kept += static_cast<char>(c);
    }
}

// Marks `f` closed with an empty buffer.
void reset_text_file(TextFile& f) {
    f.fd = -1;
    f.is_open = false;
    f.open_skipped = false;
    f.utf8 = false;
    f.ended = false;
    f.read_unknown = false;
    f.size = 0;
    f.unread = 0;
    f.buffer_length = 0;
    f.buffer_pos = 0;
}

// The run-time error number for a failed step of replacing a file.
int write_error(int err) {
    switch (err) {
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return error_access_denied;
        case ENOENT:
        case ENOTDIR:
            return error_path_not_found;
        default:
            return error_disk_write;
    }
}

// Writes all of `content` to `fd`; false with errno set on failure.
bool write_all(int fd, std::string_view content) {
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Creates a new temporary file beside `path`; its name is stored in `temp`. -1 with errno set
// on failure.
int create_temp_file(const std::string& path, std::string& temp) {
    static unsigned serial = 0;
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp =
            dir + "." + name + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Flushes the directory that holds `path`, so that a rename in it is on disk.
int sync_directory(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that cannot be opened for reading, or a file system that cannot flush one,
    // leaves the new file in place all the same.
    if (fd < 0) return 0;
    int result = fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : error_disk_write;
    close(fd);
    return result;
}

// Passes the byte order mark at the start of a UTF-8 file.
void skip_byte_order_mark(TextFile& f) {
    if (f.utf8 && fill_buffer(f, 3) >= 3 && std::memcmp(f.buffer, "\xEF\xBB\xBF", 3) == 0)
        f.buffer_pos = 3;
}

}  // namespace

void open_text_file(TextFile& f, std::string_view dos_path) {
    if (f.is_open) close(f.fd);
    reset_text_file(f);
    if (Failure.held_error != 0) {
        f.open_skipped = true;
        return;
    }
    // A file that an unfinished update creates is in the journal before it is on disk.
    ResolvedPath resolved = resolve_catalogue_path(dos_path, true);
    std::string pending;
    int fd = -1;
    if (resolved.error == 0 && pending_file_content(resolved.path, pending)) {
        fd = open_memory_file(pending);
        if (fd < 0) {
            hold_error(error_disk_read);
            return;
        }
        f.size = pending.size();
    } else {
        resolved = resolve_catalogue_path(dos_path);
        int error = resolved.error;
        if (error == 0) fd = open_regular_file(resolved.path, f.size, error);
        if (fd < 0) {
            hold_error(error);
            return;
        }
    }
    f.fd = fd;
    f.unread = f.size;
    int kind = detect_utf8(f);
    if (kind < 0) {
        close(fd);
        reset_text_file(f);
        hold_error(error_disk_read);
        return;
    }
    f.is_open = true;
    f.utf8 = kind == 1;
    skip_byte_order_mark(f);
}

void rewind_text_file(TextFile& f) {
    if (reads_nothing(f)) return;
    if (lseek(f.fd, 0, SEEK_SET) != 0) {
        hold_error(error_disk_read);
        return;
    }
    f.buffer_length = 0;
    f.buffer_pos = 0;
    f.unread = f.size;
    f.ended = false;
    skip_byte_order_mark(f);
}

bool text_file_at_end(TextFile& f) {
    if (Failure.held_error != 0 || !f.is_open) return true;
    size_t length;
    next_char(f, length);
    return length == 0;
}

uint8_t peek_text_char(TextFile& f) {
    if (reads_nothing(f)) return ctrl_z;
    size_t length;
    return next_char(f, length);
}

uint8_t read_text_char(TextFile& f) {
    if (reads_nothing(f)) return ctrl_z;
    size_t length;
    uint8_t c = next_char(f, length);
    f.buffer_pos += length;
    return c;
}

std::string read_text_line(TextFile& f, size_t width) {
    std::string line;
    read_text_line(f, width, line);
    return line;
}

void read_text_line(TextFile& f, size_t width, std::string& line) {
    line.clear();
    if (!reads_nothing(f)) take_line(f, &line, width);
}

void skip_text_line(TextFile& f) {
    if (!reads_nothing(f)) take_line(f, nullptr, 0);
}

int skip_text_lines(TextFile& f, int limit) {
    if (reads_nothing(f)) return 0;
    int count = 0;
    // CR and Ctrl-Z are never part of a UTF-8 sequence, so the raw bytes find the line ends.
    while (count < limit && !text_file_at_end(f)) {
        for (;;) {
            const uint8_t* start = f.buffer + f.buffer_pos;
            size_t have = f.buffer_length - f.buffer_pos;
            const void* cr = std::memchr(start, '\r', have);
            size_t run =
                cr != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(cr) - start) : have;
            if (std::memchr(start, ctrl_z, run) != nullptr) {
                // The line ends the text; take_line reads up to the Ctrl-Z.
                take_line(f, nullptr, 0);
                break;
            }
            f.buffer_pos += run;
            if (cr != nullptr) {
                take_line(f, nullptr, 0);
                break;
            }
            if (fill_buffer(f, 1) == 0) break;
        }
        ++count;
    }
    return count;
}

void close_text_file(TextFile& f) {
    if (!f.is_open) {
        if (!f.open_skipped) Failure.held_error = error_file_not_open;
        f.open_skipped = false;
        return;
    }
    close(f.fd);
    reset_text_file(f);
}

int open_regular_file(const std::string& path, size_t& size, int& error) {
    // Opening a FIFO for reading would wait for a writer: it is opened without waiting, looked
    // at, and refused.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = open_error(errno);
        return -1;
    }
    struct stat st;
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        error = error_access_denied;
        return -1;
    }
    size = static_cast<size_t>(st.st_size);
    error = 0;
    return fd;
}

int read_regular_file(const std::string& path, std::string& content) {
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
        if (n < 0) error = error_disk_read;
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

int replace_file_atomically(const std::string& link_or_path, std::string_view content) {
    // A symbolic link stays: the file it leads to is the one replaced.
    char* real = realpath(link_or_path.c_str(), nullptr);
    std::string path = real != nullptr ? real : link_or_path;
    std::free(real);
    // A write-protected file keeps its content: the rename would pass over its permissions.
    if (!may_write_file(path)) return error_access_denied;
    struct stat old;
    bool had_old = stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    std::string temp;
    int fd = create_temp_file(path, temp);
    if (fd < 0) return write_error(errno);
    bool written = (!had_old || fchmod(fd, old.st_mode & 07777) == 0) && write_all(fd, content) &&
                   fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && written) {
        written = false;
        err = errno;
    }
    if (written && rename(temp.c_str(), path.c_str()) == 0) return sync_directory(path);
    if (written) err = errno;
    unlink(temp.c_str());
    return write_error(err);
}

int overwrite_file_in_place(const std::string& path, std::string_view content) {
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return write_error(errno);
    bool written = write_all(fd, content) && fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && written) {
        written = false;
        err = errno;
    }
    return written ? 0 : write_error(err);
}
