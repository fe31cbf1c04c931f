// Catalogue text files, read line by line through a read-ahead buffer, with UTF-8 files decoded
// into code page 437 on the way by the codec of console/cp437.h.
// A file is taken as UTF-8 when its text up to the first Ctrl-Z is valid UTF-8 (no overlong
// forms, no surrogates, nothing above U+10FFFF) and holds at least one multi-byte sequence; a
// byte order mark at its start is skipped. A multi-byte sequence never reads as CR or Ctrl-Z.
#include "catalogue/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "catalogue/catalogue_path.h"
#include "catalogue/file_io.h"
#include "catalogue/journal.h"
#include "console/cp437.h"
#include "console/failure.h"

namespace {

constexpr uint8_t ctrl_z = 26;

// How many of the `n` bytes at `p` are plain ASCII before the first that is not, counted a
// block of 32 at a time so that plain text passes at memory speed, then a word of 8.
size_t ascii_prefix(const uint8_t* p, size_t n) {
    constexpr uint64_t high_bits = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        uint64_t w[4];
        std::memcpy(w, p + i, sizeof w);
        if (((w[0] | w[1] | w[2] | w[3]) & high_bits) != 0) break;
    }
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        // The first high bit in memory order marks the first byte that is not ASCII.
        if (uint64_t high = w & high_bits; high != 0)
            return i + static_cast<size_t>(std::endian::native == std::endian::little
                                               ? std::countr_zero(high) / 8
                                               : std::countl_zero(high) / 8);
    }
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

// Classifies the whole text of the open file without moving its position: 1 UTF-8, 0 code
// page 437, -1 a read error. The file's buffer serves as scratch space: each read is checked
// after the bytes of a sequence that the read before it cut off.
int detect_utf8(TextFile& f) {
    Utf8Check check;
    size_t offset = 0, kept = 0;
    for (;;) {
        size_t left = f.size - offset;
        ssize_t n = left == 0 ? 0
                              : pread(f.fd, f.buffer + kept, std::min(sizeof f.buffer - kept, left),
                                      static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        size_t count = static_cast<size_t>(n);
        // Only the text before a Ctrl-Z counts.
        const void* z = std::memchr(f.buffer + kept, ctrl_z, count);
        size_t length = z != nullptr
                            ? static_cast<size_t>(static_cast<const uint8_t*>(z) - f.buffer)
                            : kept + count;
        bool at_end = count == 0 || z != nullptr;
        check.checked = 0;
        check_utf8(check, f.buffer, length, at_end);
        if (!check.valid) return 0;
        if (at_end) return is_utf8_text(check) ? 1 : 0;
        offset += count;
        kept = length - check.checked;
        std::memmove(f.buffer, f.buffer + check.checked, kept);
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
    if (held_error() != 0) return true;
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
    f.byte_order_mark = false;
    f.ended = false;
    f.read_unknown = false;
    f.size = 0;
    f.unread = 0;
    f.buffer_length = 0;
    f.buffer_pos = 0;
}

// Passes the byte order mark at the start of a UTF-8 file.
void skip_byte_order_mark(TextFile& f) {
    if (f.utf8 && fill_buffer(f, 3) >= 3 && std::memcmp(f.buffer, "\xEF\xBB\xBF", 3) == 0) {
        f.buffer_pos = 3;
        f.byte_order_mark = true;
    }
}

// True unless `path`, a path under the program directory, passes a symbolic link on the way that
// leads out of it. Only a path with a link on the way is looked at further; one that is not there
// is left to the opening to report.
bool leads_inside_catalogue(const std::string& path) {
    std::string home = program_dir_prefix();
    bool link = false;
    for (size_t at = home.size(); at <= path.size() && !link; ++at) {
        if (at != path.size() && path[at] != '/') continue;
        struct stat st;
        if (lstat(path.substr(0, at).c_str(), &st) != 0) return true;
        link = S_ISLNK(st.st_mode);
    }
    if (!link) return true;
    char* dir = realpath(home.c_str(), nullptr);
    char* target = realpath(path.c_str(), nullptr);
    std::string inside = dir != nullptr ? dir : "";
    if (!inside.ends_with('/')) inside += '/';
    bool found =
        dir != nullptr && target != nullptr && std::string_view(target).starts_with(inside);
    std::free(dir);
    std::free(target);
    return found;
}

// Opens the file and sets up `f` for reading from its start, its encoding not yet known; false
// when it failed (the error held) or was skipped.
bool open_file_only(TextFile& f, std::string_view dos_path, LinksOut links) {
    if (f.is_open) close(f.fd);
    reset_text_file(f);
    if (held_error() != 0) {
        f.open_skipped = true;
        return false;
    }
    // A file that an unfinished update creates is in the journal before it is on disk. Most
    // openings find no journal, and then need not find the path for a file to come.
    bool journal = update_journal_present();
    ResolvedPath resolved;
    if (journal) resolved = resolve_catalogue_path(dos_path, true);
    std::string pending;
    int fd = -1;
    if (journal && resolved.error == 0 && pending_file_content(resolved.path, pending)) {
        fd = open_anonymous_file(pending);
        if (fd < 0) {
            int err = errno;
            hold_error(error_disk_read, catalogue_file_detail(dos_path, system_reason(err)));
            return false;
        }
        f.size = pending.size();
    } else {
        resolved = resolve_catalogue_path(dos_path);
        if (resolved.error != 0) {
            hold_error(resolved.error,
                       catalogue_file_detail(dos_path, system_reason(resolved.system_error)));
            return false;
        }
        if (links == LinksOut::refused && !leads_inside_catalogue(resolved.path)) {
            hold_error(error_access_denied,
                       catalogue_file_detail(dos_path, "Symbolinen linkki luettelon ulkopuolelle"));
            return false;
        }
        int error = 0;
        std::string reason;
        fd = open_regular_file(resolved.path, f.size, error, &reason);
        if (fd < 0) {
            hold_error(error, catalogue_file_detail(dos_path, reason));
            return false;
        }
    }
    f.fd = fd;
    f.unread = f.size;
    f.is_open = true;
    return true;
}

}  // namespace

TextFile::~TextFile() {
    if (is_open) close(fd);
}

void open_text_file_unread(TextFile& f, std::string_view dos_path, LinksOut links) {
    open_file_only(f, dos_path, links);
}

void open_text_file(TextFile& f, std::string_view dos_path) {
    if (!open_file_only(f, dos_path, LinksOut::followed)) return;
    int fd = f.fd;
    int kind = detect_utf8(f);
    if (kind < 0) {
        int err = errno;
        close(fd);
        reset_text_file(f);
        hold_error(error_disk_read, catalogue_file_detail(dos_path, system_reason(err)));
        return;
    }
    f.utf8 = kind == 1;
    skip_byte_order_mark(f);
}

size_t read_text_bytes(TextFile& f, char* out, size_t n) {
    if (reads_nothing(f)) return 0;
    size_t want = std::min(n, f.unread);
    for (;;) {
        if (want == 0) return 0;
        ssize_t r = read(f.fd, out, want);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            hold_error(error_disk_read);
            return 0;
        }
        f.unread -= static_cast<size_t>(r);
        return static_cast<size_t>(r);
    }
}

void check_utf8(Utf8Check& check, const uint8_t* text, size_t length, bool at_end) {
    size_t i = check.checked;
    while (check.valid && i < length) {
        i += ascii_prefix(text + i, length - i);
        if (i == length) break;
        // The two-byte sequences of the Latin letters (ä, ö) are taken without the decoder.
        if (text[i] >= 0xC2 && text[i] <= 0xDF && i + 1 < length && (text[i + 1] & 0xC0) == 0x80) {
            check.multi_byte = true;
            i += 2;
            continue;
        }
        size_t sequence;
        long c = decode_utf8(text + i, length - i, sequence);
        if (c == utf8_incomplete && !at_end) break;
        if (c < 0) {
            check.valid = false;
            break;
        }
        check.multi_byte = true;
        i += sequence;
    }
    check.checked = i;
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
    if (held_error() != 0 || !f.is_open) return true;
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

std::string_view read_text_line_view(TextFile& f, size_t width, std::string& line) {
    if (f.is_open && !f.ended && held_error() == 0) {
        const uint8_t* start = f.buffer + f.buffer_pos;
        size_t have = f.buffer_length - f.buffer_pos;
        const void* cr = std::memchr(start, '\r', have);
        size_t run =
            cr != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(cr) - start) : 0;
        // A UTF-8 line takes the quick way only in ASCII, which it holds as it reads.
        if (cr != nullptr && run + 1 < have && std::memchr(start, ctrl_z, run) == nullptr &&
            (!f.utf8 || ascii_prefix(start, run) == run)) {
            f.buffer_pos += run + (start[run + 1] == '\n' ? 2 : 1);
            return {reinterpret_cast<const char*>(start), std::min(run, width)};
        }
    }
    read_text_line(f, width, line);
    return line;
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
        // Too many open files is the process's limit, not the file's fault: it is said as it is.
        if (!f.open_skipped && held_error() != error_too_many_open_files)
            replace_held_error(error_file_not_open);
        f.open_skipped = false;
        return;
    }
    close(f.fd);
    reset_text_file(f);
}

TextEncoding text_file_encoding(const TextFile& f) {
    if (!f.utf8) return TextEncoding::cp437;
    return f.byte_order_mark ? TextEncoding::utf8_with_bom : TextEncoding::utf8;
}

std::string encode_catalogue_text(std::string_view cp437, TextEncoding encoding) {
    if (encoding == TextEncoding::cp437) return std::string(cp437);
    std::string out = encoding == TextEncoding::utf8_with_bom ? "\xEF\xBB\xBF" : "";
    out.reserve(out.size() + cp437.size() * 2);
    append_cp437_as_utf8(out, cp437);
    return out;
}
