// Fuzzing the key decoder. Each input is used twice.
//
// As raw terminal bytes: decoded in one read, byte by byte and in pieces of a few bytes, with
// no Escape timeout in between, they give the same keys; a printable byte that arrives between
// keys is exactly that key; a Ctrl-C gives the key 3 whatever it breaks off; and once the
// Escape timeout has passed, wherever it comes, nothing is held.
//
// As a script of what a user types: characters, control keys, Enter (CR, or CR and LF
// together), keys that send a sequence, Alt keys, 8-bit meta keys, UTF-8 letters, sequences that
// the tables lack (reports, strings, ESC [ M), sequences broken off by a control key, and a
// lone Escape or a half sequence with the timeout after it. The script's bytes, split anywhere
// into reads, give exactly the keys it says: none lost, none invented.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "fuzz/fuzz_support.h"

namespace {

using Codes = std::vector<int>;

// Decodes `n` bytes, moving the codes out of the queue so that it never fills.
void feed(KeyDecoder& d, const uint8_t* bytes, size_t n, Codes& out) {
    KeyQueue q;
    decode_keys(d, bytes, n, q);
    while (q.count > 0)
        out.push_back(pop_key_code(q));
}

void feed(KeyDecoder& d, std::string_view bytes, Codes& out) {
    feed(d, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
}

// The Escape timeout passes: what is held is settled, and then nothing may be held.
void settle(KeyDecoder& d, Codes& out) {
    KeyQueue q;
    decode_timeout(d, q);
    while (q.count > 0)
        out.push_back(pop_key_code(q));
    fuzz_check(!decoder_pending(d), "bytes are still held after the Escape timeout");
}

void check_raw_bytes(const uint8_t* data, size_t n) {
    // Every byte gives at most a few codes, so that this many never fill the queue of one read.
    n = std::min(n, size_t{1024});
    KeyDecoder whole;
    Codes in_one_read;
    feed(whole, data, n, in_one_read);
    settle(whole, in_one_read);

    KeyDecoder single;
    Codes by_byte;
    for (size_t i = 0; i < n; ++i) {
        bool between_keys = !decoder_pending(single);
        size_t before = by_byte.size();
        feed(single, data + i, 1, by_byte);
        if (between_keys && data[i] >= 0x20 && data[i] < 0x7F) {
            fuzz_check(by_byte.size() == before + 1 && by_byte.back() == data[i],
                       "a printable byte between keys is not exactly its own key");
        }
        if (data[i] == 0x03)
            fuzz_check(by_byte.size() > before && by_byte.back() == 3, "a Ctrl-C was lost");
    }
    settle(single, by_byte);
    fuzz_check(by_byte == in_one_read, "byte by byte gives other keys than one read");

    KeyDecoder pieces;
    Codes in_pieces;
    for (size_t i = 0; i < n;) {
        size_t length = std::min(n - i, size_t{1} + data[i] % 7);
        feed(pieces, data + i, length, in_pieces);
        i += length;
    }
    settle(pieces, in_pieces);
    fuzz_check(in_pieces == in_one_read, "reads of a few bytes give other keys than one read");

    // The timeout after every few bytes, wherever that leaves the decoder.
    KeyDecoder hasty;
    Codes ignored;
    size_t every = n > 0 ? 1 + data[0] % 8 : 1;
    for (size_t i = 0; i < n; ++i) {
        feed(hasty, data + i, 1, ignored);
        if ((i + 1) % every == 0) settle(hasty, ignored);
    }
}

// What the user does in one step of the script, as bytes and as the keys it must give.
struct Stroke {
    std::string bytes;
    Codes codes;
    bool timeout = false;  // the Escape timeout passes after it
};

struct KnownKey {
    std::string_view bytes;
    Codes codes;
};

// Keys that a terminal sends as sequences, and the codes the PC gives for them.
const KnownKey sequence_keys[] = {
    {"\x1b[A", {0, 72}},    {"\x1bOA", {0, 72}},   {"\x1b[1;5B", {0, 80}}, {"\x1bOC", {0, 77}},
    {"\x1b[D", {0, 75}},    {"\x1b[H", {0, 71}},   {"\x1b[1~", {0, 71}},   {"\x1bOF", {0, 79}},
    {"\x1b[4~", {0, 79}},   {"\x1b[5~", {0, 73}},  {"\x1b[6;2~", {0, 81}}, {"\x1b[2~", {0, 82}},
    {"\x1b[3~", {0, 83}},   {"\x1bOP", {0, 59}},   {"\x1b[[A", {0, 59}},   {"\x1b[11~", {0, 59}},
    {"\x1b[1;3P", {0, 59}}, {"\x1b[15~", {0, 63}}, {"\x1b[[E", {0, 63}},   {"\x1b[21~", {0, 68}},
    {"\x1b[24~", {0, 134}}, {"\x1b[Z", {0, 15}},   {"\x1bOM", {13}},
};

// Alt keys as ESC and the key (\x61 is "a", \x30 and \x31 the digits), 8-bit meta keys, an
// Escape followed by a key that has no Alt code, and UTF-8 letters (a character that code page
// 437 lacks gives nothing).
const KnownKey other_keys[] = {
    {"\x1bt", {0, 20}},    {"\x1bL", {0, 38}},       {"\x1bm", {0, 50}},     {"\x1bq", {0, 16}},
    {"\x1b\x61", {0, 30}}, {"\x1bz", {0, 44}},       {"\x1b\x31", {0, 120}}, {"\x1b\x30", {0, 129}},
    {"\x1b-", {0, 130}},   {"\x1b=", {0, 131}},      {"\xC1", {0, 30}},      {"\xB1", {0, 120}},
    {"\xF8", {0, 45}},     {"\xF9", {0, 21}},        {"\x1b.", {27, '.'}},   {"\x1b ", {27, ' '}},
    {"\xC3\xA4", {132}},   {"\xC3\xB6", {148}},      {"\xC3\x85", {143}},    {"\xC3\x96", {153}},
    {"\xC3\xA9", {130}},   {"\xC2\xBD", {171}},      {"\xC3\x9F", {225}},    {"\xC2\xA0", {255}},
    {"\xE2\x82\xAC", {}},  {"\xF0\x9F\x98\x80", {}},
};

// Held bytes that only the Escape timeout settles.
const KnownKey held_keys[] = {
    {"\x1b", {27}}, {"\x1bO", {0, 24}}, {"\x1bP", {0, 25}}, {"\x1b\x1b", {27, 27}},
    {"\x1b[", {}},  {"\x1b[1;5", {}},   {"\x1b]0;x", {}},   {"\xC3", {0, 46}},
};

// Sequences that the tables lack, each consumed whole.
const std::string_view unknown_sequences[] = {
    "\x1b[M", "\x1b[200~", "\x1b[201~", "\x1b[I", "\x1b[O", "\x1b[24;80R", "\x1b[99~", "\x1b[E",
};

// The codes of a control key typed alone.
Codes control_codes(uint8_t b) {
    if (b == 0) return {0, 3};
    if (b == 0x7F) return {8};
    return {b};
}

// A control key other than Enter, LF and Escape: any C0 byte but those, or DEL.
uint8_t pick_control(FuzzInput& in) {
    static const std::vector<uint8_t> controls = [] {
        std::vector<uint8_t> v;
        for (uint8_t b = 0; b < 0x20; ++b) {
            if (b != '\n' && b != '\r' && b != 0x1B) v.push_back(b);
        }
        v.push_back(0x7F);
        return v;
    }();
    return controls[in.pick(static_cast<int>(controls.size()))];
}

// Up to `most` printable ASCII characters.
std::string printable_text(FuzzInput& in, int most) {
    std::string s;
    for (int n = in.pick(most + 1); n > 0; --n)
        s += static_cast<char>(0x20 + in.pick(95));
    return s;
}

// Up to `most` parameter bytes of a control sequence: digits and semicolons.
std::string parameters(FuzzInput& in, int most) {
    std::string s;
    for (int n = in.pick(most + 1); n > 0; --n)
        s += "0123456789;"[in.pick(11)];
    return s;
}

Stroke next_stroke(FuzzInput& in) {
    auto known = [](const KnownKey& k, bool timeout = false) {
        return Stroke{std::string(k.bytes), k.codes, timeout};
    };
    switch (in.pick(12)) {
        case 0:
        case 1: {
            char c = static_cast<char>(0x20 + in.pick(95));
            return {std::string(1, c), {static_cast<uint8_t>(c)}};
        }
        case 2: {
            uint8_t c = pick_control(in);
            return {std::string(1, static_cast<char>(c)), control_codes(c)};
        }
        case 3:
            return {in.pick(2) == 0 ? "\r" : "\r\n", {13}};
        case 4:
            return known(sequence_keys[in.pick(std::size(sequence_keys))]);
        case 5:
            return known(other_keys[in.pick(std::size(other_keys))]);
        case 6:
            return known(held_keys[in.pick(std::size(held_keys))], true);
        case 7: {
            // A report or key the tables lack: private parameters, an SGR mouse report, or
            // one of the known unknowns.
            switch (in.pick(3)) {
                case 0:
                    return {"\x1b[?" + parameters(in, 8) + static_cast<char>(0x40 + in.pick(63)),
                            {}};
                case 1:
                    return {"\x1b[<" + parameters(in, 10) + (in.pick(2) == 0 ? "M" : "m"), {}};
                default:
                    return {std::string(unknown_sequences[in.pick(std::size(unknown_sequences))]),
                            {}};
            }
        }
        case 8: {
            // A string: OSC, DCS or APC, ended by BEL or ST, or cancelled by CAN or SUB.
            static const char* const openers[] = {"\x1b]", "\x1bP", "\x1b_"};
            static const char* const enders[] = {"\x07", "\x1b\\", "\x18", "\x1a"};
            return {std::string(openers[in.pick(3)]) + printable_text(in, 20) + enders[in.pick(4)],
                    {}};
        }
        case 9: {
            // A control sequence broken off by a control key, which still arrives.
            uint8_t c = pick_control(in);
            return {"\x1b[" + parameters(in, 6) + static_cast<char>(c), control_codes(c)};
        }
        case 10: {
            // A string broken off by a control key other than those that end or cancel it.
            uint8_t c = pick_control(in);
            if (c == 0x07 || c == 0x18 || c == 0x1A || c == 0x7F) c = 0x03;
            return {"\x1b]" + printable_text(in, 10) + static_cast<char>(c), control_codes(c)};
        }
        default: {
            // An Escape followed by a control key: the Escape key, then that key.
            uint8_t c = pick_control(in);
            Codes codes = {27};
            for (int code : control_codes(c))
                codes.push_back(code);
            return {"\x1b" + std::string(1, static_cast<char>(c)), codes};
        }
    }
}

void check_script(FuzzInput& in) {
    KeyDecoder d;
    Codes expected, got;
    std::string burst;         // bytes typed since the last timeout
    std::vector<size_t> cuts;  // where the reads of the burst end
    auto send_burst = [&](bool timeout) {
        size_t from = 0;
        for (size_t cut : cuts) {
            feed(d, std::string_view(burst).substr(from, cut - from), got);
            from = cut;
        }
        feed(d, std::string_view(burst).substr(from), got);
        burst.clear();
        cuts.clear();
        if (timeout) settle(d, got);
    };
    for (int strokes = 0; strokes < 400 && !in.done(); ++strokes) {
        Stroke s = next_stroke(in);
        uint8_t how = in.byte();
        if (how & 1) cuts.push_back(burst.size() + (how >> 2) % s.bytes.size());
        burst += s.bytes;
        expected.insert(expected.end(), s.codes.begin(), s.codes.end());
        // The user may also pause after any key, which settles nothing.
        if (s.timeout || (how & 2)) send_burst(true);
    }
    send_burst(true);
    fuzz_check(got == expected, "the keys typed are not the keys decoded");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check_raw_bytes(data, size);
    FuzzInput in{data, size};
    check_script(in);
    return 0;
}
