// The key decoder: a state machine over the bytes from the terminal, with the keys themselves
// in tables: control sequences (in both cursor-key modes and the forms of xterm, rxvt, the Linux
// console, tmux and screen) to PC scan codes, and the PC keyboard's rows for the Alt keys.
//
// How the byte ranges are read:
// - ESC starts an escape sequence. ESC [ and ESC O open a control sequence, which is looked up
//   once its final byte has come; modifier parameters are dropped, so Ctrl-Up is Up. ESC ], ESC P
//   and ESC _ open a string (OSC, DCS, APC) that runs to BEL or ST. A sequence or string the
//   tables lack is consumed whole and gives nothing; bracketed paste markers are among them, so
//   pasted text arrives as typed. The programs never ask for mouse reports, so ESC [ M is such
//   a sequence and not the start of an X10 report: the bytes after it are keys. ESC followed by a
//   letter, a digit, "-" or "=" is that Alt key; followed by anything else, the ESC is the Escape
//   key and the byte is a key of its own.
// - A lone ESC, and ESC O or ESC P with nothing after them (Alt-O, Alt-P), wait for the next
//   byte or the Escape timeout.
// - Bytes 0x80-0xFF are UTF-8, converted to code page 437 (characters it lacks are dropped).
//   Where they cannot be UTF-8 (a byte that cannot start a character, or a start byte that no
//   fitting continuation follows before another byte or the timeout) each is an 8-bit meta key:
//   Alt with the key of its low seven bits, or that key alone if it has no Alt code. A UTF-8
//   terminal never sends such bytes, and a meta-sending one sends no UTF-8, so the two do not
//   clash.
// - A control byte is its own code, except DEL (Backspace, 8), an LF right after a CR in the same
//   burst (a pasted line end: dropped, the CR is the Enter) and NUL (Ctrl-@, which the PC gives
//   as 0, 3). An LF on its own is Ctrl-J, 10, as the PC keyboard gives it. A control
//   byte inside a sequence breaks the sequence off and is still delivered, so that Ctrl-C is
//   never swallowed.
// - The terminal's answers to the queries sent at start are kept as data, not keys: a DECRQSS
//   answer for the cursor style (DCS 1 $ r Ps SP q ST) and the primary device attributes
//   (CSI ? ... c).
#include "console/keys.h"

#include <string_view>

#include "console/cp437.h"

namespace {

constexpr uint8_t esc = 0x1B;

// A key as the tables give it: a character, or 256 plus the scan code of an extended key.
constexpr int extended(int scan) {
    return 256 + scan;
}

// A key and the control sequences that give it, written without ESC and modifiers.
struct SequenceKey {
    int key;
    std::string_view sequences[5];
};

// rxvt adds its Shift arrows in CSI and Ctrl arrows in SS3 in lower case. Home, End, PgUp and
// PgDn in SS3 are the application keypad's 7, 1, 9 and 3; the rest of that keypad is here with
// them: its arrows, Insert and Delete as the keys, its Enter and symbols as characters.
constexpr SequenceKey sequence_keys[] = {
    {extended(72), {"[A", "OA", "[a", "Oa", "Ox"}},    // Up
    {extended(80), {"[B", "OB", "[b", "Ob", "Or"}},    // Down
    {extended(77), {"[C", "OC", "[c", "Oc", "Ov"}},    // Right
    {extended(75), {"[D", "OD", "[d", "Od", "Ot"}},    // Left
    {extended(71), {"[H", "OH", "[1~", "[7~", "Ow"}},  // Home
    {extended(79), {"[F", "OF", "[4~", "[8~", "Oq"}},  // End
    {extended(73), {"[5~", "Oy"}},                     // PgUp
    {extended(81), {"[6~", "Os"}},                     // PgDn
    {extended(82), {"[2~", "Op"}},                     // Insert
    {extended(83), {"[3~", "On"}},                     // Delete
    {extended(59), {"OP", "[11~", "[[A", "[P"}},       // F1; xterm's modified F1-F4 are CSI
    {extended(60), {"OQ", "[12~", "[[B", "[Q"}},       // F2
    {extended(61), {"OR", "[13~", "[[C", "[R"}},       // F3
    {extended(62), {"OS", "[14~", "[[D", "[S"}},       // F4
    {extended(63), {"[15~", "[[E"}},                   // F5
    {extended(64), {"[17~"}},                          // F6
    {extended(65), {"[18~"}},                          // F7
    {extended(66), {"[19~"}},                          // F8
    {extended(67), {"[20~"}},                          // F9
    {extended(68), {"[21~"}},                          // F10
    {extended(133), {"[23~"}},                         // F11
    {extended(134), {"[24~"}},                         // F12
    {extended(15), {"[Z"}},                            // Shift-Tab
    {'\r', {"OM"}},
    {'*', {"Oj"}},
    {'+', {"Ok"}},
    {',', {"Ol"}},
    {'-', {"Om"}},
    {'/', {"Oo"}},
    {'=', {"OX"}},
};

// Sequences looked up whole, parameters and all, before the modifiers are dropped: st sends its
// Delete as a bare CSI P (which with a modifier, "1;2P", is xterm's Shift-F1) and its Insert as
// CSI 4 h.
constexpr SequenceKey whole_sequence_keys[] = {
    {extended(83), {"[P"}},
    {extended(82), {"[4h"}},
};

// One row of the PC keyboard: its keys in order and the Alt scan code of the first of them.
struct KeyboardRow {
    std::string_view keys;
    int first_alt_scan;
};

constexpr KeyboardRow alt_key_rows[] = {
    {"1234567890-=", 120},
    {"qwertyuiop", 16},
    {"asdfghjkl", 30},
    {"zxcvbnm", 44},
};

// The Alt scan code of the key that types ASCII `c` (either case of a letter), or 0 for none.
int alt_scan_code(uint8_t c) {
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    for (const KeyboardRow& row : alt_key_rows) {
        size_t at = row.keys.find(static_cast<char>(c));
        if (at != std::string_view::npos) return row.first_alt_scan + static_cast<int>(at);
    }
    return 0;
}

// The key of a control sequence written without ESC and modifiers, or -1 when it is unknown.
int sequence_key(std::string_view sequence) {
    for (const SequenceKey& row : sequence_keys) {
        for (std::string_view s : row.sequences) {
            if (s == sequence) return row.key;
        }
    }
    return -1;
}

// Appends a table key; an extended key goes in whole or not at all.
void push_key(KeyQueue& q, int key) {
    if (key < 256) {
        push_key_code(q, static_cast<uint8_t>(key));
    } else if (q.count <= KeyQueue::capacity - 2) {
        push_key_code(q, 0);
        push_key_code(q, static_cast<uint8_t>(key - 256));
    }
}

void decode_byte(KeyDecoder& d, uint8_t b, KeyQueue& out);

// A byte below 0x80 other than ESC, typed on its own.
void decode_typed(KeyDecoder& d, uint8_t b, KeyQueue& out) {
    bool after_cr = d.after_cr;
    d.after_cr = b == '\r';
    switch (b) {
        case 0x00:
            push_key(out, extended(3));
            break;
        case '\n':
            if (!after_cr) push_key(out, '\n');
            break;
        case 0x7F:
            push_key(out, '\b');
            break;
        default:
            push_key(out, b);
    }
}

// A byte 0x80-0xFF that is not UTF-8: Alt with the key of its low seven bits.
void decode_meta(KeyDecoder& d, uint8_t b, KeyQueue& out) {
    uint8_t key = b & 0x7F;
    int scan = alt_scan_code(key);
    if (scan != 0) {
        push_key(out, extended(scan));
    } else {
        decode_byte(d, key, out);
    }
}

// Gives the bytes of an unfinished UTF-8 character as meta keys.
void flush_utf8_as_meta(KeyDecoder& d, KeyQueue& out) {
    d.state = DecodeState::ground;
    for (int i = 0; i < d.utf8_length; ++i)
        decode_meta(d, d.utf8[i], out);
    d.utf8_length = 0;
}

void decode_ground(KeyDecoder& d, uint8_t b, KeyQueue& out) {
    if (b < 0x80 && b != esc) {
        decode_typed(d, b, out);
        return;
    }
    d.after_cr = false;
    if (b == esc) {
        d.state = DecodeState::escape;
        return;
    }
    size_t length;
    if (decode_utf8(&b, 1, length) != utf8_incomplete) {
        decode_meta(d, b, out);
        return;
    }
    d.state = DecodeState::utf8;
    d.utf8[0] = b;
    d.utf8_length = 1;
}

// An xterm meta character for one of `meta_letters` (U+0080 plus the letter in either case) is
// given as that Alt key; returns whether `c` was one.
bool meta_character_key(char32_t c, KeyQueue& out) {
    if (c < 0xC0 || c > 0xFF) return false;
    uint8_t letter = static_cast<uint8_t>(c - 0x80);
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<uint8_t>(letter - 'A' + 'a');
    if (std::string_view(meta_letters).find(static_cast<char>(letter)) == std::string_view::npos)
        return false;
    push_key(out, extended(alt_scan_code(letter)));
    return true;
}

// The next byte of a UTF-8 character: one that cannot continue it gives the bytes held as meta
// keys and is decoded afresh.
void decode_utf8_byte(KeyDecoder& d, uint8_t b, KeyQueue& out) {
    d.utf8[d.utf8_length] = b;
    size_t length;
    long c = decode_utf8(d.utf8, static_cast<size_t>(d.utf8_length) + 1, length);
    if (c == -1) {
        flush_utf8_as_meta(d, out);
        decode_byte(d, b, out);
        return;
    }
    ++d.utf8_length;
    if (c == utf8_incomplete) return;
    d.state = DecodeState::ground;
    d.utf8_length = 0;
    if (d.meta_characters_as_alt && meta_character_key(static_cast<char32_t>(c), out)) return;
    int ch = unicode_to_cp437(static_cast<char32_t>(c));
    if (ch > 0) push_key(out, ch);
}

// Appends a byte to the body of the sequence or string held, counting past what it keeps so that
// an overlong one is known as such.
void keep_body_byte(KeyDecoder& d, uint8_t b) {
    if (d.body_length < static_cast<int>(sizeof d.body)) d.body[d.body_length] = b;
    if (d.body_length <= static_cast<int>(sizeof d.body)) ++d.body_length;
}

// Opens a sequence or string introduced by `b` after ESC.
void open_sequence(KeyDecoder& d, DecodeState state, uint8_t b) {
    d.state = state;
    d.introducer = b;
    d.body_length = 0;
}

void decode_escape(KeyDecoder& d, uint8_t b, KeyQueue& out) {
    switch (b) {
        case '[':
        case 'O':
            open_sequence(d, DecodeState::control_sequence, b);
            return;
        case ']':
        case 'P':
        case '_':
            open_sequence(d, DecodeState::string, b);
            return;
        case esc:
            push_key(out, esc);
            return;
    }
    d.state = DecodeState::ground;
    int scan = alt_scan_code(b);
    if (scan != 0) {
        push_key(out, extended(scan));
        return;
    }
    push_key(out, esc);
    decode_byte(d, b, out);
}

// The parameter bytes of the control sequence held, if they are only digits (rxvt's Shift forms
// of the ~ keys end in "$", which is otherwise an intermediate byte).
bool body_is_number(const KeyDecoder& d) {
    if (d.body_length == 0 || d.body_length > static_cast<int>(sizeof d.body)) return false;
    for (int i = 0; i < d.body_length; ++i) {
        if (d.body[i] < '0' || d.body[i] > '9') return false;
    }
    return true;
}

// The key of the control sequence held, ended by `final`, or -1 when it is unknown. The first
// parameter of a ~ key is the key's number; the rest are modifiers and are dropped, as are the
// parameters of a letter key in SS3 and the "1;m" of one in CSI.
int control_sequence_key(const KeyDecoder& d, uint8_t final) {
    if (d.body_length > static_cast<int>(sizeof d.body)) return -1;
    int number = 0;
    bool has_number = false;
    bool in_first = true;
    for (int i = 0; i < d.body_length; ++i) {
        uint8_t c = d.body[i];
        if (c < 0x30 || c > 0x3B) return -1;  // private markers and intermediates
        if (c == ';' || c == ':') {
            in_first = false;
        } else if (in_first) {
            number = number * 10 + (c - '0');
            has_number = true;
            if (number > 9999) return -1;
        }
    }
    char text[8];
    size_t length = 0;
    text[length++] = static_cast<char>(d.introducer);
    bool tilde_key = final == '~' || final == '^' || final == '@' || final == '$';
    if (tilde_key) {
        if (!has_number) return -1;
        char digits[4];
        int count = 0;
        for (; number > 0 || count == 0; number /= 10)
            digits[count++] = '0' + number % 10;
        while (count > 0)
            text[length++] = digits[--count];
        final = '~';
    } else if (d.introducer == '[' && has_number && number != 1) {
        return -1;
    }
    text[length++] = static_cast<char>(final);
    return sequence_key(std::string_view(text, length));
}

// The final byte of a control sequence has come.
void finish_control_sequence(KeyDecoder& d, uint8_t final, KeyQueue& out) {
    d.state = DecodeState::ground;
    if (d.introducer == '[' && d.body_length > 0 && d.body[0] == '?' && final == 'c') {
        d.attributes_reported = true;
        return;
    }
    if (d.introducer == '[' && d.body_length == 0) {
        if (final == '[') {
            d.state = DecodeState::linux_function_key;
            return;
        }
    }
    if (d.body_length <= static_cast<int>(sizeof d.body)) {
        char text[sizeof d.body + 2];
        size_t length = 0;
        text[length++] = static_cast<char>(d.introducer);
        for (int i = 0; i < d.body_length; ++i)
            text[length++] = static_cast<char>(d.body[i]);
        text[length++] = static_cast<char>(final);
        std::string_view whole(text, length);
        for (const SequenceKey& row : whole_sequence_keys) {
            if (row.sequences[0] == whole) {
                push_key(out, row.key);
                return;
            }
        }
    }
    int key = control_sequence_key(d, final);
    if (key >= 0) push_key(out, key);
}

void decode_control_sequence(KeyDecoder& d, uint8_t b, KeyQueue& out) {
    if (b == '$' && d.introducer == '[' && body_is_number(d)) {
        finish_control_sequence(d, b, out);
    } else if (b >= 0x20 && b <= 0x3F) {
        keep_body_byte(d, b);
    } else if (b >= 0x40 && b <= 0x7E) {
        finish_control_sequence(d, b, out);
    } else {
        d.state = DecodeState::ground;
        decode_byte(d, b, out);
    }
}

void decode_linux_function_key(KeyDecoder& d, uint8_t b, KeyQueue& out) {
    d.state = DecodeState::ground;
    if (b < 0x40 || b > 0x7E) {
        decode_byte(d, b, out);
        return;
    }
    const char text[] = {'[', '[', static_cast<char>(b)};
    int key = sequence_key(std::string_view(text, sizeof text));
    if (key >= 0) push_key(out, key);
}

// A DCS string has ended: a DECRQSS answer for the cursor style ("1$r" or "0$r", as terminals
// differ on the flag, then the style and " q") is kept.
void finish_device_string(KeyDecoder& d) {
    if (d.introducer != 'P' || d.body_length > static_cast<int>(sizeof d.body)) return;
    std::string_view body(reinterpret_cast<const char*>(d.body),
                          static_cast<size_t>(d.body_length));
    if (body.size() < 5 || (body[0] != '0' && body[0] != '1') || body.substr(1, 2) != "$r" ||
        body.substr(body.size() - 2) != " q")
        return;
    std::string_view digits = body.substr(3, body.size() - 5);
    if (digits.empty() || digits.size() > 2) return;
    int style = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return;
        style = style * 10 + (c - '0');
    }
    d.cursor_style = style;
}

// Inside a string everything is its text up to BEL or ST; CAN and SUB cancel it, and another
// control byte breaks it off and is a key of its own.
void decode_string(KeyDecoder& d, uint8_t b, KeyQueue& out) {
    if (b == esc) {
        d.state = DecodeState::string_escape;
    } else if (b == 0x07) {
        d.state = DecodeState::ground;
        finish_device_string(d);
    } else if (b == 0x18 || b == 0x1A) {
        d.state = DecodeState::ground;
    } else if (b < 0x20) {
        d.state = DecodeState::ground;
        decode_byte(d, b, out);
    } else {
        keep_body_byte(d, b);
    }
}

// An ESC in a string ends it; unless it is ST, it also begins the next escape sequence.
void decode_string_escape(KeyDecoder& d, uint8_t b, KeyQueue& out) {
    if (b == '\\') {
        d.state = DecodeState::ground;
        finish_device_string(d);
        return;
    }
    d.state = DecodeState::escape;
    decode_byte(d, b, out);
}

void decode_byte(KeyDecoder& d, uint8_t b, KeyQueue& out) {
    if (d.state != DecodeState::ground) d.after_cr = false;
    switch (d.state) {
        case DecodeState::ground:
            decode_ground(d, b, out);
            break;
        case DecodeState::escape:
            decode_escape(d, b, out);
            break;
        case DecodeState::control_sequence:
            decode_control_sequence(d, b, out);
            break;
        case DecodeState::linux_function_key:
            decode_linux_function_key(d, b, out);
            break;
        case DecodeState::string:
            decode_string(d, b, out);
            break;
        case DecodeState::string_escape:
            decode_string_escape(d, b, out);
            break;
        case DecodeState::utf8:
            decode_utf8_byte(d, b, out);
            break;
    }
}

}  // namespace

void push_key_code(KeyQueue& q, uint8_t code) {
    if (q.count == KeyQueue::capacity) return;
    q.codes[(q.head + q.count) % KeyQueue::capacity] = code;
    ++q.count;
}

uint8_t pop_key_code(KeyQueue& q) {
    uint8_t code = q.codes[q.head];
    q.head = (q.head + 1) % KeyQueue::capacity;
    --q.count;
    q.head_is_scan = !q.head_is_scan && code == 0;
    return code;
}

void decode_keys(KeyDecoder& d, const uint8_t* bytes, size_t n, KeyQueue& out) {
    for (size_t i = 0; i < n; ++i)
        decode_byte(d, bytes[i], out);
}

bool decoder_pending(const KeyDecoder& d) {
    return d.state != DecodeState::ground;
}

bool decoder_waits(const KeyDecoder& d) {
    return decoder_pending(d) || d.after_cr;
}

void decode_timeout(KeyDecoder& d, KeyQueue& out) {
    d.after_cr = false;
    // Settling UTF-8 bytes as meta keys can leave an ESC of its own (meta ESC), settled in turn.
    while (decoder_pending(d)) {
        DecodeState state = d.state;
        d.state = DecodeState::ground;
        switch (state) {
            case DecodeState::escape:
                push_key(out, esc);
                break;
            case DecodeState::control_sequence:
            case DecodeState::string:
                if (d.body_length == 0 && (d.introducer == 'O' || d.introducer == 'P'))
                    push_key(out, extended(alt_scan_code(d.introducer)));
                break;
            case DecodeState::utf8:
                flush_utf8_as_meta(d, out);
                break;
            default:
                break;
        }
    }
}
