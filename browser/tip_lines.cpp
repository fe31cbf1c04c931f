// The shared line buffer of the list and the viewer.
#include "browser/tip_lines.h"

#include <algorithm>
#include <cstring>

TipLineBuffer TipLines;

std::string_view tip_line(int i) {
    if (i < 0 || i >= tip_line_capacity) return {};
    const TipLine& line = TipLines.lines[i];
    return {line.text, line.length};
}

void set_tip_line(int i, std::string_view text) {
    if (i < 0 || i >= tip_line_capacity) return;
    TipLine& line = TipLines.lines[i];
    line.length = static_cast<uint8_t>(std::min<size_t>(text.size(), tip_line_width));
    std::memcpy(line.text, text.data(), line.length);
}
