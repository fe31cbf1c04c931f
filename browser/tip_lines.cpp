// The shared line buffer of the list and the viewer.
#include "browser/tip_lines.h"

#include <algorithm>
#include <string>

#include "catalogue/text_file.h"

std::string_view tip_line(int i) {
    if (i < 0 || i >= tip_line_capacity) return {};
    const TipLine& line = TipLines.lines[i];
    return {line.text, line.length};
}

void set_tip_line(int i, std::string_view text) {
    if (i < 0 || i >= tip_line_capacity) return;
    TipLine& line = TipLines.lines[i];
    line.length = static_cast<uint8_t>(std::min<size_t>(text.size(), tip_line_width));
    // An empty view may have no data at all, which memcpy must not be given.
    std::copy_n(text.data(), line.length, line.text);
    if (line.length > 0 && i >= TipLines.used) TipLines.used = i + 1;
}

void clear_tip_lines() {
    for (int i = 0; i < TipLines.used; ++i)
        TipLines.lines[i].length = 0;
    TipLines.used = 0;
}

int read_tip_lines(TextFile& f, int count) {
    std::string line;
    line.reserve(tip_line_width);
    int held = 0;
    for (int i = 0; i < count; ++i) {
        if (text_file_at_end(f)) {
            set_tip_line(i, {});
            continue;
        }
        set_tip_line(i, read_text_line_view(f, tip_line_width, line));
        ++held;
    }
    return held;
}
