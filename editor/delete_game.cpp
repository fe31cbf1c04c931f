// Removing a game: its line of the game list (the first one equal to the typed name), the line
// at the same place of the tip list, and its tip file, all in one update. A name that is not in
// the list changes nothing. The tip file is erased only when it lies in a subdirectory of the
// catalogue, is not one of the lists and no other game's tip path names it.
#include "editor/delete_game.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "catalogue/file_io.h"
#include "console/console.h"
#include "console/failure.h"
#include "editor/catalogue_lists.h"
#include "editor/prompts.h"

namespace {

const Prompt delete_prompt = {.first_row = 6,
                              .last_row = 8,
                              .text_row = 7,
                              .texts = {" ANNA POISTETTAVAN PELIN NIMI:", nullptr},
                              .answer_x = 32,
                              .answer_y = 7,
                              .keep = typed_name_width};

// The file that tip path `tip_path` names, if it may be erased once `tips` (the tip list
// without it) is written in place of `lists`; empty when it may not or there is none.
std::string tip_file_to_erase(const std::string& tip_path, const std::vector<std::string>& tips,
                              const CatalogueLists& lists) {
    size_t backslash = tip_path.find('\\');
    if (tip_path.size() > tip_path_width || backslash == std::string::npos) return {};
    std::string directory = tip_path.substr(0, backslash), name = tip_path.substr(backslash + 1);
    if (!is_plain_name(directory) || !is_plain_name(name) || names_a_list(directory, name))
        return {};
    for (const std::string& line : tips)
        if (same_tip_path(line, tip_path)) return {};
    int error = 0;
    std::string file = catalogue_file(tip_path, false, error);
    if (error != 0 || file == lists.games_file || file == lists.tips_file) return {};
    struct stat st;
    if (lstat(file.c_str(), &st) != 0) {
        // A file that cannot be looked at is not taken for one that is not there.
        if (errno != ENOENT) runtime_error(file_error(errno, FileAccess::read), "delete_game");
        return {};
    }
    return S_ISREG(st.st_mode) ? file : std::string();
}

}  // namespace

void delete_game(const CatalogueLists& lists) {
    draw_prompt(delete_prompt);
    std::string game_name = ask(delete_prompt, game_name_problem);
    int found = find_game(lists.games, game_name);
    if (found < 0) end_with_message(game_name + " EI OLE PELILISTASSA.");

    std::vector<std::string> games = lists.games, tips = lists.tips;
    games.erase(games.begin() + found);
    tips.erase(tips.begin() + found);
    std::string tip_file = tip_file_to_erase(lists.tips[static_cast<size_t>(found)], tips, lists);
    std::vector<UpdateStep> steps = {
        {UpdateStep::write_file, lists.games_file,
         encode_catalogue_text(list_text(games), lists.games_encoding), lists.games_base},
        {UpdateStep::write_file, lists.tips_file,
         encode_catalogue_text(list_text(tips), lists.tips_encoding), lists.tips_base}};
    if (!tip_file.empty()) steps.push_back({UpdateStep::erase_file, tip_file, "", ""});
    commit_unless_changed(steps, "delete_game");
    end_with_message(game_name + " POISTETTU.");
}
