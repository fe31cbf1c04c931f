// Reading catalogue text files: code page 437 lines ended by CR (one LF after it belongs to the
// line end; a lone LF is an ordinary character), Ctrl-Z (26) ending the text, and a field width
// that keeps the start of a line and skips the rest. A file that is valid UTF-8 and holds at
// least one multi-byte sequence reads as code page 437 (a character it lacks reads as "?").
// Failures follow the held-error model of console/failure.h: a failed operation holds its error,
// and while an error is held reads give nothing and the end of the file is reported. Reading a
// file that is not open holds error 103.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// How a catalogue file is stored; a file that is written back keeps the encoding it was read in.
enum class TextEncoding { cp437, utf8, utf8_with_bom };

// A file open for reading. It is closed with the record, so that a failure that ends an
// operation between the open and the close leaves no descriptor behind.
struct TextFile {
    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    int fd = -1;
    bool is_open = false;
    bool open_skipped = false;     // the last open was not tried, since an error was held
    bool utf8 = false;             // the file is decoded from UTF-8
    bool byte_order_mark = false;  // a UTF-8 file that begins with a byte order mark
    bool ended = false;            // Ctrl-Z or the physical end has been reached
    bool read_unknown = false;     // a UTF-8 character was read as "?": code page 437 lacks it
    size_t size = 0;               // the file's length when it was opened: no read goes past it
    size_t unread = 0;             // bytes of it not yet read into the buffer
    uint8_t buffer[65536];         // raw bytes read ahead
    size_t buffer_length = 0;
    size_t buffer_pos = 0;
};

// Opens `dos_path` (see resolve_catalogue_path) for reading: the new content that the journal
// of an unfinished update gives it, else the file on disk. On failure the error is held
// (2 file not found, 3 path not found, 5 access denied, also for anything but a regular file,
// 100 disk read error) and the file stays closed. A file that is open already is closed first.
// Does nothing while an error is held.
void open_text_file(TextFile& f, std::string_view dos_path);
// Whether an opening follows a symbolic link on the way to the file that leads out of the program
// directory. A reader that opens files the user did not choose one by one (the search of every
// tip) refuses it: access denied (5).
enum class LinksOut { followed, refused };
// Opens `dos_path` as open_text_file does, without reading its content to find its encoding: for a
// reader that takes the bytes as they are with read_text_bytes and classifies them itself with
// check_utf8, so that the file is read once.
void open_text_file_unread(TextFile& f, std::string_view dos_path,
                           LinksOut links = LinksOut::followed);
// Reads up to `n` bytes of the open file as they are, from where the last read ended, into `out`
// (not through the read-ahead buffer) and returns how many: 0 at the physical end, when the file
// is not open (which holds error 103) or while an error is held. A read error holds error 100.
size_t read_text_bytes(TextFile& f, char* out, size_t n);
// Goes back to the start of the open file, which reads as it did when it was opened (its
// encoding is not detected again). A failed seek holds error 100.
void rewind_text_file(TextFile& f);
// True at Ctrl-Z or the physical end, when the file is not open, or while an error is held.
bool text_file_at_end(TextFile& f);
// The next character without taking it; 26 at the end.
uint8_t peek_text_char(TextFile& f);
// Takes the next character; 26 at the end (the end is not passed).
uint8_t read_text_char(TextFile& f);
// Reads one line: at most `width` characters of it are returned, the rest of the line and its
// line end are skipped. At the end, or while an error is held, returns the empty string.
std::string read_text_line(TextFile& f, size_t width);
// Reads one line into `line` as read_text_line does, reusing the string's storage.
void read_text_line(TextFile& f, size_t width, std::string& line);
// Reads one line as read_text_line does and returns it as a view that holds until the next
// operation on `f`: of the read-ahead buffer where the whole line and the byte after its CR lie
// there and read as they are, else of `line`, filled by read_text_line.
std::string_view read_text_line_view(TextFile& f, size_t width, std::string& line);
// Skips the rest of the current line and its line end.
void skip_text_line(TextFile& f);
// Skips whole lines until the end of the text, at most `limit` of them, and returns how many it
// skipped: what counting lines with text_file_at_end and skip_text_line gives, at the speed of
// a byte search.
int skip_text_lines(TextFile& f, int limit);
// Closes the file, also while an error is held. Closing a file that is not open holds error 103
// in place of any held error but 4 (too many open files).
void close_text_file(TextFile& f);

// What a text read piece by piece has shown of its encoding so far: the bytes before `checked`
// are valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) while `valid` holds,
// and `multi_byte` says whether a multi-byte sequence was among them.
struct Utf8Check {
    size_t checked = 0;
    bool valid = true;
    bool multi_byte = false;
};
// Checks the bytes of `text` (the `length` read so far) from `check.checked` on. A sequence cut
// off by the end of what was read waits for the next call, unless `at_end`: then it is invalid.
void check_utf8(Utf8Check& check, const uint8_t* text, size_t length, bool at_end);
// True when the whole text checked is taken as UTF-8: valid, with a multi-byte sequence.
inline bool is_utf8_text(const Utf8Check& check) {
    return check.valid && check.multi_byte;
}

// The encoding of the open file, as it was found when it was opened.
TextEncoding text_file_encoding(const TextFile& f);
// Code page 437 text (line ends included) in `encoding`: as it is, or each character above 127
// as its UTF-8 form (255, the no-break space, as U+00A0), after a byte order mark if wanted.
std::string encode_catalogue_text(std::string_view cp437, TextEncoding encoding);
