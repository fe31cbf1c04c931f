// konstiko, the catalogue editor: its start and first question, the addition of a game (three
// prompts, the update, the closing question), the deletion, and the drawing that the editor's
// screens share: blue bands of full rows on a cyan screen. Its state is in editor_state.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "editor/editor_state.h"

// What --help says.
std::string konstiko_help();
// The whole run of the editor; ends the program.
void run_konstiko();
// restore_start_mode, then exit code 0.
[[noreturn]] void leave_editor();
// Asks for the new game, adds it to the catalogue and asks whether to write its tips now.
[[noreturn]] void add_game();
// Asks for a game's name and removes it with its tip file.
[[noreturn]] void delete_game();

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
// Reads both lists into Editor.lists; ends with a message when they are not parallel, hold a
// character that code page 437 lacks (writing them back would lose it), text after a Ctrl-Z or
// an LF without its CR, or when a list's directory takes no new file; with the run-time error
// 5 when a list is write-protected.
void read_parallel_lists(const char* location);
// Carries out the update unless a file it writes has changed since it was read (another
// program changed the lists while the questions waited), which ends the run with a message.
void commit_unless_changed(const std::vector<UpdateStep>& steps, const char* location);
// Normalizes a typed name; refuses an empty one or one of blanks only. A name to delete is looked
// up whole, so that one longer than a list line finds no line rather than the game it begins with.
std::string game_name_problem(std::string& name);
// As game_name_problem, and a new name is cut to the width of a list line.
std::string new_game_name_problem(std::string& name);
// Yellow on black on a cleared screen, `text`, then exit code 0; the tall mode stays.
[[noreturn]] void end_with_message(std::string_view text);
