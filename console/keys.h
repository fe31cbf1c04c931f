// The key decoder: a pure, table-driven translation of the bytes that a terminal sends into PC
// key codes (a code page 437 character, or 0 followed by a PC scan code), as the keyboard of
// the PC gives them. It holds the bytes of an unfinished sequence between calls; the caller
// says when the Escape timeout has passed.
#pragma once

#include <cstddef>
#include <cstdint>

// PC codes ready to be read, oldest first.
struct KeyQueue {
    static constexpr int capacity = 4096;
    uint8_t codes[capacity];
    int head = 0;
    int count = 0;
};

// Appends one code; a full queue drops it, as a full PC keyboard buffer does.
void push_key_code(KeyQueue& q, uint8_t code);
// Removes and returns the oldest code; the queue must not be empty.
uint8_t pop_key_code(KeyQueue& q);

struct KeyDecoder {
    uint8_t pending[64];  // bytes of a sequence not yet complete
    int pending_count = 0;
    bool in_paste = false;  // inside a bracketed paste (its markers are dropped)
    bool discarding = false;  // inside an unknown sequence that is being consumed whole
};

// Decodes `n` bytes from the terminal, appending the PC codes of every complete key to `out`.
void decode_keys(KeyDecoder& d, const uint8_t* bytes, size_t n, KeyQueue& out);
// True when bytes are held that a later byte or the Escape timeout must settle.
bool decoder_pending(const KeyDecoder& d);
// The Escape timeout has passed with no further byte: what is held is settled (a lone ESC is the
// Escape key, 27; an unfinished sequence is dropped).
void decode_timeout(KeyDecoder& d, KeyQueue& out);
