// The catalogue that ships with the programs: both lists parallel and well formed, every tip file
// in place and within the widths the programs keep, all of it UTF-8 in characters of code page
// 437 with CR LF, and a CFG that is the browser's own default file. The files are read as plain
// bytes and decoded here, so that a fault in the sample shows whatever the catalogue layer makes
// of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "browser/settings.h"
#include "console/cp437.h"
#include "support/test_catalogue.h"

namespace {

namespace fs = std::filesystem;

const fs::path sample_dir = PK_SAMPLE_DIR;

// The lines of a CR LF file; empty when the file is missing or empty.
std::vector<std::string> split_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    if (start < bytes.size()) lines.push_back(bytes.substr(start));
    return lines;
}

// True when bytes from `i` form a well-formed UTF-8 sequence of two to four bytes.
bool utf8_sequence_at(const std::string& s, size_t i) {
    auto byte = [&s](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    auto tail = [&byte](size_t k) { return (byte(k) & 0xC0) == 0x80; };
    unsigned lead = byte(i);
    if (lead >= 0xC2 && lead <= 0xDF) return tail(i + 1);
    if (lead == 0xE0) return byte(i + 1) >= 0xA0 && byte(i + 1) <= 0xBF && tail(i + 2);
    if (lead >= 0xE1 && lead <= 0xEF) return tail(i + 1) && tail(i + 2);
    if (lead == 0xF0)
        return byte(i + 1) >= 0x90 && byte(i + 1) <= 0xBF && tail(i + 2) && tail(i + 3);
    if (lead >= 0xF1 && lead <= 0xF4) return tail(i + 1) && tail(i + 2) && tail(i + 3);
    return false;
}

// The code point of the well-formed UTF-8 sequence at `i` of `length` bytes.
char32_t utf8_code_point(const std::string& s, size_t i, size_t& length) {
    unsigned lead = static_cast<unsigned char>(s[i]);
    length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return c;
}

// What is wrong with a catalogue file as text: an empty string when it is UTF-8 holding only
// characters that code page 437 has (so that the programs read it without loss and a user's
// editor shows it right), with every line, the last one too, ended by CR LF.
std::string text_fault(const std::string& bytes) {
    if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0)
        return "does not end with CR LF";
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r' && bytes[i + 1] != '\n') return "CR without LF at byte " + std::to_string(i);
        if (c == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            return "LF without CR at byte " + std::to_string(i);
        if (c < 32 && c != '\r' && c != '\n') return "control code " + std::to_string(c);
        if (c < 0x80) continue;
        if (!utf8_sequence_at(bytes, i)) return "not UTF-8 at byte " + std::to_string(i);
        size_t length;
        if (unicode_to_cp437(utf8_code_point(bytes, i, length)) < 0)
            return "a character that code page 437 lacks at byte " + std::to_string(i);
        i += length - 1;
    }
    return "";
}

// True when `a` sorts after `b` in the byte order of the game list.
bool sorts_after(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

// The title line that the catalogue editor writes for a new tip file.
std::string editor_title(const std::string& name) {
    return std::string((74 - name.size()) / 2, ' ') + "\xAE " + name + " \xAF";
}

struct Sample {
    std::vector<std::string> names;
    std::vector<std::string> tips;
    Sample()
        : names(split_lines(cp437(read_bytes(sample_dir / "A" / "AZLISTA")))),
          tips(split_lines(cp437(read_bytes(sample_dir / "T" / "TIEDNIM")))) {}
    // The POSIX path of the tip file named by a tip list line, or empty for a malformed line.
    static fs::path tip_file(const std::string& tip) {
        size_t slash = tip.find('\\');
        if (slash == std::string::npos || tip.find('\\', slash + 1) != std::string::npos) return {};
        return sample_dir / tip.substr(0, slash) / tip.substr(slash + 1);
    }
};

TEST(SampleCatalogue, ListsAreParallelAndInOrder) {
    Sample s;
    ASSERT_FALSE(s.names.empty());
    EXPECT_EQ(s.names.size(), s.tips.size());
    EXPECT_LE(s.names.size(), 786u);
    for (size_t k = 0; k < s.names.size(); ++k) {
        const std::string& name = s.names[k];
        SCOPED_TRACE(name);
        EXPECT_FALSE(name.empty());
        EXPECT_LE(name.size(), 51u);
        for (char c : name) {
            unsigned char u = static_cast<unsigned char>(c);
            EXPECT_FALSE(u >= 'a' && u <= 'z') << "small letter";
            EXPECT_FALSE(u == 0x84 || u == 0x94 || u == 0x86)
                << "small letter with a diaeresis or ring";
        }
        if (k > 0) {
            EXPECT_FALSE(sorts_after(s.names[k - 1], name)) << "after " << s.names[k - 1];
        }
    }
}

TEST(SampleCatalogue, EveryTipPathNamesItsFile) {
    Sample s;
    std::set<std::string> seen;
    for (const std::string& tip : s.tips) {
        SCOPED_TRACE(tip);
        EXPECT_LE(tip.size(), 14u);
        EXPECT_TRUE(seen.insert(tip).second) << "listed twice";
        fs::path file = Sample::tip_file(tip);
        ASSERT_FALSE(file.empty()) << "not subdirectory, backslash, file name";
        EXPECT_TRUE(fs::is_regular_file(file)) << "no such file (exact case)";
        EXPECT_LE(file.filename().string().size(), 8u);
        EXPECT_NE(tip, "A\\AZLISTA");
        EXPECT_NE(tip, "T\\TIEDNIM");
    }
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        EXPECT_TRUE(fs::is_directory(sample_dir / std::string(1, letter))) << letter;
}

TEST(SampleCatalogue, FilesAreUtf8WithCrLf) {
    Sample s;
    std::vector<fs::path> files = {sample_dir / "A" / "AZLISTA", sample_dir / "T" / "TIEDNIM",
                                   sample_dir / "CFG"};
    for (const std::string& tip : s.tips)
        files.push_back(Sample::tip_file(tip));
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(text_fault(read_bytes(file)), "");
    }
}

TEST(SampleCatalogue, TipFilesFitTheViewer) {
    const char* header_keys[] = {"Versio:", "Pelityy", "Valmist", "Laittei",
                                 "Pisteet", "Muuta: ", "Testatt"};
    Sample s;
    for (size_t k = 0; k < s.tips.size(); ++k) {
        SCOPED_TRACE(s.tips[k]);
        std::vector<std::string> lines =
            split_lines(cp437(read_bytes(Sample::tip_file(s.tips[k]))));
        if (lines.empty()) {
            ADD_FAILURE() << "empty or missing";
            continue;
        }
        EXPECT_LE(lines.size(), 786u);
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_LE(lines[i].size(), 78u) << "line " << i + 1;
        bool has_header = false;
        for (size_t i = 0; i < std::min<size_t>(lines.size(), 12); ++i)
            for (const char* key : header_keys)
                has_header |= lines[i].rfind(key, 0) == 0;
        EXPECT_TRUE(has_header) << "no information line among the first twelve";
        // A file that opens like the editor's has the editor's title for its own game.
        if (lines.size() > 2 && lines[0].empty() && lines[1].empty() &&
            lines[2].find("\xAE ") != std::string::npos) {
            EXPECT_EQ(lines[2], editor_title(s.names[k]));
        }
    }
}

TEST(SampleCatalogue, CfgIsTheDefaultSettingsFile) {
    std::string bytes = read_bytes(sample_dir / "CFG");
    EXPECT_EQ(split_lines(bytes).size(), 44u);
    Settings = SettingsRecord{};
    EXPECT_EQ(cp437(bytes), format_settings());
}

}  // namespace
