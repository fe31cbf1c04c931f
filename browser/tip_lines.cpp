// The shared line buffer of the list and the viewer. A tip is read straight into the buffer's
// block of text, 64 KiB at a time, and its lines are found there with a byte search for CR, so
// that the file is read once and no line is copied; its encoding is checked on the same bytes as
// they come. A file longer than the text limit is read up to the limit.
#include "browser/tip_lines.h"

#include <algorithm>
#include <cstring>

#include "catalogue/text_file.h"
#include "console/cp437.h"
#include "console/unicode_text.h"

namespace {

constexpr size_t read_chunk = 65536;
constexpr char ctrl_z = 26;
// The least of the file still to be read for which the first lines are shown early.
constexpr size_t early_rest = 4 * read_chunk;

// Makes room for `n` more bytes of text, keeping what is held; false where that would pass the
// text limit.
bool reserve_text(size_t n) {
    size_t need = TipLines.text_length + n;
    if (need <= TipLines.text_capacity) return true;
    if (need > tip_text_limit) return false;
    size_t capacity =
        std::min(std::max({need, TipLines.text_capacity * 2, size_t{4096}}), tip_text_limit);
    // Not value-initialised: the pages are touched only as text is stored in them.
    std::unique_ptr<char[]> bigger(new char[capacity + tip_text_slack]);
    if (TipLines.text_length > 0)
        std::memcpy(bigger.get(), TipLines.text.get(), TipLines.text_length);
    TipLines.text = std::move(bigger);
    TipLines.text_capacity = capacity;
    return true;
}

// Zeroes the slack after the text held.
void zero_slack() {
    if (TipLines.text) std::memset(TipLines.text.get() + TipLines.text_length, 0, tip_text_slack);
}

// Entry `count` becomes the text's bytes from `start` to `end`.
void add_line(size_t start, size_t end) {
    TipLines.lines[TipLines.count++] =
        TipLineSpan{static_cast<uint32_t>(start), static_cast<uint32_t>(end - start)};
}

// Sets the encoding from what `check` has found of the text held so far.
void set_encoding(const Utf8Check& check) {
    TipLines.utf8 = is_utf8_text(check);
    TipLines.byte_order_mark = TipLines.utf8 && TipLines.text_length >= 3 &&
                               std::memcmp(TipLines.text.get(), "\xEF\xBB\xBF", 3) == 0;
}

// Appends the code page 437 form of the UTF-8 `text` to `out`, a character of its composed form
// at a time, so that the characters count as the viewer's layout counts them: one that the code
// page lacks reads as "?".
void append_utf8_as_cp437(std::string& out, std::string_view text) {
    for (char32_t c : composed_text(text)) {
        int mapped = unicode_to_cp437(c);
        out += mapped < 0 ? '?' : static_cast<char>(mapped);
    }
}

}  // namespace

std::string_view tip_line(int i) {
    if (i < 0 || i >= TipLines.count) return {};
    TipLineSpan span = TipLines.lines[i];
    if (i == 0 && TipLines.byte_order_mark) {
        span.start += 3;
        span.length -= 3;
    }
    return {TipLines.text.get() + span.start, span.length};
}

std::string_view tip_line_cp437(int i, std::string& scratch) {
    std::string_view held = tip_line(i);
    if (!TipLines.utf8 || std::all_of(held.begin(), held.end(),
                                      [](char c) { return static_cast<uint8_t>(c) < 0x80; }))
        return held;
    scratch.clear();
    append_utf8_as_cp437(scratch, held);
    return scratch;
}

void clear_tip_lines() {
    TipLines.count = 0;
    TipLines.utf8 = false;
    TipLines.byte_order_mark = false;
    TipLines.text_length = 0;
    zero_slack();
}

void set_tip_line(int i, std::string_view text) {
    if (i < 0 || i >= tip_line_capacity) return;
    if (!reserve_text(text.size())) text = {};
    while (TipLines.count < i)
        add_line(0, 0);
    size_t start = TipLines.text_length;
    // An empty view may have no data at all, which memcpy must not be given.
    std::copy_n(text.data(), text.size(), TipLines.text.get() + start);
    TipLines.text_length += text.size();
    zero_slack();
    TipLines.lines[i] =
        TipLineSpan{static_cast<uint32_t>(start), static_cast<uint32_t>(text.size())};
    TipLines.count = std::max(TipLines.count, i + 1);
}

int load_tip_text(TextFile& f, int early_lines, void (*early)()) {
    clear_tip_lines();
    reserve_text(std::min(f.size, tip_text_limit));
    Utf8Check check;
    size_t line_start = 0;  // where the line being read begins
    size_t scan = 0;        // how far the text has been searched for the end of that line
    bool ended = false;     // the text has ended: its physical end, a Ctrl-Z or the limit
    bool early_done = early == nullptr;
    for (;;) {
        const char* text = TipLines.text.get();
        size_t length = TipLines.text_length;
        while (TipLines.count < tip_line_capacity) {
            const void* cr =
                scan < length ? std::memchr(text + scan, '\r', length - scan) : nullptr;
            if (cr == nullptr) {
                scan = length;
                break;
            }
            size_t at = static_cast<size_t>(static_cast<const char*>(cr) - text);
            // An LF after the CR belongs to the line end: the byte after it must have been read.
            if (at + 1 == length && !ended) {
                scan = at;
                break;
            }
            add_line(line_start, at);
            line_start = at + 1 + (at + 1 < length && text[at + 1] == '\n' ? 1 : 0);
            scan = line_start;
        }
        if (ended || TipLines.count == tip_line_capacity) break;
        // A rest that takes a few reads more is not worth a frame of its own.
        if (!early_done && TipLines.count >= early_lines && f.unread >= early_rest) {
            set_encoding(check);
            early();
            early_done = true;
        }
        // The file's length when it was opened bounds the reads, so the block reserved for it
        // is not outgrown.
        size_t want = std::min(read_chunk, f.unread);
        size_t got = 0;
        const void* z = nullptr;
        if (want > 0 && reserve_text(want)) {
            char* fresh = TipLines.text.get() + length;
            got = read_text_bytes(f, fresh, want);
            z = std::memchr(fresh, ctrl_z, got);
            if (z != nullptr) got = static_cast<size_t>(static_cast<const char*>(z) - fresh);
        }
        TipLines.text_length += got;
        ended = got == 0 || z != nullptr;
        check_utf8(check, reinterpret_cast<const uint8_t*>(TipLines.text.get()),
                   TipLines.text_length, ended);
    }
    // A last line without a line end is a line.
    if (TipLines.count < tip_line_capacity && line_start < TipLines.text_length)
        add_line(line_start, TipLines.text_length);
    zero_slack();
    set_encoding(check);
    return TipLines.count;
}
