// The interactive editor's questions and its ends: the blue bands of full rows on the cyan
// screen, a question asked until its answer is taken, the checks of a typed game name, and the
// end of a run with a message in yellow on black.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr int band_background = 1;
constexpr int band_text = 15;
constexpr int screen_background = 3;

// One question: its band, its text and where its answer is typed.
struct Prompt {
    int first_row;
    int last_row;
    int text_row;          // the row of its first line of text
    const char* texts[2];  // one or two lines; the second may be null
    int answer_x;
    int answer_y;
    size_t keep;  // characters of the answer that are kept
};

// A band of full rows in white on blue.
void draw_band(int first_row, int last_row);
// `text` from column 1 of `row`, padded with blanks to the 80th column, in the band's colours.
void write_band_row(int row, std::string_view text);
// Draws the prompt's band with its text.
void draw_prompt(const Prompt& p);
// Reads answers until `problem` finds nothing wrong with one, and returns it. `problem` may
// tidy the answer in place; it returns the refusal to show on the band's last row, or "".
std::string ask(const Prompt& p, std::string (*problem)(std::string& answer));
// Normalizes a typed name; refuses an empty one or one of blanks only. A name to delete is looked
// up whole, so that one longer than a list line finds no line rather than the game it begins with.
std::string game_name_problem(std::string& name);
// As game_name_problem, and a new name is cut to the width of a list line.
std::string new_game_name_problem(std::string& name);
// Yellow on black on a cleared screen, `text`, then exit code 0; the tall mode stays.
[[noreturn]] void end_with_message(std::string_view text);
