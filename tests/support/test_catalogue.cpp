// Temporary catalogues, the distinct-colour CFG, the in-process runs of both programs and screen
// read-back for the tests.
#include "support/test_catalogue.h"

#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "browser/pelikonsti.h"
#include "browser/settings.h"
#include "console/cp437.h"
#include "editor/konstiko.h"

namespace fs = std::filesystem;

TempCatalogue::TempCatalogue() {
    std::string pattern = (fs::temp_directory_path() / "pk-test-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so `pattern` holds the real name only
    // after the call.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempCatalogue::~TempCatalogue() {
    std::error_code ec;
    // A test may have taken the owner's rights away from the directory, and without them its
    // entries could not be removed. Both calls report through `ec`, so a failed cleanup throws
    // nothing out of the destructor.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}

void TempCatalogue::write(const std::string& relative, std::string_view bytes) const {
    fs::path p = fs::path(path) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempCatalogue::read(const std::string& relative) const {
    return read_bytes(fs::path(path) / relative);
}

bool TempCatalogue::exists(const std::string& relative) const {
    return fs::exists(fs::path(path) / relative);
}

std::map<std::string, std::string> TempCatalogue::files() const {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(path)) {
        std::string relative = fs::relative(e.path(), path).string();
        // Keys are paths relative to the catalogue, and directories get no entry of their own. The
        // lock file is left out by its whole relative path, so only one at the top is skipped.
        if (e.is_regular_file() && relative != ".konstiko.lock") all[relative] = read(relative);
    }
    return all;
}

// Lays out a catalogue with a directory for each letter, the game list and the tip list, both with
// CR LF line ends, and a file for each tip.
void TempCatalogue::write_lists(const std::vector<std::string>& names,
                                const std::vector<std::string>& tips) const {
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        fs::create_directories(fs::path(path) / std::string(1, letter));
    std::string list, tip_list;
    for (const std::string& n : names)
        list += n + "\r\n";
    for (const std::string& t : tips) {
        tip_list += t + "\r\n";
        std::string file = t;
        // The list keeps the backslash while the file needs a slash: the tip "G\G0001" is listed
        // as it is and stored as G/G0001. A file that is already there keeps its contents.
        for (char& c : file)
            if (c == '\\') c = '/';
        if (!exists(file)) write(file, "");
    }
    write("A/AZLISTA", list);
    write("T/TIEDNIM", tip_list);
}

void TempCatalogue::write_default_cfg() const {
    // format_settings takes no argument and works from the global Settings, so the defaults are
    // put there for the call and the caller's values come back afterwards.
    SettingsRecord saved = Settings;
    Settings = SettingsRecord{};
    write("CFG", format_settings());
    Settings = saved;
}

std::vector<std::string> numbered_games(int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) {
        char name[32];
        // Four digits with leading zeros keep the names in numeric order when sorted as text, up
        // to 9999.
        std::snprintf(name, sizeof name, "GAME %04d", i);
        names.emplace_back(name);
    }
    return names;
}

std::vector<std::string> numbered_tips(int count) {
    std::vector<std::string> tips;
    for (int i = 1; i <= count; ++i) {
        char tip[32];
        std::snprintf(tip, sizeof tip, "G\\G%04d", i);
        tips.emplace_back(tip);
    }
    return tips;
}

std::string distinct_colour_cfg(std::string_view first_line) {
    return std::string(first_line) +
           "\r\n\r\n\r\n\r\n\r\n"
           "14\r\n10\r\n12\r\n3\r\n5\r\n1\r\n4\r\n"
           "\r\n\r\n\r\n"
           "2\r\n11\r\n6\r\n9\r\n13\r\n";
}

// The working directory belongs to the whole process, so it is changed only for the run and then
// put back; `body` finds the catalogue through relative paths. The result is the exit code from
// run_console_program.
int run_in_directory(const std::string& dir, TestBackend& backend, void (*body)()) {
    char old[PATH_MAX];
    if (getcwd(old, sizeof old) == nullptr) throw std::runtime_error("getcwd failed");
    if (chdir(dir.c_str()) != 0) throw std::runtime_error("chdir failed");
    int code = run_console_program(backend, body);
    if (chdir(old) != 0) throw std::runtime_error("chdir back failed");
    return code;
}

int run_browser_in(const std::string& dir, TestBackend& backend) {
    return run_in_directory(dir, backend, run_pelikonsti);
}

int run_editor_in(const std::string& dir, TestBackend& backend) {
    return run_in_directory(dir, backend, run_konstiko);
}

BrowserRun::BrowserRun(const BrowserSetup& setup) : backend(setup.start, setup.size) {
    // There are as many tips as games, so a setup with 3 games gets G\G0001 to G\G0003.
    catalogue.write_lists(setup.games, numbered_tips(static_cast<int>(setup.games.size())));
    if (!setup.cfg.empty()) catalogue.write("CFG", setup.cfg);
    if (setup.first_tip) {
        // This has to follow write_lists, which keeps files it finds but would otherwise make this
        // one empty. The Enter scripted here comes before any key the test adds later.
        catalogue.write("G/G0001", *setup.first_tip);
        backend.key(13);
    }
}

// Only adds to the script; nothing happens until run(). The whole sequence is repeated, not each
// key: {72, 80} twice gives 72, 80, 72, 80.
BrowserRun& BrowserRun::press(std::initializer_list<uint8_t> scans, int times) {
    for (int t = 0; t < times; ++t)
        for (uint8_t scan : scans)
            backend.extended(scan);
    return *this;
}

const Screen& BrowserRun::run() {
    exit_code = run_browser_in(catalogue.path, backend);
    // This is the console's own global screen, not a copy, so a test that compares two runs must
    // copy the first result before the second run.
    return Console.screen;
}

// A file that cannot be opened reads as an empty string, so use exists() to tell a missing file
// from an empty one.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string cp437(std::string_view utf8) {
    std::string out;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    for (size_t i = 0; i < utf8.size();) {
        size_t length = 0;
        long c = decode_utf8(bytes + i, utf8.size() - i, length);
        // Bad input throws instead of turning into a substitute, so a mistake in a test's expected
        // text is not taken for a wrong screen. Good input gives one byte a character: the two
        // bytes of "ä" become 84h.
        if (c < 0) throw std::runtime_error("not UTF-8");
        i += length;
        int code = unicode_to_cp437(static_cast<char32_t>(c));
        if (code < 0) throw std::runtime_error("no such character in code page 437");
        out += static_cast<char>(code);
    }
    return out;
}

namespace {

// The code page 437 byte whose glyph is `c`, a blank for 0 and 255 too; '?' for none.
char cp437_of_glyph(char32_t c) {
    // The lowest byte with the glyph wins, so a blank comes back as 32 and not 255, and 0 is never
    // returned.
    for (int b = 1; b < 256; ++b) {
        if (cp437_to_unicode(static_cast<uint8_t>(b)) == c) return static_cast<char>(b);
    }
    return '?';
}

}  // namespace

std::string screen_text(const Screen& s, int x, int y, int length) {
    std::string out;
    // Columns count from 1 and the text is cut at the right edge: from the third-last column, a
    // length of 10 gives 3 characters. Each cell gives exactly one byte, so byte i belongs to
    // column x + i.
    for (int i = 0; i < length && x + i <= screen_columns; ++i)
        out += cp437_of_glyph(cell_at(s, x + i, y).ch);
    return out;
}

std::string screen_row(const Screen& s, int y) {
    std::string row;
    for (int x = 1; x <= screen_columns; ++x) {
        const Cell& c = cell_at(s, x, y);
        // Cells of width 0 add nothing, so with wide characters a position in the row is not its
        // column number. Blanks at the end are cut, and an empty row gives "".
        if (c.width != 0) append_utf8(row, c.ch);
    }
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    return row;
}

std::string dump_screen(const Screen& s) {
    std::string out;
    for (int y = 1; y <= s.rows; ++y)
        out += screen_row(s, y) + "\n";
    // The attributes follow the text as a second block of s.rows lines, two hex digits a cell, so
    // column x starts at digit 2 * (x - 1).
    for (int y = 1; y <= s.rows; ++y) {
        char hex[4];
        for (int x = 1; x <= screen_columns; ++x) {
            std::snprintf(hex, sizeof hex, "%02X", cell_at(s, x, y).attr);
            out += hex;
        }
        out += "\n";
    }
    return out;
}

// True only if every cell of the stretch has both colours; a length of 0 is true. Unlike
// screen_text this does not stop at the right edge, so the stretch must lie within the row.
bool colours_are(const Screen& s, int x, int y, int length, int fg, int bg) {
    for (int i = 0; i < length; ++i) {
        uint8_t a = cell_at(s, x + i, y).attr;
        if (cell_foreground(a) != fg || cell_background(a) != bg) return false;
    }
    return true;
}
