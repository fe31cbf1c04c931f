// The game list screen: the hint bar with its clock, the framed window of fifteen names with
// the selected game always on its top row, the position counter on the frame, the title bar,
// and every move of the selection.
#pragma once

#include <cstdint>
#include <string>

struct ListState {
    int16_t selected_index = 0;
    char last_jump_key = '0';  // the key of the last successful first-character jump
    int clock_minute = -1;     // the minute and second that the clock last drew
    int clock_second = -1;
    std::string search_text;           // the last text searched for, which an empty entry repeats
    bool search_notice_shown = false;  // a search's notice stands on the hint bar
};
extern ListState List;

// Clears the screen to screen_background with list_background as its text colour, and fills
// the bottom-right cell with a full block in that colour, as the list screen expects.
void clear_for_list_screen();
// The whole list screen except the window's rows; reads the names into TipLines.
void draw_list_screen();
// The window from game 0, game 0 selected, the position counter.
void show_list_top();
// Selects the next game and redraws the window; nothing on the last game.
void move_down();
// Selects the previous game and redraws the window; nothing on game 0.
void move_up();
// Reads the scan code of an extended key and acts on it.
void list_extended_key();
// Selects the first game whose name begins with the typed character.
void jump_to_initial(char key);
// Columns 1 to 64 of the hint bar, which hold its keys (the clock follows from column 65).
constexpr int hint_bar_keys_width = 64;
// The keys of the hint bar, columns 1 to 64, over whatever stood there.
void draw_hint_bar_keys();
// "/": asks for a text on the hint bar and selects the first game after the selected one whose
// name holds it, going round to the first game; an empty entry looks for the last text again.
void search_list();
// Before each key of the list: a search's notice gives way to the hint bar's keys again.
void forget_list_search_notice();
// Shows the selector mode between the brackets of row 25.
void draw_selector_mode_marker();
// Redraws the clock when the time has moved on.
void refresh_clock();
// Keeps the clock current until a key waits, sleeping between the turns of the second.
void poll_clock_until_key();
// Writes the time of day at the cursor, as 9:05:07.
void write_time();
// The index of the last game the list can show: the last game, but no further than the names
// held.
int16_t last_shown_game();
