// A real terminal emulator (libvterm) for the tests: bytes from the renderer or from a program
// in a pseudo-terminal go in, and the screen comes out cell by cell with its glyph and colours,
// which ansi_of_pc relates to the PC's colours.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct VtCell {
    char32_t ch = U' ';  // the glyph; a blank for an empty cell
    int fg = -1;         // ANSI colour index 0-15, or -1 for the terminal's default
    int bg = -1;         // likewise
    bool blink = false;
    bool bold = false;
    // The right half of a wide character, which holds no character of its own and whose
    // colours the emulator does not keep: only its left half's count.
    bool right_half = false;
};

class VtScreen {
  public:
    VtScreen(int rows, int cols);
    ~VtScreen();
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    // Feeds terminal output to the emulator.
    void feed(std::string_view bytes);
    // Changes the emulator's size, as a terminal window resize does.
    void resize(int rows, int cols);
    // The cell at 1-based column x, row y.
    VtCell cell(int x, int y) const;
    // Row y as UTF-8 text, trailing blanks removed.
    std::string row_text(int y) const;
    // The whole screen as UTF-8 lines, for failure messages.
    std::string dump() const;
    int cursor_x() const;  // 1-based
    int cursor_y() const;
    bool cursor_visible() const;
    bool on_alternate_screen() const;
    // Bytes that the emulator sent back in answer to queries (for a pseudo-terminal's input).
    std::string take_replies();
    int rows() const;
    int cols() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The ANSI colour index that a terminal must show for PC colour `pc` (0-15): the two orders
// swap the red and blue bits.
int ansi_of_pc(int pc);
