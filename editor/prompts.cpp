// The editor's bands, its questions and their refusals, and its end with a message.
#include "editor/prompts.h"

#include "console/console.h"
#include "console/failure.h"
#include "editor/catalogue_update.h"

namespace {

const char empty_name[] = " NIMI EI VOI OLLA TYHJ\x8E.";

// Reads one answer at the prompt's place in the band's colours, keeping `width` characters.
std::string read_answer(int x, int y, size_t width) {
    set_text_background(band_background);
    set_text_color(band_text);
    goto_xy(x, y);
    std::string answer = read_line();
    if (answer.size() > width) answer.resize(width);
    return answer;
}

}  // namespace

void draw_band(int first_row, int last_row) {
    set_text_background(band_background);
    set_text_color(band_text);
    for (int row = first_row; row <= last_row; ++row)
        write_band_row(row, "");
}

void write_band_row(int row, std::string_view text) {
    set_text_background(band_background);
    set_text_color(band_text);
    goto_xy(1, row);
    std::string padded(text.substr(0, screen_columns));
    padded.resize(screen_columns, ' ');
    write_text(padded);
}

void draw_prompt(const Prompt& p) {
    draw_band(p.first_row, p.last_row);
    for (int i = 0; i < 2; ++i)
        if (p.texts[i] != nullptr) write_band_row(p.text_row + i, p.texts[i]);
}

std::string ask(const Prompt& p, std::string (*problem)(std::string& answer)) {
    for (bool refused = false;; refused = true) {
        if (refused) {
            // The refusal stays until the next answer begins, which a long answer would
            // otherwise type over in part.
            goto_xy(p.answer_x, p.answer_y);
            wait_for_key();
            write_band_row(p.last_row, "");
        }
        std::string answer = read_answer(p.answer_x, p.answer_y, p.keep);
        std::string refusal = problem(answer);
        if (refusal.empty()) return answer;
        draw_prompt(p);
        // An answer longer than its band echoes onto the cyan rows below.
        set_text_background(screen_background);
        for (int row = p.last_row + 1; row <= p.last_row + 2; ++row) {
            goto_xy(1, row);
            write_text(std::string(screen_columns, ' '));
        }
        write_band_row(p.last_row, refusal);
    }
}

std::string game_name_problem(std::string& name) {
    normalize_game_name(name);
    return is_blank(name) ? empty_name : "";
}

std::string new_game_name_problem(std::string& name) {
    if (name.size() > list_line_width) name.resize(list_line_width);
    return game_name_problem(name);
}

void end_with_message(std::string_view text) {
    set_text_background(0);
    set_text_color(14);
    clear_screen();
    write_line(text);
    end_program(0);
}
