// The editor's start, its first question, the addition of a game and the closing question.
// The catalogue is locked before anything else and an interrupted update is finished, then the
// screen is drawn. An addition reads both lists, asks its three questions (refusing answers
// that would lead outside the catalogue or break it, and asking again), and only then changes
// anything, all at once: the new tip file, the game list with the name at its place and the tip
// list with the new line at the same place.
#include "editor/konstiko.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "catalogue/catalogue_location.h"
#include "catalogue/catalogue_path.h"
#include "console/console.h"
#include "console/failure.h"
#include "editor/catalogue_lists.h"
#include "editor/delete_game.h"
#include "editor/editor_state.h"
#include "editor/prompts.h"
#include "editor/text_editor.h"

namespace {

const char catalogue_busy[] =
    "LUETTELOA MUUTETAAN JO TOISESSA KONSTIKOSSA. YRIT\x8E MY\x99HEMMIN UUDELLEEN.";
const char catalogue_full[] = "LUETTELO ON T\x8EYNN\x8E: SIIN\x8E ON JO 786 PELI\x8E.";
const char no_such_subdirectory[] =
    " ALIHAKEMISTOA EI L\x99YDY: ANNA OHJELMAN ALIHAKEMISTON KIRJAIN.";
const char subdirectory_read_only[] = " ALIHAKEMISTOON EI VOI KIRJOITTAA.";
const char tip_path_too_long[] =
    " LIIAN PITK\x8E: VINKIN POLKU SAA OLLA ENINT\x8E\x8EN 14 MERKKI\x8E.";
const char empty_file_name[] = " TIEDOSTON NIMI EI VOI OLLA TYHJ\x8E.";
const char bad_file_name[] =
    " NIMESS\x8E EI SAA OLLA MERKKEJ\x8E \\ / : EIK\x8E PISTETT\x8E ALUSSA.";
const char list_file_name[] = " T\x8EM\x8E ON PELILISTAN TAI VINKKILISTAN NIMI.";
const char tip_file_in_use[] = " T\x8EM\x8E TIEDOSTO ON JO TOISEN PELIN VINKKITIEDOSTO.";
const char tip_file_not_creatable[] = " T\x8EM\x8EN NIMIST\x8E TIEDOSTOA EI VOI LUODA.";

const Prompt name_prompt = {.first_row = 6,
                            .last_row = 8,
                            .text_row = 7,
                            .texts = {" ANNA UUDEN PELIN NIMI:", nullptr},
                            .answer_x = 25,
                            .answer_y = 7,
                            .keep = typed_name_width};
const Prompt subdirectory_prompt = {
    .first_row = 11,
    .last_row = 14,
    .text_row = 12,
    .texts = {" ANNA ALIHAKEMISTON KIRJAIN, JOHON HALUAT TALLENTAA VINKIN (A:LLA ALKAVAT",
              " ALIHAKEMISTOON A JA B:LL\x8E ALKAVAT ALIHAKEMISTOON B JNE.):"},
    .answer_x = 60,
    .answer_y = 13,
    .keep = 255};
const Prompt file_name_prompt = {
    .first_row = 17,
    .last_row = 20,
    .text_row = 18,
    .texts = {" ANNA TIEDOSTON NIMI, JOHON HALUAT KIRJOITTAA VINKIT (MAX. 8 MERKKI\x8E):", nullptr},
    .answer_x = 2,
    .answer_y = 19,
    .keep = 14};

// Releases the lock however the run ends, so that an in-process run leaves nothing held.
struct LockHeld {
    ~LockHeld() { unlock_catalogue(); }
};

// Finds the catalogue and works in it: the editor names its files relative to it.
void enter_catalogue() {
    record_program_dir("konstiko", "konstiko");
    if (chdir(Catalogue.program_dir.c_str()) != 0) {
        int err = errno;
        runtime_error(error_path_not_found, "konstiko",
                      Catalogue.program_dir + ": " + system_reason(err));
    }
}

// The tall cyan screen with the header band and the first question.
void draw_first_question() {
    set_tall_mode();
    set_text_background(screen_background);
    clear_screen();
    draw_band(1, 3);
    goto_xy(2, 2);
    write_text("HALUATKO P)OISTAA VAI L)IS\x8ET\x8E VINKIN?");
    goto_xy(61, 2);
    write_text("CTRL-BREAK/ESC=ULOS");
}

// The subdirectory answer: one existing directory of the program directory, short enough to
// leave room for a file name in the 14 characters of a tip path, and writable.
std::string subdirectory_problem(std::string& subdirectory) {
    if (!is_plain_name(subdirectory)) return no_such_subdirectory;
    int error = 0;
    std::string dir = catalogue_file(subdirectory, false, error);
    struct stat st;
    if (error != 0 || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return no_such_subdirectory;
    if (subdirectory.size() + 2 > tip_path_width) return tip_path_too_long;
    if (access(dir.c_str(), W_OK | X_OK) != 0) return subdirectory_read_only;
    return {};
}

// The file name answer: one plain name, within the tip path's 14 characters, not a list, not
// another game's tip file, and a file that can be written (not a directory).
std::string file_name_problem(std::string& name) {
    if (is_blank(name)) return empty_file_name;
    if (!is_plain_name(name)) return bad_file_name;
    std::string tip_path = Editor.subdirectory + "\\" + name;
    if (tip_path.size() > tip_path_width) return tip_path_too_long;
    int error = 0;
    std::string file = catalogue_file(tip_path, true, error);
    if (error != 0) return tip_file_not_creatable;
    if (names_a_list(Editor.subdirectory, name) || file == Editor.lists.games_file ||
        file == Editor.lists.tips_file)
        return list_file_name;
    for (const std::string& line : Editor.lists.tips)
        if (same_tip_path(line, tip_path)) return tip_file_in_use;
    struct stat st;
    if (lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return tip_file_not_creatable;
    return {};
}

// The new game at its place in both lists, and its tip file, as one update. Each list keeps its
// encoding; the new tip file takes the game list's.
void update_catalogue() {
    const CatalogueLists& old = Editor.lists;
    size_t at = insertion_index(old.games, Editor.game_name);
    std::vector<std::string> games = old.games, tips = old.tips;
    games.insert(games.begin() + static_cast<std::ptrdiff_t>(at), Editor.game_name);
    tips.insert(tips.begin() + static_cast<std::ptrdiff_t>(at), Editor.tip_path);
    commit_unless_changed(
        {{UpdateStep::write_file, Editor.tip_file,
          encode_catalogue_text(initial_tip_text(Editor.game_name), old.games_encoding), ""},
         {UpdateStep::write_file, old.games_file,
          encode_catalogue_text(list_text(games), old.games_encoding), old.games_base},
         {UpdateStep::write_file, old.tips_file,
          encode_catalogue_text(list_text(tips), old.tips_encoding), old.tips_base}},
        "add_game");
}

// The closing question: K starts the text editor, E shows the instructions; other keys do
// nothing.
[[noreturn]] void ask_closing_question() {
    draw_band(23, 25);
    write_band_row(24, " HALUATKO SIIRTY\x8E KIRJOITTAMAAN VINKKI\x8E NYT? (K/E)");
    goto_xy(1, 26);
    for (;;) {
        int key = read_key();
        if (key == 'K' || key == 'k') run_text_editor();
        if (key == 'E' || key == 'e') show_editing_instructions();
    }
}

}  // namespace

void leave_editor() {
    restore_start_mode();
    end_program(0);
}

void add_game() {
    read_parallel_lists(Editor.lists, "add_game");
    if (Editor.lists.games.size() >= catalogue_capacity) end_with_message(catalogue_full);
    draw_prompt(name_prompt);
    Editor.game_name = ask(name_prompt, new_game_name_problem);
    draw_prompt(subdirectory_prompt);
    Editor.subdirectory = ask(subdirectory_prompt, subdirectory_problem);
    draw_prompt(file_name_prompt);
    Editor.tip_file_name = ask(file_name_prompt, file_name_problem);
    Editor.tip_path = Editor.subdirectory + "\\" + Editor.tip_file_name;
    int error = 0;
    Editor.tip_file = catalogue_file(Editor.tip_path, true, error);
    if (error != 0) runtime_error(error, "add_game");
    update_catalogue();
    ask_closing_question();
}

std::string konstiko_help() {
    return "Käyttö: konstiko [--help | --version]\n"
           "\n"
           "KONSTIKO lisää PELIKONSTIn luetteloon pelin (nimen, alihakemiston ja\n"
           "vinkkitiedoston) tai poistaa pelin vinkkitiedostoineen: L lisää, P poistaa.\n"
           "\n" +
           catalogue_rule_help() +
           "\n"
           "Ympäristömuuttujat:\n"
           "  PELIKONSTI_DIR      luettelon hakemisto\n"
           "  XDG_DATA_HOME       oman luettelon paikka (oletus ~/.local/share)\n"
           "  VISUAL, EDITOR      tekstieditori uudelle vinkkitiedostolle (muuten editor\n"
           "                      tai vi)\n"
           "  ESCDELAY            millisekunnit Escin jälkeen, ennen kuin se on Esc\n"
           "                      (oletus 25)\n"
           "  TERM                päätteen tyyppi (dumb ei käy)\n"
           "\n"
           "Lisää: man konstiko (suomeksi man -L fi konstiko).\n";
}

void run_konstiko() {
    Editor = EditorState{};
    // The current directory is the program directory, where the catalogue is found.
    enter_catalogue();
    LockHeld lock;
    if (!lock_catalogue()) {
        write_line(catalogue_busy);
        end_program(0);
    }
    recover_catalogue();
    if (int error = recover_working_copies(); error != 0) runtime_error(error, "recover_catalogue");
    draw_first_question();
    goto_xy(40, 2);
    int key = read_key();
    write_text(std::string(1, static_cast<char>(key)));
    if (key == 'P' || key == 'p') {
        read_parallel_lists(Editor.lists, "delete_game");
        delete_game(Editor.lists);
    }
    if (key == 'L' || key == 'l') add_game();
    leave_editor();
}
