// The search over TipLines against a plain reference: every column and length of a match, the
// bytes that a shorter line leaves behind in its entry, the buffer's last entry, going round in
// both directions, and random lines of a small alphabet full of near misses.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "browser/text_search.h"
#include "browser/tip_lines.h"
#include "console/cp437.h"
#include "support/test_catalogue.h"

namespace {

// The first column of `line` where `text` stands, without regard to case, or -1: folding every
// byte and comparing at every column.
int reference_column(const std::string& line, const std::string& text) {
    auto fold = [](const std::string& s) {
        std::string out = s;
        for (char& c : out)
            c = static_cast<char>(cp437_fold_case(static_cast<uint8_t>(c)));
        return out;
    };
    size_t at = fold(line).find(fold(text));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

// Fills TipLines entries 0 to lines.size() - 1.
void store(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i)
        set_tip_line(static_cast<int>(i), lines[i]);
}

// `length` characters: `first`, then `middle` repeated, then `last` (for a length of 1, `last`).
std::string framed(int length, char first, char middle, char last) {
    std::string s(static_cast<size_t>(length), middle);
    s.front() = first;
    s.back() = last;
    return s;
}

TEST(TextSearch, EveryColumnAndLength) {
    // The text put at each column of a line of 78 "a" in turn, across the edges of the 16
    // columns looked at together and up to the line's end, in the other case of each letter.
    for (int length : {1, 2, 3, 15, 16, 17, 40, 77, 78}) {
        std::string text = framed(length, 'X', 'b', '\x8E');    // Ä
        std::string stored = framed(length, 'x', 'B', '\x84');  // ä
        for (int column = 0; column + length <= tip_line_width; ++column) {
            SCOPED_TRACE("length " + std::to_string(length) + ", column " + std::to_string(column));
            std::string line(tip_line_width, 'a');
            line.replace(static_cast<size_t>(column), stored.size(), stored);
            store({"", line, ""});
            SearchHit hit = find_in_tip_lines(text, 3, 0, true);
            EXPECT_EQ(hit.line, 1);
            EXPECT_EQ(hit.column, column);
            EXPECT_FALSE(hit.wrapped);
        }
    }
}

TEST(TextSearch, BytesPastALinesEndAreNotPartOfIt) {
    // A long line stored first, then a short one over it in the same entry.
    set_tip_line(0, "lyhyt" + std::string(60, ' ') + "AARRE");
    set_tip_line(0, "lyhyt");
    set_tip_line(1, "aa");
    for (const char* text : {"aarre", "lyhyta", "ytaa", "t a"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(find_in_tip_lines(text, 2, -1, true).line, -1);
    }
    EXPECT_EQ(find_in_tip_lines("hyt", 2, -1, true).column, 2);
    // A text longer than the line it would end in.
    EXPECT_EQ(find_in_tip_lines("aaa", 2, -1, true).line, -1);
}

TEST(TextSearch, TheBuffersLastEntry) {
    int last = tip_line_capacity - 1;
    for (int i = 0; i < tip_line_capacity; ++i)
        set_tip_line(i, "");
    std::string line = std::string(70, '-') + "LOPUSSA";
    set_tip_line(last, line);
    SearchHit hit = find_in_tip_lines("lopussa", tip_line_capacity, 0, true);
    EXPECT_EQ(hit.line, last);
    EXPECT_EQ(hit.column, 70);
    hit = find_in_tip_lines("lopussa", tip_line_capacity, 0, false);
    EXPECT_EQ(hit.line, last);
    EXPECT_TRUE(hit.wrapped);
    // A count past the buffer searches the buffer.
    EXPECT_EQ(find_in_tip_lines("lopussa", 40000, 0, true).line, last);
}

struct RoundCase {
    const char* name;
    int after;
    bool forward;
    int line;
    bool wrapped;
};

TEST(TextSearch, GoingRoundInBothDirections) {
    store({"x", "osuma", "x", "osuma", "x"});
    const RoundCase cases[] = {
        {"forward from before the first line", -1, true, 1, false},
        {"forward from a match finds the next", 1, true, 3, false},
        {"forward past the last match goes round", 3, true, 1, true},
        {"forward from the last line goes round", 4, true, 1, true},
        {"backward finds the nearest before", 4, false, 3, false},
        {"backward from a match finds the one before", 3, false, 1, false},
        {"backward past the first match goes round", 1, false, 3, true},
        {"backward from the first line goes round", 0, false, 3, true},
        {"backward from past the end", 5, false, 3, false},
    };
    for (const RoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        SearchHit hit = find_in_tip_lines("OSUMA", 5, c.after, c.forward);
        EXPECT_EQ(hit.line, c.line);
        EXPECT_EQ(hit.wrapped, c.wrapped);
    }
    // The only match is the line searched from: found last, after going round.
    store({"x", "yksi osuma", "x"});
    for (bool forward : {true, false}) {
        SearchHit hit = find_in_tip_lines("osuma", 3, 1, forward);
        EXPECT_EQ(hit.line, 1);
        EXPECT_EQ(hit.column, 5);
        EXPECT_TRUE(hit.wrapped);
    }
    EXPECT_EQ(find_in_tip_lines("", 3, 0, true).line, -1);
    EXPECT_EQ(find_in_tip_lines("osuma", 0, 0, true).line, -1);
    EXPECT_EQ(find_in_tip_lines(std::string(79, 'x'), 3, 0, true).line, -1);
}

TEST(TextSearch, RandomLinesAgainstTheReference) {
    // Few characters, both cases of some, so that most columns are near misses.
    const std::string alphabet = cp437("aAäÄ b1");
    std::mt19937 random(16);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto random_text = [&](int length) {
        std::string s;
        for (int i = 0; i < length; ++i)
            s += alphabet[static_cast<size_t>(pick(static_cast<int>(alphabet.size())))];
        return s;
    };
    const int count = 300;
    for (int round = 0; round < 40; ++round) {
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i)
            lines.push_back(random_text(pick(79)));
        store(lines);
        for (int t = 0; t < 25; ++t) {
            std::string text = random_text(1 + pick(t < 20 ? 5 : 12));
            int after = pick(count);
            bool forward = pick(2) == 0;
            SCOPED_TRACE("round " + std::to_string(round) + ", text \"" + text + "\" after " +
                         std::to_string(after) + (forward ? " forward" : " backward"));
            SearchHit expected;
            for (int k = 1; k <= count && expected.line < 0; ++k) {
                int i = forward ? after + k : after - k;
                bool wrapped = i >= count || i < 0;
                i = (i % count + count) % count;
                int column = reference_column(lines[static_cast<size_t>(i)], text);
                if (column >= 0) expected = SearchHit{i, column, wrapped};
            }
            SearchHit hit = find_in_tip_lines(text, count, after, forward);
            EXPECT_EQ(hit.line, expected.line);
            EXPECT_EQ(hit.column, expected.column);
            EXPECT_EQ(hit.wrapped, expected.wrapped);
        }
    }
}

}  // namespace
