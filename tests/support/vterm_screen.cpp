// The test terminal on libvterm: a screen with the alternate buffer enabled whose cells are read
// back with their glyph and colours as ANSI indexes (-1 for the terminal's default colours), and
// whose cursor visibility and alternate-screen state follow the terminal properties the output
// set; and the ANSI index that each PC colour must show as.
#include "support/vterm_screen.h"

#include <vterm.h>

#include <stdexcept>

#include "console/cp437.h"

namespace {

// What the emulator's callbacks record.
struct VtState {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    VTermScreenCallbacks callbacks{};
    bool cursor_visible = true;
    bool alternate = false;
    std::string replies;
};

int on_settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* impl = static_cast<VtState*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) impl->cursor_visible = val->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) impl->alternate = val->boolean != 0;
    return 1;
}

void on_output(const char* s, size_t len, void* user) {
    static_cast<VtState*>(user)->replies.append(s, len);
}

// The ANSI index of a cell colour: the palette index of an indexed colour, -1 for the default
// colour, and for a direct RGB colour the first of the 16 palette colours it equals (-2 if none).
int colour_index(VTerm* vt, VTermColor col, bool is_fg) {
    if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&col) : VTERM_COLOR_IS_DEFAULT_BG(&col)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&col)) return col.indexed.idx;
    VTermState* state = vterm_obtain_state(vt);
    for (int i = 0; i < 16; ++i) {
        VTermColor p;
        vterm_state_get_palette_color(state, i, &p);
        vterm_state_convert_color_to_rgb(state, &p);
        if (p.rgb.red == col.rgb.red && p.rgb.green == col.rgb.green &&
            p.rgb.blue == col.rgb.blue) {
            return i;
        }
    }
    return -2;
}

}  // namespace

struct VtScreen::Impl : VtState {};

VtScreen::VtScreen(int rows, int cols) : impl_(std::make_unique<Impl>()) {
    impl_->vt = vterm_new(rows, cols);
    if (impl_->vt == nullptr) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(impl_->vt, 1);
    vterm_output_set_callback(impl_->vt, on_output, static_cast<VtState*>(impl_.get()));
    impl_->screen = vterm_obtain_screen(impl_->vt);
    impl_->callbacks.settermprop = on_settermprop;
    vterm_screen_set_callbacks(impl_->screen, &impl_->callbacks,
                               static_cast<VtState*>(impl_.get()));
    vterm_screen_enable_altscreen(impl_->screen, 1);
    vterm_screen_reset(impl_->screen, 1);
}

VtScreen::~VtScreen() {
    vterm_free(impl_->vt);
}

void VtScreen::feed(std::string_view bytes) {
    vterm_input_write(impl_->vt, bytes.data(), bytes.size());
    vterm_screen_flush_damage(impl_->screen);
}

void VtScreen::resize(int rows, int cols) {
    vterm_set_size(impl_->vt, rows, cols);
}

VtCell VtScreen::cell(int x, int y) const {
    VTermScreenCell c;
    VTermPos pos{y - 1, x - 1};
    VtCell out;
    if (!vterm_screen_get_cell(impl_->screen, pos, &c)) return out;
    out.right_half = c.chars[0] == static_cast<uint32_t>(-1);
    out.ch = c.chars[0] == 0 || out.right_half ? U' ' : c.chars[0];
    out.fg = colour_index(impl_->vt, c.fg, true);
    out.bg = colour_index(impl_->vt, c.bg, false);
    out.blink = c.attrs.blink != 0;
    out.bold = c.attrs.bold != 0;
    return out;
}

std::string VtScreen::row_text(int y) const {
    std::string text;
    for (int x = 1; x <= cols(); ++x)
        append_utf8(text, cell(x, y).ch);
    size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

std::string VtScreen::dump() const {
    std::string out;
    for (int y = 1; y <= rows(); ++y)
        out += row_text(y) + "\n";
    return out;
}

int VtScreen::cursor_x() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
    return pos.col + 1;
}

int VtScreen::cursor_y() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
    return pos.row + 1;
}

bool VtScreen::cursor_visible() const {
    return impl_->cursor_visible;
}

bool VtScreen::on_alternate_screen() const {
    return impl_->alternate;
}

std::string VtScreen::take_replies() {
    std::string r;
    r.swap(impl_->replies);
    return r;
}

int VtScreen::rows() const {
    int r = 0, c = 0;
    vterm_get_size(impl_->vt, &r, &c);
    return r;
}

int VtScreen::cols() const {
    int r = 0, c = 0;
    vterm_get_size(impl_->vt, &r, &c);
    return c;
}

int ansi_of_pc(int pc) {
    static const int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return order[pc & 7] + (pc & 8);
}
