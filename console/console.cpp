// The console operations of both programs on the global Console: drawing goes to the PC screen
// record (skipped while a file error is held, as text output is), keys come from the queue that
// the backend fills, and every wait first presents the screen. Ctrl-C is the PC's Ctrl-Break:
// whenever the console sees it waiting, the program ends with "^C" and exit code 255.
#include "console/console.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "console/failure.h"

ConsoleState Console;

namespace {

constexpr uint8_t start_attr = 0x07;  // light grey on black, the colours found at start
constexpr int max_line_input = 126;

// Shows the screen as it now stands, if the program has a screen of its own.
void present_screen() {
    if (!Console.on_program_screen) return;
    Console.backend->present(Console.screen);
}

// True when a Ctrl-C is among the queued codes (a scan code after a 0 does not count, also when
// its 0 has been taken already).
bool break_queued(const KeyQueue& q) {
    bool after_zero = q.head_is_scan;
    for (int i = 0; i < q.count; ++i) {
        uint8_t code = q.codes[(q.head + i) % KeyQueue::capacity];
        if (!after_zero && code == 3) return true;
        after_zero = !after_zero && code == 0;
    }
    return false;
}

// Ctrl-Break: "^C", a line break, exit code 255.
[[noreturn]] void ctrl_break() {
    Console.ended_by_break = true;
    end_program(255);
}

// Takes the codes queued after the first `kept` off the queue, all but Ctrl-C.
void drop_keys_after(int kept) {
    KeyQueue& q = Console.keys;
    bool after_zero = q.head_is_scan;
    for (int i = 0; i < kept; ++i)
        after_zero = !after_zero && q.codes[(q.head + i) % KeyQueue::capacity] == 0;
    int added = q.count - kept;
    int from = q.head + kept;
    q.count = kept;
    for (int i = 0; i < added; ++i) {
        uint8_t code = q.codes[(from + i) % KeyQueue::capacity];
        if (!after_zero && code == 3) push_key_code(q, 3);
        after_zero = !after_zero && code == 0;
    }
}

// After a resize: the tall mode takes the rows that the terminal now holds, and the screen is
// shown again in full.
void follow_terminal_size() {
    TerminalSize size = Console.backend->terminal_size();
    if (size == Console.size_seen) return;
    Console.size_seen = size;
    if (Console.tall_mode) resize_screen(Console.screen, tall_mode_rows(size.rows));
    if (Console.on_resize) Console.on_resize();
    present_screen();
}

// Waits for input as the backend does, then honours a Ctrl-C at once. Keys typed while the
// window is too small are not taken, unless a key ends the notice shown then.
void wait_for_input(int timeout_ms, bool for_key) {
    int queued = Console.keys.count;
    Console.backend->wait_for_input(timeout_ms, for_key, Console.keys);
    follow_terminal_size();
    if (window_too_small() && !Console.screen.notice_ends_on_key) drop_keys_after(queued);
    if (break_queued(Console.keys)) ctrl_break();
}

// Appends one character to an entry of at most `max` characters, echoing it.
void echo_input_char(std::string& line, size_t max, uint8_t ch) {
    if (line.size() >= max) return;
    line += static_cast<char>(ch);
    write_text(std::string_view(reinterpret_cast<const char*>(&ch), 1));
}

// Removes the last character of an entry from the entry and the screen.
void erase_input_char(std::string& line) {
    if (line.empty()) return;
    line.pop_back();
    write_text("\x08 \x08");
}

// Runs `idle` until a key waits, putting the cursor and the colours back after each run.
void idle_until_key(void (*idle)()) {
    while (!key_pressed()) {
        Screen& s = Console.screen;
        int x = s.cursor_x, y = s.cursor_y;
        uint8_t attr = s.attr;
        idle();
        s.cursor_x = x;
        s.cursor_y = y;
        s.attr = attr;
        wait_for_key_or_next_second();
    }
}

// The editing of read_line into `line`, of at most `max` characters, until Enter (true) or, with
// `escape_cancels`, Esc (false); otherwise Esc clears the entry. Ctrl-D and Ctrl-F bring back
// characters of `previous`.
bool edit_line(std::string& line, size_t max, const std::string& previous, bool escape_cancels,
               void (*idle)()) {
    for (;;) {
        if (idle) idle_until_key(idle);
        int code = read_key();
        if (code == 0) {
            read_key();  // the scan code of an extended key, ignored
            continue;
        }
        switch (code) {
            case 13:
                return true;
            case 8:
            case 19:
                erase_input_char(line);
                break;
            case 27:
                if (escape_cancels) return false;
                [[fallthrough]];
            case 1:
                while (!line.empty())
                    erase_input_char(line);
                break;
            case 4:
                if (line.size() < previous.size())
                    echo_input_char(line, max, static_cast<uint8_t>(previous[line.size()]));
                break;
            case 6:
                while (line.size() < previous.size() && line.size() < max)
                    echo_input_char(line, max, static_cast<uint8_t>(previous[line.size()]));
                break;
            default:
                if (code >= 32) echo_input_char(line, max, static_cast<uint8_t>(code));
        }
    }
}

// The last row to keep on the terminal's normal screen when the program ends: the rows above
// the cursor, and any row below it that shows something. A blank on black shows nothing in
// any text colour, so a screen cleared in yellow on black keeps only its rows above the cursor.
int last_used_row(const Screen& s) {
    int last = s.cursor_y - 1;
    for (int y = s.rows; y > last; --y) {
        for (int x = 1; x <= screen_columns; ++x) {
            const Cell& c = cell_at(s, x, y);
            bool blank = c.ch == U' ' || c.width == 0;
            if (!blank || cell_background(c.attr) != 0 || cell_blinks(c.attr)) return y;
        }
    }
    return last;
}

}  // namespace

void open_console(ConsoleBackend& backend) {
    Console.backend = &backend;
    reset_screen(Console.screen, 25, start_attr);
    Console.keys = KeyQueue{};
    Console.on_program_screen = false;
    Console.last_input.clear();
    Console.ended_by_break = false;
    Console.tall_mode = false;
    Console.size_seen = backend.terminal_size();
    Console.on_resize = nullptr;
}

int run_console_program(ConsoleBackend& backend, const std::function<void()>& body) {
    open_console(backend);
    clear_failure();
    int code = 0;
    try {
        body();
    } catch (const ProgramExit& e) {
        code = e.code;
    } catch (const std::exception& e) {
        report_internal_error(e.what());
        code = 70;
    }
    std::string last_text;
    if (Console.ended_by_break) {
        last_text = "^C\r\n";
    } else if (code == 0) {
        last_text = render_final_text(Console.screen, last_used_row(Console.screen));
    }
    backend.finish(last_text);
    std::fputs(exit_notes().c_str(), stderr);
    if (!failure_report().empty()) std::fprintf(stderr, "%s\n", failure_report().c_str());
    if (!failure_report().empty() && !failure_detail().empty())
        std::fprintf(stderr, "%s\n", failure_detail().c_str());
    return code;
}

void set_color_mode() {
    reset_screen(Console.screen, 25, start_attr);
    Console.on_program_screen = true;
    Console.tall_mode = false;
}

int tall_mode_rows(int terminal_rows) {
    return terminal_rows >= 50 ? 50 : 43;
}

void set_tall_mode() {
    Console.size_seen = Console.backend->terminal_size();
    reset_screen(Console.screen, tall_mode_rows(Console.size_seen.rows), start_attr);
    Console.on_program_screen = true;
    Console.tall_mode = true;
}

void restore_start_mode() {
    if (Console.on_program_screen) Console.backend->leave_program_screen();
    reset_screen(Console.screen, 25, start_attr);
    Console.on_program_screen = false;
    Console.tall_mode = false;
}

bool window_too_small() {
    TerminalSize size = Console.backend->terminal_size();
    return Console.on_program_screen &&
           (size.rows < Console.screen.rows || size.cols < screen_columns);
}

void let_any_key_end_notice() {
    Console.screen.notice_ends_on_key = true;
}

void clear_screen() {
    screen_clear(Console.screen);
}
void goto_xy(int x, int y) {
    screen_goto(Console.screen, x, y);
}
void set_text_color(int color) {
    screen_set_text_color(Console.screen, color);
}
void set_text_background(int color) {
    screen_set_text_background(Console.screen, color);
}

void write_text(std::string_view text) {
    if (held_error() != 0) return;
    screen_write(Console.screen, text);
}

void write_line(std::string_view text) {
    if (held_error() != 0) return;
    screen_write(Console.screen, text);
    screen_write(Console.screen, "\r\n");
}

void write_glyphs(std::string_view text) {
    if (held_error() != 0) return;
    screen_write(Console.screen, text, false);
}

void write_char(char32_t ch, int width) {
    if (held_error() != 0) return;
    screen_write_char(Console.screen, ch, width);
}

void put_cell(int x, int y, uint8_t ch) {
    screen_put_cell(Console.screen, x, y, ch);
}
void insert_line() {
    screen_insert_line(Console.screen);
}
void delete_line() {
    screen_delete_line(Console.screen);
}
Cell screen_cell(int x, int y) {
    return cell_at(static_cast<const Screen&>(Console.screen), x, y);
}

void show_screen() {
    present_screen();
}

int read_key() {
    present_screen();
    while (Console.keys.count == 0)
        wait_for_input(-1, true);
    return pop_key_code(Console.keys);
}

void wait_for_key() {
    present_screen();
    while (Console.keys.count == 0)
        wait_for_input(-1, true);
}

bool key_pressed() {
    present_screen();
    // A key that waits already answers the question without asking the terminal again.
    if (Console.keys.count == 0) wait_for_input(0, false);
    return Console.keys.count > 0;
}

bool key_queued() {
    return Console.keys.count > 0;
}

std::string read_line() {
    std::string line;
    edit_line(line, max_line_input, Console.last_input, false, nullptr);
    write_line();
    Console.last_input = line;
    return line;
}

FieldInput read_field(int max_length, const std::string& previous, void (*idle)()) {
    FieldInput in;
    in.cancelled =
        !edit_line(in.text, static_cast<size_t>(std::max(max_length, 0)), previous, true, idle);
    return in;
}

TimeOfDay get_time() {
    return Console.backend->time_of_day();
}

int64_t elapsed_ms() {
    return Console.backend->monotonic_ms();
}

void delay_ms(int ms) {
    present_screen();
    int64_t deadline = Console.backend->monotonic_ms() + std::max(ms, 0);
    for (;;) {
        int64_t left = deadline - Console.backend->monotonic_ms();
        if (left <= 0) return;
        wait_for_input(static_cast<int>(left), false);
    }
}

void wait_for_key_or_next_second() {
    if (Console.keys.count > 0) return;
    present_screen();
    // One millisecond past the turn, so that the clock read after waking shows the new second.
    int left = 1001 - Console.backend->time_of_day().milliseconds;
    wait_for_input(left, true);
}

int terminal_rows() {
    return Console.backend->terminal_size().rows;
}

int where_x() {
    return Console.screen.cursor_x;
}
int where_y() {
    return Console.screen.cursor_y;
}
int screen_rows() {
    return Console.screen.rows;
}
