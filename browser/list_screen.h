// The game list screen: the hint bar with its clock, the framed window of fifteen names with
// the selected game always on its top row, the position counter on the frame, the title bar,
// and every move of the selection. The keys that move it are read and dispatched by the main
// loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "browser/browser_state.h"

// The list window: its inside from column 14 to 68 and row 7 to 21, the selected game on its
// top row, the selector bar.
constexpr int window_left = 14;
constexpr int window_width = 55;
constexpr int window_top = 7;
constexpr int window_rows = 15;
constexpr int window_bottom = window_top + window_rows - 1;
// The position counter, on the frame's top edge.
constexpr int counter_x = 57;
constexpr int counter_y = 6;

// Clears the screen to screen_background with list_background as its text colour, and fills
// the bottom-right cell with a full block in that colour, as the list screen expects.
void clear_for_list_screen();
// The whole list screen except the window's rows; reads the names into TipLines.
void draw_list_screen();
// The selector bar without a name: the window's top row blank on selector_color, in the text
// colour of the moment.
void draw_selector_bar();
// The window from game 0, game 0 selected, the position counter.
void show_list_top();
// The position counter of the selected game, " 7/712 ", in the frame's colours.
void write_position_counter();
// Selects the next game and redraws the window; nothing on the last game.
void move_down();
// Selects the previous game and redraws the window; nothing on game 0.
void move_up();
// Moves the selection by one, by a page or to an end of the list for the scan code of an
// extended key; any other code does nothing.
void move_selection(int scan);
// The whole list screen again on the selected game, after the names changed under it; an empty
// list shows no game.
void show_selected_game();
// Selects the first game whose name begins with the typed character.
void jump_to_initial(char key);
// Columns 1 to 64 of the hint bar, which hold its keys (the clock follows from column 65).
constexpr int hint_bar_keys_width = 64;
// The keys of the hint bar, columns 1 to 64, over whatever stood there.
void draw_hint_bar_keys();
// The rest of the hint bar, columns 65 to 80: "Kello: " and the time, and at column 80 the "k"
// in the bar's own colour on which the cursor rests.
void draw_hint_bar_clock();
// A double-line frame in the list's frame colours from column x, its edges on rows `top` and
// `bottom`, `inner` columns inside, and its shadow one column right and one row down.
void draw_shadowed_frame(int x, int top, int bottom, int inner);
// Writes `text` at column 3 of the hint bar over its keys, cut where they end. The blanks after it
// take the text colour too: an entry typed there shows, with the cursor after it.
void write_on_hint_bar(std::string_view text);
// A notice written on the hint bar, which stays until the next key of the list; one too long
// for the bar ends in "..." where it is cut.
void show_hint_bar_notice(std::string_view text);
// Asks for a text to look for on the hint bar ("HAKU: ", the clock going on beside it) with the
// last text `last` as the entry's previous answer, and gives the bar its keys back. False on
// Esc, or for an empty entry while `last` is empty; else true with the text in `last`: the
// entry, or for an empty one the last text again.
bool ask_search_text(std::string& last);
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
