// The two printing dialogs of the viewer: "T" prints the whole tip, Alt-T asks for a range of
// lines first. Each shows the blinking printer prompt, waits for a confirmation key, reads the
// tip file into TipLines again and sends one job, each line with its line end and then two empty
// lines, in the form that the printer channel takes: to the spooler UTF-8 text with LF, whose
// own text filter lays it out for the printer; to a device or a command code page 437 bytes with
// CR LF, at most 78 characters a line, as a PC printer takes them. Neither redraws the viewer;
// the viewer's key loop does that afterwards.
// Every file operation here is checked at once: a failure ends the program.
#include "browser/printing.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "browser/browser_state.h"
#include "browser/printer_channel.h"
#include "browser/settings.h"
#include "browser/tip_lines.h"
#include "catalogue/text_file.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/drawing.h"
#include "console/failure.h"
#include "console/glyphs.h"
#include "console/unicode_text.h"

namespace {

// 79 characters from column 1: six blanks on either side of the request.
constexpr std::string_view printer_prompt =
    "      LAITA KIRJOITIN P\x8E\x8ELLE JA VARMISTA, ETT\x8E KIRJOITTIMESSA ON PAPERIA.      ";

// The typed lines of the range dialog's number entry, and how far they have been read: what
// follows a number on its line waits for the next number.
struct NumberEntry {
    std::string line;
    size_t pos = 0;
};

// True for the characters that separate numbers: blanks and control characters.
bool is_separator(char c) {
    return static_cast<uint8_t>(c) <= ' ';
}

// Parses an optionally signed decimal whole number within 32 bits.
bool parse_whole_number(std::string_view token, int32_t& value) {
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    if (token.empty()) return false;
    int64_t magnitude = 0;
    for (char c : token) {
        if (c < '0' || c > '9') return false;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > INT64_C(2147483648)) return false;
    }
    if (!negative && magnitude > INT32_MAX) return false;
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

// Reads the next number of the typed stream, typing new lines with read_line while none is
// left; the low 16 bits of its 32-bit value go to `value`. False for an entry that is no number.
bool read_number(NumberEntry& in, int16_t& value) {
    for (;;) {
        while (in.pos < in.line.size() && is_separator(in.line[in.pos]))
            ++in.pos;
        if (in.pos < in.line.size()) break;
        in.line = read_line();
        in.pos = 0;
    }
    size_t start = in.pos;
    while (in.pos < in.line.size() && !is_separator(in.line[in.pos]))
        ++in.pos;
    int32_t number = 0;
    if (!parse_whole_number(std::string_view(in.line).substr(start, in.pos - start), number))
        return false;
    value = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(number)));
    return true;
}

// Writes the two choices from column 1 of `row`.
void draw_choices(int row) {
    set_text_background(Settings.viewer_background);
    set_text_color(Settings.viewer_text_color);
    goto_xy(1, row);
    write_line(" T = TULOSTA");
    write_text(" P = PERUUTA");
}

// The full block at column 80, row 1, in the menu colour, that completes the prompt bar.
void draw_bar_end() {
    set_text_color(Settings.viewer_menu_color);
    write_at(80, 1, repeated(glyph_full_block, 1));
}

// Reads keys until one confirms ("T", "t") or cancels ("P", "p", and Enter when
// `enter_cancels`); true to print.
bool confirm_printing(bool enter_cancels) {
    for (;;) {
        Viewer.viewer_key = read_key();
        int key = Viewer.viewer_key;
        if (key == 'T' || key == 't') return true;
        if (key == 'P' || key == 'p' || (enter_cancels && key == 13)) return false;
    }
}

// Fills TipLines from the tip file again, as the viewer loaded it. The file is left open.
void reload_tip_lines(TextFile& f, const char* location) {
    open_text_file_unread(f, Viewer.tip_full_path);
    check_io(location);
    load_tip_text(f, 0, nullptr);
    check_io(location);
}

// True when jobs go to the spooler as text.
bool prints_text() {
    return PrinterChannel.kind == PrinterChannelState::spooler;
}

// The line end of a job.
std::string_view line_end() {
    return prints_text() ? "\n" : "\r\n";
}

// Appends TipLines entries first to last (0-based, both included) to `job`, each with its line
// end. A line goes to the spooler whole, since its text filter wraps it; a PC printer gets its
// first 78 characters.
void append_lines(std::string& job, int first, int last) {
    std::string line;
    for (int i = first; i <= last; ++i) {
        std::string_view held = tip_line(i);
        if (prints_text()) {
            if (TipLines.utf8) {
                job += held;
            } else {
                append_cp437_as_utf8(job, held);
            }
        } else {
            if (TipLines.utf8) {
                line.clear();
                append_nearest_cp437(line, held);
                held = line;
            }
            job += held.substr(0, tip_line_width);
        }
        job += line_end();
    }
}

void close_tip_file(TextFile& f, const char* location) {
    close_text_file(f);
    check_io(location);
}

}  // namespace

void show_printer_prompt() {
    for (int i = 0; i < 3; ++i) {
        set_text_background(Settings.viewer_menu_color);
        set_text_color(Settings.viewer_menu_color);
        goto_xy(1, 1);
        write_text(printer_prompt);
        goto_xy(80, 1);
        delay_ms(2000);
        set_text_color(Settings.viewer_menu_text_color);
        goto_xy(1, 1);
        write_text(printer_prompt);
        set_text_color(Settings.viewer_menu_color);
        goto_xy(80, 1);
        delay_ms(2000);
    }
}

void print_whole_tip() {
    TextFile f;
    set_text_background(Settings.viewer_background);
    clear_screen();
    draw_bar_end();
    show_printer_prompt();
    draw_choices(4);
    goto_xy(80, 1);
    if (!confirm_printing(false)) return;
    reload_tip_lines(f, "print_whole_tip");
    std::string job;
    append_lines(job, 0, Viewer.tip_line_count - 1);
    job += line_end();
    job += line_end();
    close_tip_file(f, "print_whole_tip");
    send_printer_job(job, "print_whole_tip");
}

void print_tip_range() {
    TextFile f;
    const int16_t count = Viewer.tip_line_count;
    set_text_background(Settings.viewer_background);
    clear_screen();
    set_text_background(Settings.viewer_menu_color);
    goto_xy(1, 1);
    write_text(std::string(80, ' '));
    set_text_background(Settings.viewer_background);
    set_text_color(Settings.viewer_text_color);
    goto_xy(1, 4);
    write_text(" TULOSTA (SALLITUT ARVOT 1 - " + std::to_string(count) + ")");
    goto_xy(1, 6);
    write_text(" RIVILT\x8E ");
    goto_xy(1, 7);
    write_text(" RIVILLE ");

    NumberEntry entry;
    int16_t first = 0, last = 0;
    set_text_color(15);
    goto_xy(10, 6);
    if (!read_number(entry, first) || first < 1 || first > count) return;
    set_text_background(Settings.viewer_background);
    goto_xy(10, 7);
    if (!read_number(entry, last) || last < first || last > count) return;

    draw_bar_end();
    show_printer_prompt();
    draw_choices(10);
    park_cursor_on(1, 1, 'f', Settings.viewer_menu_color);
    if (!confirm_printing(true)) return;
    reload_tip_lines(f, "print_tip_range");
    std::string job;
    append_lines(job, first - 1, last - 1);
    close_tip_file(f, "print_tip_range");
    job += line_end();
    job += line_end();
    send_printer_job(job, "print_tip_range");
}
