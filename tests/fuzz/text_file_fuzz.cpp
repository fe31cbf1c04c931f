// Fuzzing the catalogue text reader and its encoding detection against a small model of the
// rules. The input chooses where its bytes lie in the file: at its start, or behind plain ASCII
// lines that end up to 255 bytes before the first or the second 64 KiB edge of the read buffer,
// so that lines, CR LF pairs and UTF-8 sequences fall across it. The model: the text ends at the
// first Ctrl-Z; it is UTF-8 when it is valid UTF-8 holding a multi-byte sequence, each character
// then read as its code page 437 byte or "?", a byte order mark at the start skipped; else each
// byte is a character. A line ends at CR, and one LF right after the CR belongs to it. A script
// from the input reads the file with every operation of the reader (lines of any width, skipped
// lines, counted lines, characters, peeks, end tests, rewinds), each compared with the model.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_path.h"
#include "catalogue/text_file.h"
#include "console/cp437.h"
#include "console/failure.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr uint8_t ctrl_z = 26;
constexpr size_t buffer_edge = 65536;

// Plain ASCII lines with CR LF, as long as two buffers.
const std::string& filler() {
    static const std::string text = [] {
        std::string s;
        for (int i = 0; s.size() < 2 * buffer_edge; ++i)
            s += std::string(60, static_cast<char>('a' + i % 26)) + "\r\n";
        return s;
    }();
    return text;
}

// Strict UTF-8: false at a byte that cannot start a character, a missing or wrong continuation
// byte, an overlong form, a surrogate or a code point past U+10FFFF.
bool decode_utf8_text(std::string_view text, std::vector<char32_t>& out, bool& multi_byte) {
    for (size_t i = 0; i < text.size();) {
        uint8_t b = static_cast<uint8_t>(text[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        size_t length = (b & 0xE0) == 0xC0   ? 2
                        : (b & 0xF0) == 0xE0 ? 3
                        : (b & 0xF8) == 0xF0 ? 4
                                             : 0;
        if (length == 0) return false;
        static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        char32_t c = b & (0x7F >> length);
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            uint8_t next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        multi_byte = true;
        out.push_back(c);
        i += length;
    }
    return true;
}

// The file as the rules read it, and a position in it. Its first `ascii` bytes are known to be
// plain ASCII without a Ctrl-Z, so that only the bytes after them need decoding: they decide the
// encoding alone, since no UTF-8 sequence starts in ASCII.
struct ModelFile {
    bool utf8 = false;
    std::string chars;  // code page 437, up to the end of the text
    size_t start = 0;   // where reading begins: past a byte order mark
    size_t at = 0;

    ModelFile(std::string_view file, size_t ascii) {
        std::string_view text = file.substr(0, file.find(static_cast<char>(ctrl_z)));
        std::vector<char32_t> code_points;
        bool multi_byte = false;
        utf8 = decode_utf8_text(text.substr(ascii), code_points, multi_byte) && multi_byte;
        if (utf8) {
            chars = text.substr(0, ascii);
            for (char32_t c : code_points) {
                int b = unicode_to_cp437(c);
                chars += b < 0 ? '?' : static_cast<char>(b);
            }
            if (text.starts_with("\xEF\xBB\xBF")) start = 1;
        } else {
            chars = text;
        }
        at = start;
    }

    bool at_end() const { return at == chars.size(); }
    uint8_t peek() const { return at_end() ? ctrl_z : static_cast<uint8_t>(chars[at]); }
    uint8_t read() { return at_end() ? ctrl_z : static_cast<uint8_t>(chars[at++]); }
    std::string line(size_t width) {
        size_t cr = chars.find('\r', at);
        size_t end = cr == std::string::npos ? chars.size() : cr;
        std::string kept = chars.substr(at, std::min(width, end - at));
        at = end;
        if (cr != std::string::npos) {
            ++at;
            if (!at_end() && chars[at] == '\n') ++at;
        }
        return kept;
    }
    int skip_lines(int limit) {
        int count = 0;
        for (; count < limit && !at_end(); ++count)
            line(0);
        return count;
    }
};

void check_no_error() {
    fuzz_check(held_error() == 0, "reading the file held an error");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TextFile f;
    FuzzInput in{data, size};
    int placement = in.pick(3);
    size_t before_edge = in.byte();
    std::string script_bytes = in.bytes(static_cast<size_t>(in.pick(64)));
    std::string file =
        placement == 0 ? std::string() : filler().substr(0, placement * buffer_edge - before_edge);
    size_t ascii = file.size();
    file += in.rest();

    Catalogue.program_dir = fuzz_scratch_dir();
    fuzz_write_file(fuzz_scratch_dir() + "/FILE", file);
    clear_failure();
    open_text_file(f, "FILE");
    check_no_error();
    ModelFile model(file, ascii);
    fuzz_check(f.utf8 == model.utf8, "the encoding is not the one the rules give");

    FuzzInput script{reinterpret_cast<const uint8_t*>(script_bytes.data()), script_bytes.size()};
    while (!script.done()) {
        switch (script.pick(7)) {
            case 0: {
                uint8_t w = script.byte();
                size_t width = w == 255 ? std::string::npos : w;
                fuzz_check(read_text_line(f, width) == model.line(width), "a line differs");
                break;
            }
            case 1:
                skip_text_line(f);
                model.line(0);
                break;
            case 2: {
                int limit = script.byte() * 8;
                fuzz_check(skip_text_lines(f, limit) == model.skip_lines(limit),
                           "a different number of lines skipped");
                break;
            }
            case 3:
                fuzz_check(read_text_char(f) == model.read(), "a character differs");
                break;
            case 4:
                fuzz_check(peek_text_char(f) == model.peek(), "a peeked character differs");
                break;
            case 5:
                fuzz_check(text_file_at_end(f) == model.at_end(), "the end is not where it is");
                break;
            default:
                rewind_text_file(f);
                model.at = model.start;
                break;
        }
        check_no_error();
    }
    // The rest of the file: the plain lines in counted steps, then every line read.
    while (!model.at_end()) {
        fuzz_check(!text_file_at_end(f), "the text ends early");
        if (model.at + 1000 < ascii) {
            fuzz_check(skip_text_lines(f, 10) == model.skip_lines(10),
                       "a different number of lines skipped");
        } else {
            fuzz_check(read_text_line(f, 1000) == model.line(1000), "a line differs");
        }
    }
    fuzz_check(text_file_at_end(f), "the text goes on past its end");
    fuzz_check(read_text_line(f, 1000).empty() && read_text_char(f) == ctrl_z,
               "a read at the end gives more than nothing");
    check_no_error();
    close_text_file(f);
    check_no_error();
    return 0;
}
