// Test fixtures: catalogues made byte for byte in a fresh temporary directory, a CFG whose
// colours all differ, running the browser or the editor in-process on the test console in a
// catalogue's directory, and reading the PC screen back as text and colours.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "support/test_backend.h"

class TempCatalogue {
  public:
    TempCatalogue();
    ~TempCatalogue();
    TempCatalogue(const TempCatalogue&) = delete;
    TempCatalogue& operator=(const TempCatalogue&) = delete;

    // Writes `bytes` to the file at `relative` (a POSIX path), making its directories.
    void write(const std::string& relative, std::string_view bytes) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    // Every regular file under the catalogue but the editor's lock file, by its relative path,
    // with its content: the catalogue byte for byte.
    std::map<std::string, std::string> files() const;
    // A/AZLISTA and T/TIEDNIM from the names and tip paths, each line ended by CR LF, every
    // letter directory A to Z, and each tip file named with its lines (empty unless given).
    void write_lists(const std::vector<std::string>& names,
                     const std::vector<std::string>& tips) const;
    // CFG with the default settings.
    void write_default_cfg() const;

    std::string path;
};

// `count` game names in byte order: "GAME 0001", "GAME 0002", ..., with tip paths G\G0001 ...
std::vector<std::string> numbered_games(int count);
std::vector<std::string> numbered_tips(int count);

// CFG with colours all different from each other, so that a cell in the wrong colour shows:
// list text 14, selected game 10, border 12, list background 3, selected menu background 5,
// screen background 1, selector 4, viewer menu 2, viewer menu text 11, viewer background 6,
// viewer text 9, viewer headers 13. Its first line, the selector mode, is `first_line`.
std::string distinct_colour_cfg(std::string_view first_line = "+");

// Runs the program `body` with `dir` as the current directory on `backend`, and goes back to
// the directory it was run from; returns its exit code (script_ended_exit_code when the key
// script ran out).
int run_in_directory(const std::string& dir, TestBackend& backend, void (*body)());
// run_in_directory for the browser and for the editor.
int run_browser_in(const std::string& dir, TestBackend& backend);
int run_editor_in(const std::string& dir, TestBackend& backend);

// What a BrowserRun's catalogue and console start with.
struct BrowserSetup {
    std::vector<std::string> games = numbered_games(3);  // tip paths are numbered_tips
    std::string cfg{};                                   // written as CFG unless empty
    std::optional<std::string> first_tip{};  // written to G/G0001 and opened with Enter first
    TimeOfDay start{12, 0, 0, 0, 0};
    TerminalSize size{25, 80};
};

// The browser run in-process on the test console over a catalogue of its own: the test adds
// files and key script steps, then runs it.
struct BrowserRun {
    explicit BrowserRun(const BrowserSetup& setup = {});
    // Types the extended keys `scans` in order, `times` times over.
    BrowserRun& press(std::initializer_list<uint8_t> scans, int times = 1);
    // Runs the browser till its key script ends; the PC screen it left.
    const Screen& run();

    TempCatalogue catalogue;
    TestBackend backend;
    int exit_code = 0;
};

// A whole file's bytes, or nothing when it cannot be read.
std::string read_bytes(const std::string& path);

// UTF-8 text as code page 437 bytes (the tests write catalogue texts readably).
std::string cp437(std::string_view utf8);

// `length` cells from column x of row y as code page 437 text (the blanks of 0 and 255 read as
// 32, the symbols of 1-31 and 127 as their codes).
std::string screen_text(const Screen& s, int x, int y, int length);
// Row y as UTF-8 glyphs, trailing blanks removed.
std::string screen_row(const Screen& s, int y);
// The whole screen as UTF-8 lines and, after it, its attributes in hex: for failure messages.
std::string dump_screen(const Screen& s);
// True when every cell from column x of row y for `length` cells has these colours.
bool colours_are(const Screen& s, int x, int y, int length, int fg, int bg);
