// The key decoder: a pure, table-driven translation of the bytes that a terminal sends into PC
// key codes (a code page 437 character, or 0 followed by a PC scan code), as the keyboard of
// the PC gives them. It holds the state of an unfinished sequence between calls; the caller
// says when the Escape timeout has passed.
#pragma once

#include <cstddef>
#include <cstdint>

// The PC scan codes of the extended keys that the programs act on.
enum ScanCode : int {
    scan_alt_t = 20,
    scan_alt_l = 38,
    scan_alt_m = 50,
    scan_f1 = 59,
    scan_f2 = 60,
    scan_f3 = 61,
    scan_home = 71,
    scan_up = 72,
    scan_pgup = 73,
    scan_end = 79,
    scan_down = 80,
    scan_pgdn = 81,
};

// PC codes ready to be read, oldest first.
struct KeyQueue {
    static constexpr int capacity = 4096;
    uint8_t codes[capacity];
    int head = 0;
    int count = 0;
    bool head_is_scan = false;  // the oldest code is the scan code of an extended key taken half
};

// Appends one code; a full queue drops it, as a full PC keyboard buffer does.
void push_key_code(KeyQueue& q, uint8_t code);
// Removes and returns the oldest code; the queue must not be empty.
uint8_t pop_key_code(KeyQueue& q);

// Where the decoder stands between two bytes.
enum class DecodeState : uint8_t {
    ground,              // between keys
    escape,              // after an ESC
    control_sequence,    // after ESC [ or ESC O, before the final byte
    linux_function_key,  // after ESC [ [, the Linux console's F1-F5, one letter to come
    string,              // inside an OSC, DCS or APC string, up to BEL or ST
    string_escape,       // an ESC inside such a string: ST if a backslash follows
    utf8,                // inside a multi-byte UTF-8 character
};

struct KeyDecoder {
    DecodeState state = DecodeState::ground;
    uint8_t introducer = 0;  // the byte after ESC that opened the sequence or string
    uint8_t body[16];        // parameter and intermediate bytes of the sequence, or the string
    int body_length = 0;     // how many came, counted up to one past sizeof body
    uint8_t utf8[4];         // bytes of the UTF-8 character so far
    int utf8_length = 0;
    bool after_cr = false;  // the last byte was CR, so an LF right after it is the same Enter
    // Set by the program: xterm's 8-bit meta characters in UTF-8 (U+0080 plus the letter, so
    // U+00EC for Alt-L and U+00CC for Alt-Shift-L) are the Alt keys of `meta_letters`.
    bool meta_characters_as_alt = false;
    // What the terminal answered to the queries sent at start: the cursor style of a DECRQSS
    // answer for DECSCUSR (-1 until one came), and whether the primary device attributes came,
    // which every terminal sends after the answers to the queries before them.
    int cursor_style = -1;
    bool attributes_reported = false;
};

// The letters whose Alt keys the browser reads, and that xterm may send as meta characters.
constexpr char meta_letters[] = "lmt";

// Decodes `n` bytes from the terminal, appending the PC codes of every complete key to `out`.
void decode_keys(KeyDecoder& d, const uint8_t* bytes, size_t n, KeyQueue& out);
// True when bytes are held that a later byte or the Escape timeout must settle.
bool decoder_pending(const KeyDecoder& d);
// True when the Escape timeout still settles something: bytes held, or a CR whose LF would
// belong to it (a pasted line end comes in one burst; an LF typed later is Ctrl-J).
bool decoder_waits(const KeyDecoder& d);
// The Escape timeout has passed with no further byte: what is held is settled. A lone ESC is the
// Escape key, 27; ESC O and ESC P alone are Alt-O and Alt-P; the bytes of an unfinished UTF-8
// character are 8-bit meta keys; any other unfinished sequence is dropped. An LF after it is
// Ctrl-J (10), whatever came before.
void decode_timeout(KeyDecoder& d, KeyQueue& out);
