// Finding a text in the raw bytes of one tip file without regard to case, as the viewer's "/"
// finds it (code page 437 letters included: ä finds Ä), in code page 437 and UTF-8 files alike:
// the text is prepared once in both encodings, each character with the bytes of its two cases,
// and a file's bytes are then scanned as they are, never decoded on the way. What the scan gives
// is what the search over all tips shows of a file: how many of its lines hold the text and the
// first such line, as code page 437, with the place of the text in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Bytes that a buffer given to scan_tip_bytes must have readable behind the text it holds.
constexpr size_t tip_scan_padding = 64;
// The longest text that can be searched for, in characters.
constexpr int tip_scan_max_chars = 126;

// A text prepared for the files of one encoding. Both cases of a character take the same number
// of bytes in either encoding, so a match always has `bytes` bytes.
struct ScanPattern {
    int chars = 0;
    int bytes = 0;
    uint16_t offset[tip_scan_max_chars];  // where each character begins in a match
    uint8_t length[tip_scan_max_chars];   // its bytes (1 in code page 437, 1 to 3 in UTF-8)
    uint8_t cases[tip_scan_max_chars][2][3];
};

struct TipPattern {
    std::string text;  // the text as given, code page 437
    ScanPattern cp437;
    ScanPattern utf8;
};

// Prepares the code page 437 text `text` (1 to 126 characters); false for a text that is empty
// or too long, which is found nowhere.
bool prepare_tip_pattern(std::string_view text, TipPattern& p);

// What a tip file holds of the text.
struct TipMatches {
    int lines = 0;           // lines that hold it
    std::string first_line;  // an excerpt of the first such line, code page 437, at most `width`
    int mark_column = 0;     // where the text stands in the excerpt, from 0
    int mark_length = 0;     // its characters there (cut where the excerpt ends)
};

// Scans the `n` bytes at `bytes`, the whole content of a tip file (tip_scan_padding readable
// bytes behind them), for the text: the file's encoding as the catalogue reader finds it, its
// lines ended by CR (an LF after it belonging to the line end), its text ended by Ctrl-Z. The
// excerpt begins at the start of the line when the text fits within `width` characters of it,
// else a few characters before the text.
void scan_tip_bytes(const TipPattern& p, const uint8_t* bytes, size_t n, int width,
                    TipMatches& out);
