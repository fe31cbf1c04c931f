// Fuzzing the renderer against a real terminal emulator (libvterm, as in the end-to-end tests).
// The input is a terminal size and a series of frames, each made from the one before by the
// console's drawing operations (text with its control codes or as glyphs, in any colours,
// characters one or two columns wide, single cells, inserted and deleted rows, clearing, a change
// of mode) or by a resize of the terminal. Each frame's output, fed after the
// output of all frames before it into one terminal, must leave that terminal as a full redraw of
// the frame leaves a fresh one: every cell's glyph, colours and blink, and the cursor where it is
// shown. The full redraw itself must show the frame: its cells at the top-left corner in their PC
// colours, the rest blank in the default colours; on a terminal too small for the screen, only the
// notice on its first three rows (whose text the renderer's unit tests check) and no cursor.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/render.h"
#include "console/screen.h"
#include "fuzz/fuzz_support.h"
#include "support/vterm_screen.h"

namespace {

// The ANSI colour of each PC colour.
constexpr int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Whether two cells look the same: both right halves of wide characters, or alike in character
// and colours.
bool same_cell(const VtCell& a, const VtCell& b) {
    if (a.right_half || b.right_half) return a.right_half == b.right_half;
    return a.ch == b.ch && a.fg == b.fg && a.bg == b.bg && a.blink == b.blink && a.bold == b.bold;
}

// Whether two terminals show the same.
bool same_terminal(const VtScreen& a, const VtScreen& b) {
    for (int y = 1; y <= a.rows(); ++y) {
        for (int x = 1; x <= a.cols(); ++x) {
            if (!same_cell(a.cell(x, y), b.cell(x, y))) return false;
        }
    }
    if (a.cursor_visible() != b.cursor_visible()) return false;
    return !a.cursor_visible() || (a.cursor_x() == b.cursor_x() && a.cursor_y() == b.cursor_y());
}

// Whether terminal `t` of size `size` shows frame `s`.
bool shows_frame(const VtScreen& t, const Screen& s, TerminalSize size) {
    bool too_small = size.rows < s.rows || size.cols < screen_columns;
    int pc_rows = too_small ? 0 : s.rows;
    int pc_cols = std::min(screen_columns, size.cols);
    for (int y = 1; y <= size.rows; ++y) {
        if (too_small && y <= 3) continue;
        for (int x = 1; x <= size.cols; ++x) {
            VtCell c = t.cell(x, y);
            VtCell want;
            if (y <= pc_rows && x <= pc_cols) {
                const Cell& pc = cell_at(s, x, y);
                want.ch = pc.width == 0 ? U' ' : pc.ch;
                want.right_half = pc.width == 0;
                want.fg = ansi[cell_foreground(pc.attr)];
                want.bg = ansi[cell_background(pc.attr)];
                want.blink = cell_blinks(pc.attr);
            }
            if (!same_cell(c, want)) return false;
        }
    }
    bool cursor = !too_small && cursor_visible(s) && s.cursor_x <= pc_cols && s.cursor_y <= pc_rows;
    if (t.cursor_visible() != cursor) return false;
    return !cursor || (t.cursor_x() == s.cursor_x && t.cursor_y() == s.cursor_y);
}

// Changes `s` by one drawing operation; false for a resize of the terminal instead.
bool draw(FuzzInput& in, Screen& s) {
    switch (in.pick(11)) {
        case 0:
            screen_goto(s, 1 + in.pick(screen_columns), 1 + in.pick(max_screen_rows));
            break;
        case 1:
            screen_set_text_color(s, in.pick(32));
            break;
        case 2:
            screen_set_text_background(s, in.pick(8));
            break;
        case 3:
        case 4: {
            bool controls = in.pick(4) != 0;
            screen_write(s, in.bytes(in.byte()), controls);
            break;
        }
        case 5:
            screen_put_cell(s, 1 + in.pick(screen_columns), 1 + in.pick(s.rows), in.byte());
            break;
        case 6:
            if (in.pick(2) == 0) {
                screen_insert_line(s);
            } else {
                screen_delete_line(s);
            }
            break;
        case 7:
            screen_clear(s);
            break;
        case 8: {
            static constexpr int modes[] = {25, 43, 50};
            reset_screen(s, modes[in.pick(3)], in.byte());
            break;
        }
        case 9:
            // A CJK ideograph, two columns wide, or a letter, one.
            for (int n = 1 + in.pick(8); n > 0; --n) {
                if (in.pick(2) == 0) {
                    screen_write_char(s, static_cast<char32_t>(0x4E00 + in.pick(0x5000)), 2);
                } else {
                    screen_write_char(s, static_cast<char32_t>('a' + in.pick(26)), 1);
                }
            }
            break;
        default:
            return false;
    }
    return true;
}

TerminalSize pick_size(FuzzInput& in) {
    return {1 + in.pick(60), 1 + in.pick(110)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in{data, size};
    TerminalSize term = pick_size(in);
    VtScreen shown(term.rows, term.cols);
    static Screen last, next;
    last = Screen{};
    next = Screen{};
    bool known = false;  // whether the terminal is known to show `last`
    // Half the inputs draw each frame from where the one before left the cursor and pen, as the
    // terminal backend does.
    bool carry_end = in.pick(2) == 1;
    Renderer end;
    for (int frames = 0; frames < 16; ++frames) {
        for (int ops = in.pick(6); ops > 0; --ops) {
            if (!draw(in, next)) {
                term = pick_size(in);
                shown.resize(term.rows, term.cols);
                known = false;
            }
        }
        std::string out;
        Renderer fresh_start;
        render_frame(known ? &last : nullptr, next, term, out, carry_end ? end : fresh_start);
        shown.feed(out);
        std::string full;
        Renderer for_full;
        render_frame(nullptr, next, term, full, for_full);
        VtScreen fresh(term.rows, term.cols);
        fresh.feed(full);
        fuzz_check(shows_frame(fresh, next, term), "a full redraw does not show the frame");
        fuzz_check(same_terminal(shown, fresh), "the frames drawn differ from a full redraw");
        last = next;
        known = true;
        if (in.done()) break;
    }
    return 0;
}
