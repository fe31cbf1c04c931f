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
#include "editor/commands.h"
#include "editor/delete_game.h"
#include "editor/editor_state.h"
#include "editor/game_changes.h"
#include "editor/prompts.h"
#include "editor/text_editor.h"

namespace {

const char catalogue_full[] = "LUETTELO ON T\x8EYNN\x8E: SIIN\x8E ON JO 786 PELI\x8E.";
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

// The subdirectory answer, as subdirectory_refusal has it.
std::string subdirectory_problem(std::string& subdirectory) {
    return subdirectory_refusal(subdirectory).screen;
}

// The file name answer in the subdirectory answered, as tip_file_refusal has it.
std::string file_name_problem(std::string& name) {
    return tip_file_refusal(Editor.lists, Editor.subdirectory, name).screen;
}

// Ends the run with the refusal's message, if there is one.
void end_if_refused(const Refusal& r) {
    if (r.refused()) end_with_message(r.screen);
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
    end_if_refused(read_parallel_lists(Editor.lists, "add_game"));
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
    std::string content =
        encode_catalogue_text(initial_tip_text(Editor.game_name), Editor.lists.games_encoding);
    end_if_refused(add_to_catalogue(Editor.lists, Editor.game_name, Editor.tip_path,
                                    Editor.tip_file, content, "add_game"));
    ask_closing_question();
}

std::string konstiko_help() {
    return "Käyttö: konstiko [--help | --version]\n"
           "       konstiko KOMENTO [ARGUMENTIT]\n"
           "\n"
           "KONSTIKO lisää PELIKONSTIn luetteloon pelin (nimen, alihakemiston ja\n"
           "vinkkitiedoston) tai poistaa pelin: L lisää, P poistaa. Poistetun pelin\n"
           "vinkkitiedosto menee roskakoriin, josta konstiko palauta tuo pelin takaisin.\n"
           "\n" +
           commands_help() + "\n" + catalogue_rule_help() +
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
        write_line(catalogue_busy().screen);
        end_program(0);
    }
    recover_catalogue();
    if (int error = recover_working_copies(); error != 0) runtime_error(error, "recover_catalogue");
    draw_first_question();
    goto_xy(40, 2);
    int key = read_key();
    write_text(std::string(1, static_cast<char>(key)));
    if (key == 'P' || key == 'p') {
        end_if_refused(read_parallel_lists(Editor.lists, "delete_game"));
        delete_game(Editor.lists);
    }
    if (key == 'L' || key == 'l') add_game();
    leave_editor();
}
