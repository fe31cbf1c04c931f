// The layout of a tip line into the viewer's rows of 78 columns, cell by cell: code page 437
// glyphs, UTF-8 in composed form, wide characters and what follows them, characters that cannot
// be shown, tabs from every column, and long lines wrapped at a blank or at the edge.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browser/tip_layout.h"
#include "console/cp437.h"

namespace {

// The expected values below write this width out again as 76, 77, 78 and 39 wide characters, so a
// change here has to be carried into them by hand.
constexpr int row_columns = 78;

// The rows of `held` as text, the right halves of wide characters left out.
std::vector<std::string> rows_of(std::string_view held, bool utf8) {
    std::vector<TipRow> rows;
    // The strings made from these rows are UTF-8 for either encoding of the input, so their sizes
    // are in bytes, not in columns.
    lay_out_tip_line(held, utf8, row_columns, rows);
    std::vector<std::string> texts;
    for (const TipRow& row : rows) {
        std::string text;
        for (const RowCell& c : row.cells) {
            // Right halves count here, since each cell takes one column: a row of 39 wide
            // characters has 78 cells but only 39 characters of text.
            EXPECT_LE(row.cells.size(), static_cast<size_t>(row_columns));
            if (c.width != 0) append_utf8(text, c.ch);
        }
        texts.push_back(text);
    }
    return texts;
}

// The widths of the cells of the first row.
std::vector<int> widths_of(std::string_view held) {
    std::vector<TipRow> rows;
    lay_out_tip_line(held, true, row_columns, rows);
    std::vector<int> widths;
    // The access is checked: a layout that gave no row at all throws here and fails the test
    // instead of reading past the vector.
    for (const RowCell& c : rows.at(0).cells)
        widths.push_back(c.width);
    return widths;
}

TEST(TipLayout, CharactersAsTheyShow) {
    // 77 letters leave one column free, so a wide character after them would need columns 78 and
    // 79. The case expects a replacement character in column 78 and the next character on a new
    // row.
    const std::string a77(77, 'a');
    struct Case {
        const char* name;
        std::string held;
        bool utf8;
        std::vector<std::string> rows;
    };
    // The bytes with a zero among them are given an explicit length of 5, as a plain literal would
    // end at the zero. The literals split after \x01 keep the following b from being read as
    // another hex digit.
    const Case cases[] = {
        {"code page 437 letters",
         "Hyv\x84\x84 p\x84iv\x84\x84",
         false,
         {"Hyv\u00e4\u00e4 p\u00e4iv\u00e4\u00e4"}},
        {"code page 437 symbols and blanks",
         std::string("\x01\x1A\xDB\x00\xFF", 5),
         false,
         {std::string("\u263A\u2192\u2588  ")}},
        {"UTF-8 punctuation",
         "\u20ac \u201cx\u201d \u2014 \u2026 \u00e9",
         true,
         {"\u20ac \u201cx\u201d \u2014 \u2026 \u00e9"}},
        {"decomposed e composed", "cafe\u0301!", true, {"caf\u00e9!"}},
        {"Japanese", "\u65e5\u672c\u8a9eabc", true, {"\u65e5\u672c\u8a9eabc"}},
        {"emoji", "\U0001F600x", true, {"\U0001F600x"}},
        {"a wide character at column 79", a77 + "\u65e5b", true, {a77 + "\uFFFD", "b"}},
        {"a wide character that just fits",
         std::string(76, 'a') + "\u65e5",
         true,
         {std::string(76, 'a') + "\u65e5"}},
        {"control and private use",
         "a\x01"
         "b\uE000"
         "c\u0378"
         "d",
         true,
         {"a\uFFFDb\uFFFDc\uFFFDd"}},
        {"a zero-width joiner is left out", "a\u200Db", true, {"ab"}},
        {"empty", "", true, {""}},
        {"78 columns", std::string(78, 'x'), false, {std::string(78, 'x')}},
        {"a blank past column 78 is dropped",
         std::string(78, 'x') + " ",
         false,
         {std::string(78, 'x')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rows_of(c.held, c.utf8), c.rows);
    }
    // A wide character is a cell of width 2 followed by one of width 0, so a cell's index is also
    // its column.
    EXPECT_EQ(widths_of("\u65e5\u672ca"), (std::vector<int>{2, 0, 2, 0, 1}));
    EXPECT_EQ(widths_of("\U0001F600x"), (std::vector<int>{2, 0, 1}));
    // The replacement character takes one column, not the two of the character it stands for.
    EXPECT_EQ(widths_of(a77 + "\u65e5b").back(), 1);
}

TEST(TipLayout, TabsGoToTheNextMultipleOfEight) {
    for (bool utf8 : {false, true}) {
        // 0 to 9 covers both sides of a stop, and the stop itself, where a tab still moves on.
        for (int before = 0; before <= 9; ++before) {
            SCOPED_TRACE(std::to_string(before) + (utf8 ? " UTF-8" : " code page 437"));
            std::vector<std::string> rows = rows_of(std::string(before, 'x') + "\t|", utf8);
            ASSERT_EQ(rows.size(), 1u);
            // With 7 characters before it the tab ends at column 8 and gives one blank; with 8 it
            // ends at 16 and gives eight.
            size_t stop = (before / 8 + 1) * 8;
            EXPECT_EQ(rows[0], std::string(before, 'x') + std::string(stop - before, ' ') + "|");
        }
    }
    std::vector<TipRow> rows;
    lay_out_tip_line("a\tb", false, row_columns, rows);
    // The tab fills cells 1 to 7 and b lands in cell 8, while source counts positions in the held
    // line: 0, 1 and 2.
    EXPECT_EQ(rows[0].cells[3].source, 1);  // the tab's blanks are the tab's
    EXPECT_EQ(rows[0].cells[8].source, 2);
}

TEST(TipLayout, LongLinesWrap) {
    {
        SCOPED_TRACE("500 characters without a blank: cut at the edge");
        std::string line;
        for (int i = 0; i < 500; ++i)
            line += static_cast<char>('a' + i % 26);
        std::vector<std::string> rows = rows_of(line, false);
        // Six full rows take 468 characters and the seventh holds the last 32, where substr stops
        // at the line's end.
        ASSERT_EQ(rows.size(), 7u);
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i], line.substr(i * 78, 78));
    }
    {
        SCOPED_TRACE("500 characters with blanks: cut after the last blank that fits");
        std::string line;
        for (int i = 0; line.size() < 500; ++i)
            line += "sana" + std::to_string(i) + " ";
        std::vector<std::string> rows = rows_of(line, true);
        std::string joined;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_LE(rows[i].size(), 78u);
            if (i + 1 < rows.size()) {
                // The row ends with a whole word, and the next word would not have fitted.
                std::string row = rows[i].substr(0, rows[i].find_last_not_of(' ') + 1);
                // A row cut inside a word, say at sana1 of sana12, would be followed by a digit
                // where it first occurs, and the two positions would differ.
                EXPECT_EQ(line.find(row + " "), line.find(row));
                // The first row ends with sana11, 73 characters without its blank; one blank and
                // sana12 would make 80.
                EXPECT_GT(row.size() + 1 + rows[i + 1].find(' '), 78u);
            }
            joined += rows[i];
        }
        auto without_blanks = [](std::string s) {
            std::erase(s, ' ');
            return s;
        };
        // Blanks at a break may be dropped from the rows, so only the other characters are
        // compared, which still shows any that are lost, doubled or out of order.
        EXPECT_EQ(without_blanks(joined), without_blanks(line));
    }
    {
        SCOPED_TRACE("wide characters wrap whole");
        std::string line;
        for (int i = 0; i < 50; ++i)
            line += "\u65e5";
        std::vector<std::string> rows = rows_of(line, true);
        // 50 characters need 100 columns: 39 go on the first row and 11 on the second.
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].size(), 39u * 3);  // 39 characters of 3 bytes fill 78 columns
        EXPECT_EQ(rows[1].size(), 11u * 3);
    }
}

}  // namespace
