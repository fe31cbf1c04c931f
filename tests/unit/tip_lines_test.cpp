// TipLines as the viewer fills it from a tip file in one pass: the line ends, Ctrl-Z, the last
// line without an end, the encoding found on the way (a byte order mark left out of line 0 of a
// UTF-8 text only), lines and line ends across the 64 KiB reads, the 32 767 lines held, and the
// early call that shows the first page of a long tip; the encoding that the other readers find
// for the same file; then the code page 437 form the viewer draws.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browser/tip_lines.h"
#include "browser/tip_scan.h"
#include "catalogue/catalogue_path.h"
#include "catalogue/text_file.h"
#include "console/failure.h"
#include "support/test_catalogue.h"

namespace {

// What the early call saw: how often it came, the lines held and the encoding then.
struct EarlyCall {
    int calls = 0;
    int lines = 0;
    bool utf8 = false;
};
EarlyCall Early;

void note_early_call() {
    ++Early.calls;
    Early.lines = TipLines.count;
    Early.utf8 = TipLines.utf8;
}

// Loads `bytes` as the tip T/TIP and returns its lines as the buffer holds them.
std::vector<std::string> load(const std::string& bytes, int& count) {
    static TextFile f;
    TempCatalogue dir;
    dir.write("T/TIP", bytes);
    Catalogue.program_dir = dir.path;
    clear_failure();
    Early = EarlyCall{};
    open_text_file_unread(f, dir.path + "\\T\\TIP");
    count = load_tip_text(f, 24, note_early_call);
    close_text_file(f);
    EXPECT_EQ(held_error(), 0);
    std::vector<std::string> lines;
    for (int i = 0; i < TipLines.count; ++i)
        lines.emplace_back(tip_line(i));
    return lines;
}

TEST(TipLines, LinesEndsAndEncoding) {
    const std::string long_line(200000, 'x');
    const std::string chunk_edge(65535, 'y');  // its CR is the last byte of the first read
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
        bool utf8;
    };
    const Case cases[] = {
        {"empty", "", {}, false},
        {"last line without an end", "a\r\nb", {"a", "b"}, false},
        {"a lone LF is a character", "a\rb\n c\r\n\r\n", {"a", "b\n c", ""}, false},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}, false},
        {"Ctrl-Z ends the text", "x\x1Ay\r\nz\r\n", {"x"}, false},
        {"code page 437", "\x84\x94\r\n\x8E", {"\x84\x94", "\x8E"}, false},
        {"UTF-8 with a byte order mark",
         "\xEF\xBB\xBFteksti\r\n\xC3\xA4",
         {"teksti", "\xC3\xA4"},
         true},
        {"a byte order mark before code page 437",
         "\xEF\xBB\xBF"
         "a\x84",
         {"\xEF\xBB\xBF"
          "a\x84"},
         false},
        {"a long line across the reads", long_line + "\r\nb", {long_line, "b"}, false},
        {"CR LF across two reads", chunk_edge + "\r\nz", {chunk_edge, "z"}, false},
        {"a character cut off at the end", "a\r\n\xC3", {"a", "\xC3"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int count = -1;
        EXPECT_EQ(load(c.bytes, count), c.lines);
        EXPECT_EQ(count, static_cast<int>(c.lines.size()));
        EXPECT_EQ(TipLines.utf8, c.utf8);
    }
}

// The catalogue reader, the viewer and the search of every tip take a file for UTF-8 alike, also
// where a sequence is cut off or straddles the catalogue reader's 64 KiB reads. The search
// shows it: "ä" finds the UTF-8 bytes of ä only in a file taken as UTF-8.
TEST(TipLines, EveryReaderFindsTheSameEncoding) {
    const std::string block(65535, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"valid", "p\xC3\xA4iv\xC3\xA4\r\n", true},
        {"a sequence cut off at the end", "\xC3\xA4\r\n\xC3", false},
        {"a sequence cut off by Ctrl-Z", "\xC3\xA4\r\n\xC3\x1A\xA4", false},
        {"invalid bytes after Ctrl-Z", "\xC3\xA4\r\n\x1A\xFF", true},
        {"an overlong form", "\xC3\xA4\r\n\xC0\xA4", false},
        {"a sequence across the first read", block + "\xE2\x82\xAC\r\n\xC3\xA4", true},
        {"an invalid byte after the first read", "\xC3\xA4\r\n" + block + "\xFF", false},
    };
    TipPattern pattern;
    ASSERT_TRUE(prepare_tip_pattern("\x84", pattern));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempCatalogue dir;
        dir.write("T/TIP", c.bytes);
        Catalogue.program_dir = dir.path;
        clear_failure();
        TextFile f;
        open_text_file_unread(f, "T\\TIP");
        load_tip_text(f, 24, nullptr);
        close_text_file(f);
        EXPECT_EQ(TipLines.utf8, c.utf8);
        open_text_file(f, "T\\TIP");
        EXPECT_EQ(text_file_encoding(f) == TextEncoding::utf8, c.utf8);
        close_text_file(f);
        EXPECT_EQ(held_error(), 0);
        std::vector<uint8_t> padded(c.bytes.begin(), c.bytes.end());
        padded.resize(c.bytes.size() + tip_scan_padding);
        TipMatches found;
        scan_tip_bytes(pattern, padded.data(), c.bytes.size(), 72, found);
        EXPECT_EQ(found.lines > 0, c.utf8);
    }
}

TEST(TipLines, LongTipShowsItsFirstLinesEarlyAndItsEncodingAtTheEnd) {
    // Valid UTF-8 for the first 64 KiB, a byte that is none much later: code page 437 in the end.
    std::string text;
    while (text.size() < 600000)
        text += "P\xC3\xA4iv\xC3\xA4" + std::string(40, '.') + "\r\n";
    int count = 0;
    std::vector<std::string> lines = load(text + "\xFF\r\n", count);
    EXPECT_EQ(Early.calls, 1);
    EXPECT_GE(Early.lines, 24);
    EXPECT_TRUE(Early.utf8);
    EXPECT_FALSE(TipLines.utf8);
    EXPECT_EQ(count, static_cast<int>(lines.size()));
    EXPECT_EQ(lines.back(), "\xFF");

    // A tip whose rest takes a few reads more is shown at once.
    load(std::string(200000, 'x') + "\r\n", count);
    EXPECT_EQ(Early.calls, 0);
}

TEST(TipLines, AtMost32767LinesAreCountedAndHeld) {
    std::string text;
    for (int i = 0; i < 40000; ++i)
        text += std::to_string(i) + "\r\n";
    int count = 0;
    std::vector<std::string> lines = load(text, count);
    EXPECT_EQ(count, 32767);
    EXPECT_EQ(lines.back(), "32766");
    EXPECT_EQ(tip_line(32767), "");
}

TEST(TipLines, CodePage437FormOfUtf8Lines) {
    int count = 0;
    load("\xEF\xBB\xBF\xC3\xA4 \xE2\x82\xAC\r\nascii\r\n", count);
    std::string scratch;
    EXPECT_EQ(tip_line_cp437(0, scratch), "\x84 ?");
    EXPECT_EQ(tip_line_cp437(1, scratch), "ascii");
    load("\x84\r\n", count);
    EXPECT_EQ(tip_line_cp437(0, scratch), "\x84");
}

}  // namespace
