// The journal's format: a header line, the number of steps, each step as its kind, the lengths
// of its file name and content and (from the second version on) the checksum of the file it
// replaces, then the name and the content; last, a checksum of everything before it.
#include "catalogue/journal.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <utility>

#include "catalogue/catalogue_path.h"
#include "catalogue/file_io.h"
#include "console/failure.h"

namespace {

// Turns a list of update steps into one checksummed text and back, and tells whether a stored
// update still fits the files on disk. journal_text and parse_journal are mirror images, so a
// change of format has to be made in both. A reader enters through pending_file_content, which
// reads the journal, parses it and compares it with the files, and gives content only when all
// three succeed. Nothing is kept between calls, so each one sees the disk as it is then.
constexpr char journal_header[] = "KONSTIKO JOURNAL 2\n";
constexpr char first_journal_header[] = "KONSTIKO JOURNAL 1\n";  // no checksums of the old files

constexpr size_t checksum_digits = 16;

// FNV-1a, 64 bits: enough to tell a torn or damaged journal from a whole one.
uint64_t checksum(std::string_view bytes) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// `v` as 16 hexadecimal digits.
std::string hex_digits(uint64_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string out(checksum_digits, '0');
    // Fills from the last digit backwards, four bits at a time: 0x1f puts "f" at index 15 and "1"
    // at 14, and the rest stay "0".
    for (size_t i = checksum_digits; i-- > 0; v >>= 4)
        out[i] = digits[v & 15];
    return out;
}

// Takes a decimal number as journal_text writes it (no sign, no leading zero) and the byte after
// it, which must be `end`.
bool take_number(std::string_view& text, char end, size_t& value) {
    // "0" passes but "007" does not, so each number has a single spelling.
    if (text.size() >= 2 && text[0] == '0' && text[1] >= '0' && text[1] <= '9') return false;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The text has no terminator, so `p` is compared with its end before it is read. A number too
    // large for size_t fails through `ec`.
    if (ec != std::errc() || p == text.data() || p == text.data() + text.size() || *p != end)
        return false;
    text.remove_prefix(static_cast<size_t>(p - text.data()) + 1);
    return true;
}

// Takes `n` bytes followed by a line feed. `n` comes from the journal and may be any number, so
// it is compared without arithmetic that could wrap.
bool take_field(std::string_view& text, size_t n, std::string& value) {
    // Testing `n + 1 > text.size()` instead would wrap to 0 for the largest size_t and let it
    // through.
    if (n >= text.size() || text[n] != '\n') return false;
    value.assign(text.substr(0, n));
    text.remove_prefix(n + 1);
    return true;
}

// The whole journal of the program directory; false when there is none or it is no journal.
bool read_journal(std::string& text) {
    int error = 0;
    std::string reason;
    return read_journal_file(text, error, reason) == JournalFound::journal;
}

}  // namespace

bool is_plain_name(std::string_view name) {
    return !name.empty() && name[0] != '.' &&
           name.find_first_of("\\/:") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string sealed_journal(std::string body) {
    // The right side is computed before anything is appended, so the checksum covers the body
    // alone.
    body += hex_digits(checksum(body)) + "\n";
    return body;
}

std::string journal_text(const std::vector<UpdateStep>& steps) {
    std::string out = journal_header + std::to_string(steps.size()) + "\n";
    for (const UpdateStep& s : steps) {
        // A step that writes "hi" to the new file A/X becomes "W 3 2 -", then "A/X", then "hi",
        // each ended by a line feed.
        out += static_cast<char>(s.kind);
        out += " " + std::to_string(s.file.size()) + " " + std::to_string(s.content.size()) + " " +
               s.base + "\n";
        out += s.file + "\n" + s.content + "\n";
    }
    return sealed_journal(std::move(out));
}

bool parse_journal(std::string_view text, std::vector<UpdateStep>& steps) {
    steps.clear();
    // Guards the subtraction below, which would wrap for a text shorter than the 17 bytes of the
    // checksum line.
    if (text.size() < checksum_digits + 1 || text.back() != '\n') return false;
    std::string_view body = text.substr(0, text.size() - checksum_digits - 1);
    if (text.substr(body.size(), checksum_digits) != hex_digits(checksum(body))) return false;
    bool with_bases = body.starts_with(journal_header);
    if (!with_bases && !body.starts_with(first_journal_header)) return false;
    // Both headers have the same length, so one size serves for either; a header of another length
    // would need its own.
    body.remove_prefix(sizeof journal_header - 1);
    size_t count = 0;
    if (!take_number(body, '\n', count)) return false;
    // `count` reserves no memory: a number too high fails at the first step that finds no bytes
    // left. After a false return `steps` may hold the steps read so far.
    for (size_t i = 0; i < count; ++i) {
        UpdateStep s;
        if (body.size() < 2 || (body[0] != 'W' && body[0] != 'E') || body[1] != ' ') return false;
        s.kind = static_cast<UpdateStep::Kind>(body[0]);
        body.remove_prefix(2);
        size_t file_length = 0, content_length = 0;
        if (!take_number(body, ' ', file_length) ||
            !take_number(body, with_bases ? ' ' : '\n', content_length))
            return false;
        if (with_bases) {
            size_t end = body.find('\n');
            if (end == std::string_view::npos) return false;
            s.base.assign(body.substr(0, end));
            // The base is empty, "-" or 16 characters long; anything else is no journal.
            if (!s.base.empty() && s.base != no_file_checksum && s.base.size() != checksum_digits)
                return false;
            body.remove_prefix(end + 1);
        }
        // Content is taken by its length and not up to a line feed, so it may hold line feeds
        // itself.
        if (!take_field(body, file_length, s.file) || !take_field(body, content_length, s.content))
            return false;
        if (!is_subdirectory_file(s.file)) return false;
        steps.push_back(std::move(s));
    }
    // Bytes left over after the last counted step make the journal invalid.
    return body.empty();
}

std::string new_file_path(const std::string& file) {
    return hidden_path_beside(file, new_file_suffix);
}

// Whether `file` is "DIRECTORY/NAME" with two plain names: inside a letter subdirectory.
bool is_subdirectory_file(std::string_view file) {
    // Split at the first slash, "A/B/C" leaves "B/C" as the name, which the separator test
    // refuses.
    size_t slash = file.find('/');
    return slash != std::string_view::npos && is_plain_name(file.substr(0, slash)) &&
           is_plain_name(file.substr(slash + 1));
}

std::string content_checksum(std::string_view content) {
    return hex_digits(checksum(content));
}

bool update_is_current(const std::vector<UpdateStep>& steps, int& error,
                       std::vector<size_t>* unchecked) {
    error = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const UpdateStep& s = steps[i];
        // Erasures are not compared with the disk, nor are steps whose journal gives no base.
        if (s.kind != UpdateStep::write_file || s.base.empty()) continue;
        std::string content;
        std::string now;
        int read_error = 0;
        int dir = open_step_directory(s.file, read_error);
        if (dir >= 0) {
            read_error = read_whole_file_at(dir, step_file_name(s.file), content, false);
            close(dir);
        }
        if (read_error == 0) {
            now = content_checksum(content);
        } else if (read_error == error_file_not_found) {
            // A missing directory ends here too, because open_step_directory reports it as a
            // failed read, with the same error number as a missing file.
            now = no_file_checksum;
        } else if (unchecked != nullptr && is_lasting_error(read_error)) {
            unchecked->push_back(i);
            continue;
        } else {
            error = read_error;
            return false;
        }
        // The new content counts as current because an update stopped between two renames leaves
        // some files already replaced. A mismatch returns false with `error` still 0, which sets
        // it apart from a failed read.
        if (now != s.base && now != content_checksum(s.content)) return false;
    }
    return true;
}

bool update_journal_present() {
    return access((program_dir_prefix() + journal_file_name).c_str(), F_OK) == 0;
}

JournalFound read_journal_file(std::string& text, int& error, std::string& reason) {
    text.clear();
    size_t size = 0;
    bool refused = false;
    int fd = open_regular_file_at(AT_FDCWD, program_dir_prefix() + journal_file_name, size, error,
                                  &reason, true, &refused);
    // Neither case is a read failure, so `error` is cleared and the return value alone tells them
    // apart.
    if (fd < 0 && (refused || error == error_file_not_found)) {
        error = 0;
        return refused ? JournalFound::refused : JournalFound::none;
    }
    if (fd < 0) return JournalFound::unreadable;
    JournalFound found = JournalFound::journal;
    // The size is judged before reading, so an oversized file is never loaded into memory.
    if (size > max_journal_size) {
        reason = "Suurempi kuin mikään muutos (" + std::to_string(size) + " tavua)";
        found = JournalFound::refused;
    } else if (error = read_open_file(fd, size, text); error != 0) {
        reason = error_number_reason(error);
        found = JournalFound::unreadable;
    }
    close(fd);
    return found;
}

int open_step_directory(const std::string& file, int& error) {
    // `file` must hold a slash, as parse_journal ensures; without one the whole name would be
    // taken as the directory.
    size_t slash = file.find('/');
    std::string dir = program_dir_prefix() + file.substr(0, slash);
    // O_NOFOLLOW concerns only the last part of the path, the subdirectory itself. The caller owns
    // the descriptor and has to close it.
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    error = fd < 0 ? file_error(errno, FileAccess::read) : 0;
    return fd;
}

std::string step_file_name(const std::string& file) {
    return file.substr(file.find('/') + 1);
}

bool pending_file_content(const std::string& path, std::string& content) {
    std::string prefix = program_dir_prefix();
    if (path.compare(0, prefix.size(), prefix) != 0) return false;
    std::string relative = path.substr(prefix.size());
    std::string text;
    std::vector<UpdateStep> steps;
    int error = 0;
    // No `unchecked` list is passed, so one unreadable file anywhere in the update withholds the
    // pending content of all its files.
    if (!read_journal(text) || !parse_journal(text, steps) || !update_is_current(steps, error))
        return false;
    for (UpdateStep& s : steps) {
        // A file that the update erases matches no step here, so the result is false, as for a
        // file it does not touch.
        if (s.kind == UpdateStep::write_file && s.file == relative) {
            content = std::move(s.content);
            return true;
        }
    }
    return false;
}
