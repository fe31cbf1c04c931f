// Removing a game at the editor's prompt: its line of the game list (the first one equal to the
// typed name), the line at the same place of the tip list, and its tip file, all in one update
// (see remove_from_catalogue: the tip file goes to the Trash). A name that is not in the list
// changes nothing.
#include "editor/delete_game.h"

#include <string>

#include "editor/game_changes.h"
#include "editor/prompts.h"

namespace {

const Prompt delete_prompt = {.first_row = 6,
                              .last_row = 8,
                              .text_row = 7,
                              .texts = {" ANNA POISTETTAVAN PELIN NIMI:", nullptr},
                              .answer_x = 32,
                              .answer_y = 7,
                              .keep = typed_name_width};

}  // namespace

void delete_game(const CatalogueLists& lists) {
    draw_prompt(delete_prompt);
    std::string game_name = ask(delete_prompt, game_name_problem);
    int found = find_game(lists.games, game_name);
    if (found < 0) end_with_message(game_name + " EI OLE PELILISTASSA.");
    Removal removal;
    Refusal r = remove_from_catalogue(lists, static_cast<size_t>(found), "delete_game", removal);
    if (r.refused()) end_with_message(r.screen);
    end_with_message(game_name + " POISTETTU.");
}
