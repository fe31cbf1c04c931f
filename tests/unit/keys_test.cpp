// Tests of the key decoder: terminal bytes in, PC key codes out, for the sequences of the
// terminals the programs run in, typed UTF-8, input split anywhere, and the Escape timeout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"

namespace {

using Codes = std::vector<int>;

// Takes every code out of the queue.
Codes drain(KeyQueue& q) {
    Codes codes;
    while (q.count > 0)
        codes.push_back(pop_key_code(q));
    return codes;
}

// Feeds `bytes` to the decoder in one call.
void feed(KeyDecoder& d, std::string_view bytes, KeyQueue& q) {
    decode_keys(d, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), q);
}

// The codes that `bytes` give to a fresh decoder, with the Escape timeout after them if asked.
Codes decode(std::string_view bytes, bool then_timeout = false) {
    KeyDecoder d;
    KeyQueue q;
    feed(d, bytes, q);
    if (then_timeout) decode_timeout(d, q);
    EXPECT_FALSE(decoder_pending(d)) << "bytes still held";
    return drain(q);
}

std::string printable(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 0x1B) {
            out += "ESC ";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X ", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
            out += ' ';
        }
    }
    return out;
}

struct KeyCase {
    std::string_view bytes;
    int scan;
};

TEST(KeyDecoder, DecodesEveryKeySequenceInBothCursorKeyModes) {
    const KeyCase cases[] = {
        {"\x1b[A", 72},
        {"\x1bOA", 72},
        {"\x1b[B", 80},
        {"\x1bOB", 80},
        {"\x1b[C", 77},
        {"\x1bOC", 77},
        {"\x1b[D", 75},
        {"\x1bOD", 75},
        {"\x1b[H", 71},
        {"\x1bOH", 71},
        {"\x1b[1~", 71},
        {"\x1b[7~", 71},
        {"\x1bOw", 71},
        {"\x1b[F", 79},
        {"\x1bOF", 79},
        {"\x1b[4~", 79},
        {"\x1b[8~", 79},
        {"\x1bOq", 79},
        {"\x1b[5~", 73},
        {"\x1bOy", 73},
        {"\x1b[6~", 81},
        {"\x1bOs", 81},
        {"\x1b[2~", 82},
        {"\x1b[3~", 83},
        {"\x1bOP", 59},
        {"\x1bOQ", 60},
        {"\x1bOR", 61},
        {"\x1bOS", 62},
        {"\x1b[11~", 59},
        {"\x1b[12~", 60},
        {"\x1b[13~", 61},
        {"\x1b[14~", 62},
        {"\x1b[[A", 59},
        {"\x1b[[B", 60},
        {"\x1b[[C", 61},
        {"\x1b[[D", 62},
        {"\x1b[15~", 63},
        {"\x1b[[E", 63},
        {"\x1b[17~", 64},
        {"\x1b[18~", 65},
        {"\x1b[19~", 66},
        {"\x1b[20~", 67},
        {"\x1b[21~", 68},
        {"\x1b[23~", 133},
        {"\x1b[24~", 134},
        // The application keypad's arrows, Insert and Delete.
        {"\x1bOx", 72},
        {"\x1bOr", 80},
        {"\x1bOv", 77},
        {"\x1bOt", 75},
        {"\x1bOp", 82},
        {"\x1bOn", 83},
        // Shift-Tab, as the PC gives it.
        {"\x1b[Z", 15},
        // st's Delete and Insert outside the application keypad; "1;2P" stays Shift-F1 below.
        {"\x1b[P", 83},
        {"\x1b[4h", 82},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(printable(c.bytes));
        EXPECT_EQ(decode(c.bytes), (Codes{0, c.scan}));
        // Nothing of the sequence leaks around it, and nothing around it is taken into it.
        EXPECT_EQ(decode("x" + std::string(c.bytes) + "y"), (Codes{'x', 0, c.scan, 'y'}));
    }
}

TEST(KeyDecoder, TakesModifiedKeysAsThePlainKey) {
    const KeyCase cases[] = {
        {"\x1b[1;5A", 72},
        {"\x1b[1;2B", 80},
        {"\x1b[1;3C", 77},
        {"\x1b[1;8D", 75},
        {"\x1b[1;5H", 71},
        {"\x1b[1;2F", 79},
        {"\x1b[1;2P", 59},
        {"\x1b[1;5S", 62},
        {"\x1b[5;5~", 73},
        {"\x1b[6;3~", 81},
        {"\x1b[3;2~", 83},
        {"\x1b[15;2~", 63},
        {"\x1b[24;8~", 134},
        {"\x1b[1;1:3A", 72},
        {"\x1bO5A", 72},
        {"\x1bO2P", 59},
        {"\x1bO1;2Q", 60},
        // rxvt: Shift and Ctrl arrows, Ctrl, Ctrl-Shift and Shift forms of the ~ keys.
        {"\x1b[a", 72},
        {"\x1bOb", 80},
        {"\x1b[5^", 73},
        {"\x1b[3@", 83},
        {"\x1b[2$", 82},
        {"\x1b[23$", 133},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(printable(c.bytes));
        EXPECT_EQ(decode(std::string(c.bytes) + "z"), (Codes{0, c.scan, 'z'}));
    }
}

// The PC scan code of Alt with each letter a-z.
constexpr int alt_letter_scans[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

TEST(KeyDecoder, AltLettersAndDigitsArriveAsEscapeAndTheKey) {
    for (int i = 0; i < 26; ++i) {
        for (char letter : {static_cast<char>('a' + i), static_cast<char>('A' + i)}) {
            SCOPED_TRACE(std::string("Alt-") + letter);
            std::string bytes = {'\x1b', letter};
            // ESC O and ESC P also open sequences, so only the timeout makes them Alt keys.
            bool opens_sequence = letter == 'O' || letter == 'P';
            EXPECT_EQ(decode(bytes, opens_sequence), (Codes{0, alt_letter_scans[i]}));
        }
    }
    const std::string_view digits = "1234567890";
    for (size_t i = 0; i < digits.size(); ++i) {
        SCOPED_TRACE(std::string("Alt-") + digits[i]);
        EXPECT_EQ(decode(std::string{'\x1b', digits[i]}), (Codes{0, 120 + static_cast<int>(i)}));
    }
    EXPECT_EQ(decode("\x1b-\x1b="), (Codes{0, 130, 0, 131}));
}

TEST(KeyDecoder, EightBitMetaBytesAreAltKeysWhereTheyCannotBeUtf8) {
    struct MetaCase {
        std::string_view bytes;
        bool then_timeout;
        Codes codes;
    };
    const MetaCase cases[] = {
        {"\xF4", true, {0, 20}},            // meta t, a UTF-8 start byte that nothing follows
        {"\xD4", true, {0, 20}},            // meta T
        {"\xEC", true, {0, 38}},            // meta l
        {"\xED", true, {0, 50}},            // meta m
        {"\xB1", false, {0, 120}},          // meta 1, never a UTF-8 start byte
        {"\xB0", false, {0, 129}},          // meta 0
        {"\xC1", false, {0, 30}},           // meta A, never valid UTF-8
        {"\xF4x", false, {0, 20, 'x'}},     // a start byte that no continuation follows
        {"\xC3(", false, {0, 46, '('}},     // meta C, then a key
        {"\xED\xA0", false, {0, 50, ' '}},  // meta m, meta space: not the start of a surrogate
        {"\xAE", false, {'.'}},             // meta ".", which has no Alt code: the key alone
        {"\x8D", false, {13}},              // meta Enter
        {"\xC3\xA4", false, {132}},         // still UTF-8 where it is: ä
    };
    for (const MetaCase& c : cases) {
        SCOPED_TRACE(printable(c.bytes));
        EXPECT_EQ(decode(c.bytes, c.then_timeout), c.codes);
    }
}

TEST(KeyDecoder, ConvertsTypedUtf8ToCodePage437) {
    struct TextCase {
        std::string_view bytes;
        Codes codes;
    };
    const TextCase cases[] = {
        {"ä", {132}},
        {"ö", {148}},
        {"å", {134}},
        {"Ä", {142}},
        {"Ö", {153}},
        {"Å", {143}},
        {"é", {130}},
        {"ß", {225}},
        {"½", {171}},
        {"▒", {177}},
        {"Hyvä", {'H', 'y', 'v', 132}},
        {"a€b", {'a', 'b'}},                 // code page 437 lacks the euro sign
        {"a\xF0\x9F\x98\x80z", {'a', 'z'}},  // and emoji
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(printable(c.bytes));
        EXPECT_EQ(decode(c.bytes), c.codes);
    }
}

TEST(KeyDecoder, PassesControlBytesAndMapsEnterAndBackspace) {
    struct ControlCase {
        std::string_view bytes;
        Codes codes;
    };
    const ControlCase cases[] = {
        {"\x01", {1}},
        {"\x03", {3}},
        {"\x04", {4}},
        {"\x06", {6}},
        {"\x13", {19}},
        {"\t", {9}},
        {"\r", {13}},
        {"\n", {10}},    // Ctrl-J, as the PC gives it
        {"\r\n", {13}},  // a pasted line end: one Enter
        {"\r\r", {13, 13}},
        {"\n\n", {10, 10}},
        {"\n\r", {10, 13}},
        {"\r\n\n", {13, 10}},
        {"\r\x1b[A\n", {13, 0, 72, 10}},
        {"\x7f", {8}},
        {"\x08", {8}},
        {std::string_view("\0", 1), {0, 3}},  // Ctrl-@, as the PC gives it
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(printable(c.bytes));
        EXPECT_EQ(decode(c.bytes), c.codes);
    }
}

TEST(KeyDecoder, SwallowsUnknownSequencesWhole) {
    const std::string_view sequences[] = {
        "\x1b[200~",  // bracketed paste markers
        "\x1b[201~",
        "\x1b[I",  // focus in and out
        "\x1b[O",
        "\x1b[?1;2c",  // device attributes
        "\x1b[>41;351;0c",
        "\x1b[?2004;1$y",  // a mode report
        "\x1b[24;80R",     // a cursor position report
        "\x1b[<0;12;5M",   // SGR mouse press and release
        "\x1b[<0;12;5m",
        "\x1b[32;12;5M",  // urxvt mouse report
        "\x1b[99~",       // a ~ key the tables lack
        "\x1b[2;5u",      // a CSI u key
        "\x1b[E",         // keypad 5
        "\x1bOu",
        "\x1b]11;rgb:0000/0000/0000\x07",  // OSC, ended by BEL or by ST
        "\x1b]10;rgb:ffff/ffff/ffff\x1b\\",
        "\x1b]0;Hyvä peli\x1b\\",
        "\x1bP1$r0;1m\x1b\\",  // DCS
        "\x1bP>|xterm(390)\x1b\\",
        "\x1b_Gi=1;OK\x1b\\",  // APC
    };
    for (std::string_view s : sequences) {
        SCOPED_TRACE(printable(s));
        EXPECT_EQ(decode("a" + std::string(s) + "b"), (Codes{'a', 'b'}));
    }
    std::string long_csi = "\x1b[" + std::string(300, '1') + "~";
    EXPECT_EQ(decode(long_csi + "b"), Codes{'b'});
    std::string long_osc = "\x1b]52;c;" + std::string(20000, 'A') + "\x07";
    EXPECT_EQ(decode(long_osc + "b"), Codes{'b'});
}

TEST(KeyDecoder, AnLfBelongsToACrOnlyInTheSameBurst) {
    KeyDecoder d;
    KeyQueue q;
    feed(d, "\r", q);
    EXPECT_FALSE(decoder_pending(d));
    EXPECT_TRUE(decoder_waits(d)) << "an LF may still come with the CR";
    feed(d, "\n", q);  // the rest of the burst, read apart
    EXPECT_EQ(drain(q), Codes{13});
    EXPECT_FALSE(decoder_waits(d));

    feed(d, "\r", q);
    decode_timeout(d, q);  // the Escape delay passes with no byte
    EXPECT_FALSE(decoder_waits(d));
    feed(d, "\n", q);
    EXPECT_EQ(drain(q), (Codes{13, 10})) << "an LF typed later is Ctrl-J";
}

TEST(KeyDecoder, XtermMetaCharactersAreAltKeysWhereTheProgramAsks) {
    struct MetaCase {
        std::string_view bytes;
        Codes as_alt;      // with meta characters taken as Alt keys
        Codes as_letters;  // without
    };
    const MetaCase cases[] = {
        {"ì", {0, 38}, {141}},                              // Alt-L, and Alt-Shift-L below
        {"Ì", {0, 38}, {}},                                 // code page 437 lacks it
        {"í", {0, 50}, {161}},                              // Alt-M
        {"Í", {0, 50}, {}},    {"ô", {0, 20}, {147}},       // Alt-T
        {"Ô", {0, 20}, {}},    {"á", {160}, {160}},         // Alt-A is not read: a letter still
        {"ä", {132}, {132}},   {"\xEC", {0, 38}, {0, 38}},  // an 8-bit meta byte, not UTF-8
    };
    for (const MetaCase& c : cases) {
        SCOPED_TRACE(printable(c.bytes));
        for (bool as_alt : {true, false}) {
            KeyDecoder d;
            d.meta_characters_as_alt = as_alt;
            KeyQueue q;
            feed(d, c.bytes, q);
            decode_timeout(d, q);
            EXPECT_EQ(drain(q), as_alt ? c.as_alt : c.as_letters) << "as Alt: " << as_alt;
        }
    }
}

TEST(KeyDecoder, KeepsTheTerminalsAnswersAsDataNotKeys) {
    struct AnswerCase {
        std::string_view bytes;
        int cursor_style;
        bool attributes;
    };
    const AnswerCase cases[] = {
        {"\x1bP1$r6 q\x1b\\", 6, false},
        {"\x1bP0$r2 q\x1b\\", 2, false},  // the flag as some terminals set it
        {"\x1bP1$r0 q\x07", 0, false},
        {"\x1bP0$r\x1b\\", -1, false},  // not known: no style
        {"\x1bP1$r0;1m\x1b\\", -1, false},
        {"\x1bP1$r123 q\x1b\\", -1, false},
        {"\x1bP1$r6 q and more than the decoder keeps\x1b\\", -1, false},
        {"\x1b[?64;1;2;6;9;15;18;21;22c", -1, true},
        {"\x1b[?1;2c", -1, true},
        {"\x1b[>41;351;0c", -1, false},  // secondary attributes are another answer
        {"\x1bP1$r4 q\x1b\\\x1b[?62c", 4, true},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(printable(c.bytes));
        for (size_t cut = 0; cut < c.bytes.size(); ++cut) {
            KeyDecoder d;
            KeyQueue q;
            feed(d, "a", q);
            feed(d, c.bytes.substr(0, cut), q);
            feed(d, c.bytes.substr(cut), q);
            feed(d, "b", q);
            EXPECT_EQ(drain(q), (Codes{'a', 'b'})) << "split after " << cut;
            EXPECT_EQ(d.cursor_style, c.cursor_style) << "split after " << cut;
            EXPECT_EQ(d.attributes_reported, c.attributes) << "split after " << cut;
        }
    }
}

// Mouse reports are never asked for, so the bytes after ESC [ M are keys, not a report to skip:
// a Ctrl-C among them is never lost.
TEST(KeyDecoder, EscBracketMIsAnUnknownSequenceAndWhatFollowsIsTyped) {
    struct FollowCase {
        std::string_view bytes;
        Codes codes;
    };
    const FollowCase cases[] = {
        {"a\x1b[Mb", {'a', 'b'}},       {"\x1b[M\x03", {3}},       {"\x1b[Mx\x03y", {'x', 3, 'y'}},
        {"\x1b[M !!", {' ', '!', '!'}}, {"\x1b[M\x1b[A", {0, 72}}, {"\x1b[M\xC3\xA4\xFF", {132, 8}},
    };
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(printable(c.bytes));
        EXPECT_EQ(decode(c.bytes), c.codes);
    }
}

TEST(KeyDecoder, DeliversPastedTextAsTyped) {
    EXPECT_EQ(decode("\x1b[200~Hyvä\tpeli\r\n\x1b[201~x"),
              (Codes{'H', 'y', 'v', 132, 9, 'p', 'e', 'l', 'i', 13, 'x'}));
}

TEST(KeyDecoder, ControlBytesBreakOffASequenceAndStillArrive) {
    struct BreakCase {
        std::string_view bytes;
        Codes codes;
    };
    const BreakCase cases[] = {
        {"\x1b[1\x03", {3}},
        {"\x1b[\x03", {3}},
        {"\x1b]0;otsikko\x03", {3}},
        {"\x1b[[\x03", {3}},
        {"\x1b[1;5\x1b[B", {0, 80}},  // an ESC starts the next
                                      // sequence
        {"\x1b]0;x\x1b[A", {0, 72}},  // an ESC that is not ST ends the string
        {"\x1b]0;x\x18q", {'q'}},     // CAN cancels a string
        {"\x1b[5\xC3\xA4", {132}},
    };
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(printable(c.bytes));
        EXPECT_EQ(decode(c.bytes), c.codes);
    }
}

TEST(KeyDecoder, SettlesHeldBytesOnlyAtTheEscapeTimeout) {
    struct TimeoutCase {
        std::string_view bytes;
        Codes before;  // codes before the timeout; the decoder then holds bytes
        Codes after;   // codes the timeout adds
    };
    const TimeoutCase cases[] = {
        {"\x1b", {}, {27}},
        {"x\x1b", {'x'}, {27}},
        {"\x1b\x1b", {27}, {27}},  // ESC ESC: the first is Escape
        {"\x1bO", {}, {0, 24}},    // Alt-O
        {"\x1bP", {}, {0, 25}},    // Alt-P
        {"\x1b[", {}, {}},         // an unfinished sequence is dropped
        {"\x1b[1;5", {}, {}},
        {"\x1b]0;otsikko", {}, {}},
        {"\x1b]0;otsikko\x1b", {}, {}},
        {"\x1b[[", {}, {}},
        {"\xC3", {}, {0, 46}},  // a UTF-8 start byte alone is a meta key
        {"\xE4\xB8", {}, {0, 32, 0, 127}},
        {"\xE2\x9B", {}, {0, 48, 27}},  // meta b, meta ESC
    };
    for (const TimeoutCase& c : cases) {
        SCOPED_TRACE(printable(c.bytes));
        KeyDecoder d;
        KeyQueue q;
        feed(d, c.bytes, q);
        EXPECT_EQ(drain(q), c.before);
        EXPECT_TRUE(decoder_pending(d));
        decode_timeout(d, q);
        EXPECT_EQ(drain(q), c.after);
        EXPECT_FALSE(decoder_pending(d));
        // Whatever was held, the next key is read afresh.
        feed(d, "A", q);
        EXPECT_EQ(drain(q), Codes{'A'});
    }
    struct FollowCase {
        std::string_view bytes;
        Codes codes;
    };
    const FollowCase follow[] = {
        {"\x1b\x1b[A", {27, 0, 72}}, {"\x1b.", {27, '.'}},  // no Alt code: Escape, then the key
        {"\x1b\r", {27, 13}},        {"\x1b\x03", {27, 3}}, {"\x1bä", {27, 132}},
    };
    for (const FollowCase& c : follow) {
        SCOPED_TRACE(printable(c.bytes));
        EXPECT_EQ(decode(c.bytes), c.codes);
    }
}

TEST(KeyDecoder, DecodesTheSameWhereverTheInputIsSplit) {
    struct SplitCase {
        std::string_view bytes;
        Codes codes;
    };
    const SplitCase cases[] = {
        {"\x1b[1;5A", {0, 72}},
        {"\x1bOP\x1b[24~", {0, 59, 0, 134}},
        {"\x1b[[E", {0, 63}},
        {"\x1bt\x1bT", {0, 20, 0, 20}},
        {"äÖå", {132, 153, 134}},
        {"a\xE2\x82\xAC\xF0\x9F\x98\x80z", {'a', 'z'}},
        {"\x1b[200~Hä\r\n\x1b[201~", {'H', 132, 13}},
        {"\x1b]0;Hyvä\x1b\\z", {'z'}},
        {"\x1bP1$r0m\x1b\\z", {'z'}},
        {"\x1b[M !!q", {' ', '!', '!', 'q'}},
        {"\x1b[?1;2cq", {'q'}},
        {"\r\nx", {13, 'x'}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(printable(c.bytes));
        ASSERT_EQ(decode(c.bytes), c.codes);
        for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
            SCOPED_TRACE("split after byte " + std::to_string(cut));
            KeyDecoder d;
            KeyQueue q;
            feed(d, c.bytes.substr(0, cut), q);
            feed(d, c.bytes.substr(cut), q);
            EXPECT_FALSE(decoder_pending(d));
            EXPECT_EQ(drain(q), c.codes);
        }
        KeyDecoder d;
        KeyQueue q;
        for (char ch : c.bytes)
            feed(d, std::string_view(&ch, 1), q);
        EXPECT_EQ(drain(q), c.codes) << "byte by byte";
    }
}

TEST(KeyQueue, KeepsOrderAcrossTheEndOfItsBuffer) {
    KeyQueue q;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < KeyQueue::capacity - 1; ++i)
            push_key_code(q, static_cast<uint8_t>(i));
        for (int i = 0; i < KeyQueue::capacity - 1; ++i) {
            ASSERT_EQ(pop_key_code(q), static_cast<uint8_t>(i)) << "round " << round;
        }
    }
    EXPECT_EQ(q.count, 0);
}

TEST(KeyQueue, DropsWhatDoesNotFitAndNeverHalfAnExtendedKey) {
    KeyQueue q;
    KeyDecoder d;
    std::string fill(KeyQueue::capacity - 1, 'a');
    feed(d, fill, q);
    feed(d, "\x1b[A", q);  // two codes, one free slot
    EXPECT_EQ(q.count, KeyQueue::capacity - 1);
    feed(d, "bc", q);
    EXPECT_EQ(q.count, KeyQueue::capacity);
    Codes codes = drain(q);
    EXPECT_EQ(codes.back(), 'b');
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), 0);
}

}  // namespace
