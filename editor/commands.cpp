// The commands: each is a row of one table (its Finnish and English names, its arguments, its
// help and its body). A run finds the catalogue, takes the lock (a busy catalogue is told, not
// waited for), finishes an interrupted update as every start does (check only reports one),
// and runs the body, which changes the catalogue only through game_changes.h. Names are
// matched as the interactive run matches them: typed in UTF-8, normalized to capitals.
#include "editor/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "catalogue/file_io.h"
#include "catalogue/journal.h"
#include "console/child_process.h"
#include "console/cp437.h"
#include "console/failure.h"
#include "editor/catalogue_check.h"
#include "editor/game_changes.h"
#include "editor/text_editor.h"

namespace {

constexpr size_t tip_text_limit = 1 << 20;  // the most of a tip that add reads

// A command's arguments after its name.
struct Arguments {
    std::vector<std::string> words;  // as given, in UTF-8
    bool again = false;              // --toinen / --again
};

struct Command {
    const char* name;     // the Finnish word
    const char* alias;    // the English one
    const char* usage;    // its arguments
    const char* summary;  // one line for konstiko --help
    const char* help;     // the rest of its --help
    size_t min_words;
    size_t max_words;
    bool takes_again;
    int (*run)(const Command& c, const Arguments& a);
};

// Says `text` on standard error after the command's name.
void say_error(const Command& c, const std::string& text) {
    std::fprintf(stderr, "konstiko %s: %s\n", c.name, text.c_str());
}

// Tells a refusal and gives its exit code.
int refuse(const Command& c, const std::string& text) {
    say_error(c, text);
    return command_refused;
}

// A name or path given in UTF-8 (or in code page 437 bytes) as code page 437; false when it
// holds a character that code page 437 lacks.
bool from_utf8(const std::string& text, std::string& out) {
    out = as_cp437(text);
    return std::count(text.begin(), text.end(), '?') == std::count(out.begin(), out.end(), '?');
}

// The game name argument as the game list holds it; a refusal text when it cannot be one.
std::string game_name_argument(const std::string& given, bool new_name, std::string& name) {
    if (!from_utf8(given, name)) return "Nimessä on merkki, jota koodisivu 437 ei tunne.";
    normalize_game_name(name);
    if (is_blank(name)) return "Nimi ei voi olla tyhjä.";
    if (new_name && name.size() > list_line_width)
        return "Nimi on liian pitkä: enintään " + std::to_string(list_line_width) + " merkkiä.";
    return {};
}

// Reads the lists for a change; the refusal's text when they cannot be changed.
std::string read_lists(CatalogueLists& lists, const char* location) {
    return read_parallel_lists(lists, location).plain;
}

// The game name argument `given` (a new name when `new_name`) and the lists read for a change;
// a refusal text when either cannot be had.
std::string name_and_lists(const std::string& given, bool new_name, const char* location,
                           std::string& name, CatalogueLists& lists) {
    if (std::string bad = game_name_argument(given, new_name, name); !bad.empty()) return bad;
    return read_lists(lists, location);
}

// The line of game `name`; a refusal text when the list has no such game.
std::string find_line(const CatalogueLists& lists, const std::string& name, size_t& line) {
    int found = find_game(lists.games, name);
    if (found < 0)
        return "Peliä " + cp437_to_utf8(name) + " ei ole pelilistassa; mitään ei muutettu.";
    line = static_cast<size_t>(found);
    return {};
}

// Reads the tip text that add is given: a file, or standard input for "-".
std::string read_tip_argument(const std::string& given, std::string& text) {
    if (given != "-") {
        size_t size = 0;
        int error = 0;
        std::string reason;
        int fd = open_regular_file(given, size, error, &reason);
        if (fd < 0) return given + ": " + (reason.empty() ? error_number_reason(error) : reason);
        error = size > tip_text_limit ? 0 : read_open_file(fd, size, text);
        close(fd);
        if (size > tip_text_limit) return given + ": liian suuri vinkiksi (yli 1 Mt).";
        if (error != 0) return given + ": tiedoston lukeminen epäonnistui.";
        return {};
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return "vakiosyötteen lukeminen epäonnistui: " + system_reason(errno);
        if (n == 0) return {};
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > tip_text_limit) return "vakiosyöte on liian suuri vinkiksi (yli 1 Mt).";
    }
}

// The tip path argument ("D\DOOM" or "D/DOOM") checked as the questions check theirs.
std::string tip_path_argument(const CatalogueLists& lists, const std::string& given,
                              std::string& tip_path) {
    std::string path;
    if (!from_utf8(given, path)) return "Vinkin polussa on merkki, jota koodisivu 437 ei tunne.";
    size_t at = path.find_first_of("\\/");
    if (at == std::string::npos)
        return "Vinkin polku on alihakemisto ja tiedoston nimi, esimerkiksi D\\DOOM.";
    std::string dir = path.substr(0, at), file = path.substr(at + 1);
    if (Refusal r = subdirectory_refusal(dir); r.refused()) return r.plain;
    if (Refusal r = tip_file_refusal(lists, dir, file); r.refused()) return r.plain;
    tip_path = dir + "\\" + file;
    return {};
}

int add_command(const Command& c, const Arguments& a) {
    std::string name, tip_path, text;
    CatalogueLists lists;
    if (std::string bad = name_and_lists(a.words[0], true, "add", name, lists); !bad.empty())
        return refuse(c, bad);
    if (lists.games.size() >= catalogue_capacity)
        return refuse(c, "Luettelo on täynnä: siinä on jo 786 peliä.");
    if (!a.again && find_game(lists.games, name) >= 0)
        return refuse(c, "Peli " + cp437_to_utf8(name) +
                             " on jo pelilistassa; mitään ei muutettu (--toinen lisää toisen).");
    if (a.words.size() > 1)
        if (std::string bad = read_tip_argument(a.words[1], text); !bad.empty())
            return refuse(c, bad);
    if (a.words.size() > 2) {
        if (std::string bad = tip_path_argument(lists, a.words[2], tip_path); !bad.empty())
            return refuse(c, bad);
    } else {
        tip_path = suggested_tip_path(lists, name);
        if (tip_path.empty())
            return refuse(c,
                          "Pelille ei löydy alihakemistoa nimen alkukirjaimen mukaan: anna "
                          "vinkin polku, esimerkiksi D\\DOOM.");
    }
    int error = 0;
    std::string tip_file = catalogue_file(tip_path, true, error);
    if (error != 0) runtime_error(error, "add");
    if (access(tip_file.c_str(), F_OK) == 0)
        return refuse(c, "Vinkkitiedosto " + tip_file + " on jo olemassa; mitään ei muutettu.");
    std::string content = a.words.size() > 1
                              ? tip_text_in(text, lists.games_encoding)
                              : encode_catalogue_text(initial_tip_text(name), lists.games_encoding);
    if (Refusal r = add_to_catalogue(lists, name, tip_path, tip_file, content, "add"); r.refused())
        return refuse(c, r.plain);
    std::printf("%s lisätty; vinkki %s\n", cp437_to_utf8(name).c_str(),
                cp437_to_utf8(tip_path).c_str());
    return 0;
}

int remove_command(const Command& c, const Arguments& a) {
    std::string name;
    size_t line = 0;
    CatalogueLists lists;
    if (std::string bad = name_and_lists(a.words[0], false, "remove", name, lists); !bad.empty())
        return refuse(c, bad);
    if (std::string bad = find_line(lists, name, line); !bad.empty()) return refuse(c, bad);
    Removal removal;
    if (Refusal r = remove_from_catalogue(lists, line, "remove", removal); r.refused())
        return refuse(c, r.plain);
    if (removal.trashed) {
        std::printf("%s poistettu; vinkki on roskakorissa: %s\n", cp437_to_utf8(name).c_str(),
                    removal.entry.file.c_str());
    } else {
        std::printf("%s poistettu; sillä ei ollut omaa vinkkitiedostoa (%s).\n",
                    cp437_to_utf8(name).c_str(), cp437_to_utf8(removal.tip_path).c_str());
    }
    return 0;
}

// Runs the shell that starts the text editor on this program's own standard streams.
int run_editor_here(const char* const argv[]) {
    int status = -1;
    run_child_process(argv, ChildStreams{}, status);
    return status;
}

int edit_command(const Command& c, const Arguments& a) {
    std::string name;
    size_t line = 0;
    if (std::string bad = game_name_argument(a.words[0], false, name); !bad.empty())
        return refuse(c, bad);
    CatalogueLists lists;
    read_catalogue_lists(lists, "edit");
    if (std::string bad = find_line(lists, name, line); !bad.empty()) return refuse(c, bad);
    if (line >= lists.tips.size())
        return refuse(c, "Pelin " + cp437_to_utf8(name) +
                             " riviä ei ole vinkkilistassa (konstiko tarkista).");
    const std::string& tip_path = lists.tips[line];
    int error = 0;
    std::string file = catalogue_file(tip_path, false, error);
    if (error != 0 || !is_subdirectory_file(file))
        return refuse(c, "Pelin " + cp437_to_utf8(name) + " vinkkitiedostoa " +
                             cp437_to_utf8(tip_path) + " ei löydy luettelosta.");
    int status = -1;
    if (int failed = edit_tip_file(file, run_editor_here, status); failed != 0)
        runtime_error(failed, "edit", catalogue_file_detail(tip_path, error_number_reason(failed)));
    if (editor_not_started(status))
        return refuse(c, "Tekstieditoria " + chosen_text_editor() + " ei voitu käynnistää.");
    return 0;
}

int rename_command(const Command& c, const Arguments& a) {
    std::string name, new_name;
    size_t line = 0;
    if (std::string bad = game_name_argument(a.words[0], false, name); !bad.empty())
        return refuse(c, bad);
    if (std::string bad = game_name_argument(a.words[1], true, new_name); !bad.empty())
        return refuse(c, bad);
    CatalogueLists lists;
    if (std::string bad = read_lists(lists, "rename"); !bad.empty()) return refuse(c, bad);
    if (std::string bad = find_line(lists, name, line); !bad.empty()) return refuse(c, bad);
    if (new_name == name) return refuse(c, "Uusi nimi on sama kuin vanha; mitään ei muutettu.");
    if (!a.again && find_game(lists.games, new_name) >= 0)
        return refuse(c, "Peli " + cp437_to_utf8(new_name) +
                             " on jo pelilistassa; mitään ei muutettu (--toinen nimeää silti).");
    if (Refusal r = rename_in_catalogue(lists, line, new_name, "rename"); r.refused())
        return refuse(c, r.plain);
    std::printf("%s on nyt %s\n", cp437_to_utf8(name).c_str(), cp437_to_utf8(new_name).c_str());
    return 0;
}

int list_command(const Command& c, const Arguments&) {
    CatalogueLists lists;
    read_catalogue_lists(lists, "list");
    size_t n = std::min(lists.games.size(), lists.tips.size());
    for (size_t i = 0; i < n; ++i)
        std::printf("%s\t%s\n", cp437_as_utf8(lists.games[i]).c_str(),
                    cp437_as_utf8(lists.tips[i]).c_str());
    if (lists.games.size() == lists.tips.size()) return 0;
    return refuse(c, "Pelilistassa on " + std::to_string(lists.games.size()) +
                         " riviä ja vinkkilistassa " + std::to_string(lists.tips.size()) +
                         ": listat eivät ole rinnakkain (konstiko tarkista).");
}

int check_command(const Command&, const Arguments&) {
    CheckReport report = check_catalogue();
    for (const std::string& line : report.notes)
        std::printf("%s\n", line.c_str());
    for (const std::string& line : report.problems)
        std::printf("VIKA: %s\n", line.c_str());
    if (report.problems.empty()) {
        std::printf("Luettelo on kunnossa.\n");
        return 0;
    }
    std::printf("Vikoja %zu.\n", report.problems.size());
    return command_refused;
}

int restore_command(const Command& c, const Arguments& a) {
    std::string name;
    CatalogueLists lists;
    if (std::string bad = name_and_lists(a.words[0], false, "restore", name, lists); !bad.empty())
        return refuse(c, bad);
    if (Refusal r = restore_to_catalogue(lists, name, a.again, "restore"); r.refused())
        return refuse(c, r.plain);
    std::printf("%s palautettu\n", cp437_to_utf8(name).c_str());
    return 0;
}

const Command commands[] = {
    {"lisää", "add", "[--toinen] NIMI [TIEDOSTO [VINKIN-POLKU]]", "lisää pelin ja sen vinkin",
     "Lisää pelin NIMI pelilistaan ja vinkkilistaan aakkosjärjestyksen mukaiselle\n"
     "paikalle. Vinkki luetaan TIEDOSTOsta (- on vakiosyöte); ilman sitä vinkki\n"
     "saa otsikon, kuten L-valinnassa. VINKIN-POLKU on alihakemisto ja tiedoston\n"
     "nimi (D\\DOOM); ilman sitä se tehdään nimestä: alkukirjaimen alihakemisto ja\n"
     "enintään 8 kirjainta. Nimeä, joka on jo listassa, ei lisätä ilman valintaa\n"
     "--toinen (--again).\n",
     1, 3, true, add_command},
    {"poista", "remove", "NIMI", "poistaa pelin; vinkki menee roskakoriin",
     "Poistaa pelin NIMI molemmista listoista. Sen vinkkitiedosto siirretään\n"
     "roskakoriin (freedesktop.org), josta konstiko palauta tuo pelin takaisin.\n",
     1, 1, false, remove_command},
    {"muokkaa", "edit", "NIMI", "avaa pelin vinkin tekstieditoriin",
     "Avaa pelin NIMI vinkkitiedoston tekstieditoriin ($VISUAL, $EDITOR, editor\n"
     "tai vi) UTF-8-muotoisena kopiona, joka kirjoitetaan takaisin vinkin omaan\n"
     "merkistöön.\n",
     1, 1, false, edit_command},
    {"nimeä", "rename", "[--toinen] NIMI UUSI-NIMI", "antaa pelille uuden nimen",
     "Antaa pelille NIMI nimen UUSI-NIMI; peli siirtyy listoissa uuden nimen\n"
     "paikalle, vinkkitiedosto pysyy. Nimeä, joka on jo listassa, ei anneta ilman\n"
     "valintaa --toinen (--again).\n",
     2, 2, true, rename_command},
    {"listaa", "list", "", "tulostaa pelit ja niiden vinkkien polut",
     "Tulostaa pelit listan järjestyksessä, yksi riville: nimi, sarkain ja vinkin\n"
     "polku, UTF-8-merkistössä.\n",
     0, 0, false, list_command},
    {"tarkista", "check", "", "tarkistaa luettelon",
     "Tarkistaa, että listat ovat rinnakkain ja aakkosjärjestyksessä, ettei mikään\n"
     "nimi ole kahdesti, että jokainen vinkkitiedosto on ja on luettavissa ja vain\n"
     "yhden pelin, listojen merkistöt, ja ettei kesken jäänyttä muutosta tai\n"
     "muokkauskopiota ole jäljellä. Poistumiskoodi 0: kaikki kunnossa, 1: vikoja.\n",
     0, 0, false, check_command},
    {"palauta", "restore", "[--toinen] NIMI", "tuo poistetun pelin takaisin roskakorista",
     "Tuo viimeksi poistetun pelin NIMI takaisin molempiin listoihin ja sen\n"
     "vinkkitiedoston roskakorista. Peliä, jonka niminen on jo listassa, ei tuoda\n"
     "ilman valintaa --toinen (--again).\n",
     1, 1, true, restore_command},
};

// The command's usage line.
std::string usage_of(const Command& c) {
    return std::string("konstiko ") + c.name + (c.usage[0] != '\0' ? " " : "") + c.usage;
}

// The command's --help.
std::string help_of(const Command& c) {
    return "Käyttö: " + usage_of(c) + "\n\n" + c.help +
           "\nPoistumiskoodit: 0 tehty, 1 ei muutettu (tarkista: vikoja), 2 väärä\n"
           "komentorivi, 75 luetteloa muutetaan toisessa konstikossa, muut: tiedosto-\n"
           "virheen numero (Runtime error). Lisää: man konstiko.\n";
}

// Reads the words after the command's name; a usage error's text when they do not fit it.
std::string parse_arguments(const Command& c, int argc, const char* const argv[], Arguments& a,
                            bool& help) {
    help = false;
    bool options_end = false;
    for (int i = 2; i < argc; ++i) {
        std::string word = argv[i];
        if (!options_end && word == "--") {
            options_end = true;
        } else if (!options_end && word == "--help") {
            help = true;
        } else if (!options_end && c.takes_again && (word == "--toinen" || word == "--again")) {
            a.again = true;
        } else if (!options_end && word.size() > 1 && word[0] == '-') {
            return "tuntematon valinta: " + word;
        } else {
            a.words.push_back(word);
        }
    }
    if (help) return {};
    if (a.words.size() < c.min_words) return "liian vähän argumentteja";
    if (a.words.size() > c.max_words) return "liikaa argumentteja";
    return {};
}

// Runs the body of `c` on the catalogue under the lock; its exit code.
int run_on_catalogue(const Command& c, const Arguments& a) {
    enter_catalogue();
    if (!lock_catalogue()) {
        say_error(c, catalogue_busy().plain);
        return command_busy;
    }
    int code = 0;
    try {
        // A check reports what an interrupted run left rather than finishing it.
        if (c.run != check_command) {
            recover_catalogue();
            if (int error = recover_working_copies(); error != 0)
                runtime_error(error, "recover_catalogue");
        }
        code = c.run(c, a);
    } catch (...) {
        unlock_catalogue();
        throw;
    }
    unlock_catalogue();
    return code;
}

}  // namespace

int run_konstiko_command(int argc, const char* const argv[]) {
    if (argc < 2) return -1;
    const Command* found = nullptr;
    for (const Command& c : commands)
        if (std::strcmp(argv[1], c.name) == 0 || std::strcmp(argv[1], c.alias) == 0) found = &c;
    if (found == nullptr) return -1;
    // The command speaks of itself by the word it was given.
    Command c = *found;
    c.name = argv[1];
    Arguments a;
    bool help = false;
    if (std::string bad = parse_arguments(c, argc, argv, a, help); !bad.empty()) {
        say_error(c, bad);
        std::fprintf(stderr, "Käyttö: %s\n", usage_of(c).c_str());
        return command_usage;
    }
    if (help) {
        std::fputs(help_of(c).c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    clear_failure();
    int code = 0;
    try {
        code = run_on_catalogue(c, a);
    } catch (const ProgramExit& e) {
        code = e.code;
    }
    std::fflush(stdout);
    std::fputs(exit_notes().c_str(), stderr);
    if (!failure_report().empty()) {
        say_error(c, failure_detail().empty() ? failure_report() : failure_detail());
        std::fprintf(stderr, "%s\n", failure_report().c_str());
    }
    return code;
}

std::string commands_help() {
    std::string text = "Komennot (ajetaan ilman päätettä; konstiko KOMENTO --help kertoo lisää):\n";
    for (const Command& c : commands) {
        std::string line = std::string("  ") + c.name + " (" + c.alias + ")";
        // Padded by characters, not bytes: the names hold ä.
        size_t shown_width = 0;
        for (char ch : line)
            shown_width += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
        line += std::string(shown_width < 22 ? 22 - shown_width : 1, ' ');
        text += line + c.summary + "\n";
    }
    return text;
}
