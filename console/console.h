// The text console that both programs draw on and read keys from: the PC screen (one global
// Screen), the keyboard queue, the time of day and delays, over a backend that is either the
// real terminal or the scripted test console. Every wait for a key, every delay and the end of
// the program first shows the screen as it now stands, once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/keys.h"
#include "console/render.h"
#include "console/screen.h"

struct TimeOfDay {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int hundredths = 0;
    int milliseconds = 0;  // the same fraction of the second, finer, for timed waits
};

// Exit code of a test run whose key script has run out.
constexpr int script_ended_exit_code = -1;

// What the console needs from outside: a terminal, or the test console's script and clock.
class ConsoleBackend {
  public:
    virtual ~ConsoleBackend() = default;
    // Rows and columns of the terminal now.
    virtual TerminalSize terminal_size() = 0;
    // Brings the terminal up to date with `s`.
    virtual void present(const Screen& s) = 0;
    // Waits until new key codes arrive (appended to `q`) or `timeout_ms` milliseconds have passed
    // (0 only looks, -1 waits without limit). `for_key` says that the program cannot go on
    // without a key (the test console ends a run whose script has run out there).
    // It also returns when the terminal has been resized.
    virtual void wait_for_input(int timeout_ms, bool for_key, KeyQueue& q) = 0;
    // Milliseconds on a clock that only goes forward.
    virtual int64_t monotonic_ms() = 0;
    virtual TimeOfDay time_of_day() = 0;
    // restore_start_mode: leaves the program's screen; what follows is drawn on the terminal's
    // normal screen, which is cleared first.
    virtual void leave_program_screen() = 0;
    // Gives the terminal back as it was found and writes `last_text` (UTF-8) on the normal
    // screen; called once as the program ends.
    virtual void finish(const std::string& last_text) = 0;
    // Hands the terminal to a child program in its normal modes and takes it back after it.
    virtual int run_child(const char* const argv[]) = 0;
};

struct ConsoleState {
    ConsoleBackend* backend = nullptr;
    Screen screen;
    KeyQueue keys;
    bool on_program_screen = false;  // between the first mode switch and restore_start_mode
    std::string last_input;          // the previous read_line entry, for Ctrl-D and Ctrl-F
    bool ended_by_break = false;     // the program ended with Ctrl-Break
    bool tall_mode = false;          // set_tall_mode is in effect: its rows follow the terminal
    TerminalSize size_seen;          // the terminal's size when the console last looked
    // Called when the terminal's size has changed, before the screen is shown again: a screen
    // that follows the window's size draws itself anew there. None while it is null.
    void (*on_resize)() = nullptr;
};
extern ConsoleState Console;

// Starts a console session on `backend`: the screen as found at start, the queue empty.
void open_console(ConsoleBackend& backend);
// Runs a program body on `backend` and returns its exit code. The terminal is given back on
// every ending; a run-time error report goes to standard error after that.
int run_console_program(ConsoleBackend& backend, const std::function<void()>& body);

void set_color_mode();
// 80x50 on a terminal of 50 rows or more, else 80x43; chosen again whenever the terminal is
// resized while the mode lasts.
void set_tall_mode();
// The rows of the tall mode on a terminal of `terminal_rows` rows.
int tall_mode_rows(int terminal_rows);
// True while the terminal is smaller than the program's screen: it shows only a notice, and no
// key but Ctrl-C is taken, unless any key ends that notice (let_any_key_end_notice).
bool window_too_small();
// The screen of the mode just set is one that a key ends: where the window is too small for it,
// its notice says that any key goes back, and the keys typed then are the program's to read.
void let_any_key_end_notice();
void restore_start_mode();
void clear_screen();
void goto_xy(int x, int y);
void set_text_color(int color);
void set_text_background(int color);
void write_text(std::string_view text);
void write_line(std::string_view text = {});
// As write_text, but every code shows its glyph: for text read from files, where a stray line
// feed or backspace is data and must not move the cursor.
void write_glyphs(std::string_view text);
// One character already measured as `width` columns (1 or 2), as screen_write_char writes it.
void write_char(char32_t ch, int width);
void put_cell(int x, int y, uint8_t ch);
void insert_line();
void delete_line();
// The cell at column x, row y.
Cell screen_cell(int x, int y);
// Shows the screen as it now stands without waiting: before a long piece of work whose start the
// user should see at once.
void show_screen();
int read_key();
bool key_pressed();
// True when a key is queued already; unlike key_pressed, it neither presents nor asks the
// terminal, so that a loop that sleeps in wait_for_key_or_next_second needs no poll of its own.
bool key_queued();
// Waits until a key is queued, without taking it.
void wait_for_key();
// Echoed line input; returns what was typed (at most 126 characters, code page 437).
std::string read_line();
// What read_field gives back: the text typed, or that Esc cancelled it.
struct FieldInput {
    std::string text;
    bool cancelled = false;
};
// Echoed input for a prompt, with the editing of read_line but for Esc, which cancels it: at most
// `max_length` characters, so that it stays on its row; Enter ends it and leaves the cursor where
// it is. Ctrl-D and Ctrl-F bring back characters of `previous`. While no key waits, `idle` (when
// given) runs once a second, with the cursor and the colours put back after it.
FieldInput read_field(int max_length, const std::string& previous, void (*idle)() = nullptr);
TimeOfDay get_time();
// Milliseconds on a clock that only goes forward, for timing what the program does.
int64_t elapsed_ms();
void delay_ms(int ms);
// Sleeps until a key waits or the clock's second turns: the idle wait of a polling loop.
void wait_for_key_or_next_second();
// `n` copies of character `c`: bars, blanks and frame edges.
inline std::string repeated(char c, int n) {
    return std::string(static_cast<size_t>(n), c);
}

// Column and row of the cursor.
int where_x();
int where_y();
// Rows of the screen in its present mode.
int screen_rows();
// Rows of the terminal now.
int terminal_rows();
