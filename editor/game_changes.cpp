// The catalogue's changes as updates of the lists read under the lock. Each builds the new
// lists from the old ones and commits them, with the tip file, through the journal; the Trash
// entry of a removal is made before the commit, so that no crash loses the tip.
#include "editor/game_changes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "catalogue/file_io.h"
#include "console/cp437.h"
#include "console/failure.h"
#include "editor/text_editor.h"

namespace {

const char unchanged[] = "; mitään ei muutettu.";

Refusal no_such_subdirectory() {
    return {" ALIHAKEMISTOA EI L\x99YDY: ANNA OHJELMAN ALIHAKEMISTON KIRJAIN.",
            "Alihakemistoa ei löydy: anna luettelon alihakemiston kirjain."};
}
Refusal tip_path_too_long() {
    return {" LIIAN PITK\x8E: VINKIN POLKU SAA OLLA ENINT\x8E\x8EN 14 MERKKI\x8E.",
            "Liian pitkä: vinkin polku saa olla enintään 14 merkkiä."};
}
Refusal tip_file_not_creatable() {
    return {" T\x8EM\x8EN NIMIST\x8E TIEDOSTOA EI VOI LUODA.",
            "Tämän nimistä vinkkitiedostoa ei voi luoda."};
}

// The lists with line `index` left out.
void without_line(const CatalogueLists& lists, size_t index, std::vector<std::string>& games,
                  std::vector<std::string>& tips) {
    games = lists.games;
    tips = lists.tips;
    games.erase(games.begin() + static_cast<std::ptrdiff_t>(index));
    tips.erase(tips.begin() + static_cast<std::ptrdiff_t>(index));
}

// The steps that write both lists anew.
std::vector<UpdateStep> list_steps(const CatalogueLists& lists,
                                   const std::vector<std::string>& games,
                                   const std::vector<std::string>& tips) {
    return {{UpdateStep::write_file, lists.games_file,
             encode_catalogue_text(list_text(games), lists.games_encoding), lists.games_base},
            {UpdateStep::write_file, lists.tips_file,
             encode_catalogue_text(list_text(tips), lists.tips_encoding), lists.tips_base}};
}

// The lists with game `name` and tip list line `tip_path` at the name's place.
void with_game(std::vector<std::string>& games, std::vector<std::string>& tips,
               const std::string& name, const std::string& tip_path) {
    size_t at = insertion_index(games, name);
    games.insert(games.begin() + static_cast<std::ptrdiff_t>(at), name);
    tips.insert(tips.begin() + static_cast<std::ptrdiff_t>(at), tip_path);
}

// The file that tip path `tip_path` names, if it may be erased once `tips` (the tip list
// without it) is written in place of `lists`; empty when it may not or there is none.
std::string tip_file_to_erase(const std::string& tip_path, const std::vector<std::string>& tips,
                              const CatalogueLists& lists, const char* location) {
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
        if (errno != ENOENT) runtime_error(file_error(errno, FileAccess::read), location);
        return {};
    }
    return S_ISREG(st.st_mode) ? file : std::string();
}

// A letter or digit of a name as a file name takes it: A-Z and 0-9, Ä and Å as A, Ö as O; 0
// for any other character.
char file_name_char(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return c;
    if (u == 0x8E || u == 0x8F) return 'A';
    if (u == 0x99) return 'O';
    return 0;
}

// The subdirectory `letter` as it is spelt on disk; empty when there is none.
std::string subdirectory_on_disk(char letter) {
    std::string answer(1, letter);
    if (!subdirectory_refusal(answer).refused()) {
        int error = 0;
        std::string dir = catalogue_file(answer, false, error);
        if (error == 0 && is_plain_name(dir)) return dir;
    }
    return {};
}

}  // namespace

Refusal subdirectory_refusal(const std::string& subdirectory) {
    if (!is_plain_name(subdirectory)) return no_such_subdirectory();
    int error = 0;
    std::string dir = catalogue_file(subdirectory, false, error);
    struct stat st;
    if (error != 0 || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return no_such_subdirectory();
    if (subdirectory.size() + 2 > tip_path_width) return tip_path_too_long();
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        return {" ALIHAKEMISTOON EI VOI KIRJOITTAA.",
                "Alihakemistoon " + dir + " ei voi kirjoittaa."};
    return {};
}

Refusal tip_file_refusal(const CatalogueLists& lists, const std::string& subdirectory,
                         const std::string& name) {
    if (is_blank(name))
        return {" TIEDOSTON NIMI EI VOI OLLA TYHJ\x8E.", "Tiedoston nimi ei voi olla tyhjä."};
    if (!is_plain_name(name))
        return {" NIMESS\x8E EI SAA OLLA MERKKEJ\x8E \\ / : EIK\x8E PISTETT\x8E ALUSSA.",
                "Tiedoston nimessä ei saa olla merkkejä \\ / : eikä pistettä alussa."};
    std::string tip_path = subdirectory + "\\" + name;
    if (tip_path.size() > tip_path_width) return tip_path_too_long();
    int error = 0;
    std::string file = catalogue_file(tip_path, true, error);
    if (error != 0) return tip_file_not_creatable();
    if (names_a_list(subdirectory, name) || file == lists.games_file || file == lists.tips_file)
        return {" T\x8EM\x8E ON PELILISTAN TAI VINKKILISTAN NIMI.",
                "Tämä on pelilistan tai vinkkilistan nimi."};
    for (const std::string& line : lists.tips)
        if (same_tip_path(line, tip_path))
            return {" T\x8EM\x8E TIEDOSTO ON JO TOISEN PELIN VINKKITIEDOSTO.",
                    cp437_to_utf8(tip_path) + " on jo toisen pelin vinkkitiedosto."};
    struct stat st;
    if (lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return tip_file_not_creatable();
    return {};
}

std::string suggested_tip_path(const CatalogueLists& lists, const std::string& name) {
    std::string base;
    for (char c : name)
        if (char f = file_name_char(c); f != 0) base += f;
    if (base.empty()) return {};
    std::string dir = subdirectory_on_disk(base[0]);
    if (dir.empty()) return {};
    size_t width = std::min<size_t>(8, tip_path_width - dir.size() - 1);
    for (int n = 1; n < 10000; ++n) {
        std::string number = n == 1 ? "" : std::to_string(n);
        if (number.size() >= width) break;
        std::string file = base.substr(0, width - number.size()) + number;
        int error = 0;
        std::string path = catalogue_file(dir + "\\" + file, true, error);
        // A name that cannot be looked up (its directory cannot be read now) is not passed
        // over for the next one: making the file says why.
        if (error != 0) return dir + "\\" + file;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0) continue;
        Refusal refusal = tip_file_refusal(lists, dir, file);
        if (!refusal.refused() || refusal.plain == tip_file_not_creatable().plain)
            return dir + "\\" + file;
    }
    return {};
}

std::string tip_text_in(std::string_view text, TextEncoding encoding) {
    std::string utf8 = tip_text_for_edit(text);
    if (encoding == TextEncoding::cp437) return tip_text_after_edit(utf8, false);
    return (encoding == TextEncoding::utf8_with_bom ? "\xEF\xBB\xBF" : "") +
           tip_text_after_edit(utf8, true);
}

Refusal add_to_catalogue(const CatalogueLists& lists, const std::string& name,
                         const std::string& tip_path, const std::string& tip_file,
                         const std::string& content, const char* location) {
    std::vector<std::string> games = lists.games, tips = lists.tips;
    with_game(games, tips, name, tip_path);
    std::vector<UpdateStep> steps = {{UpdateStep::write_file, tip_file, content, ""}};
    for (UpdateStep& s : list_steps(lists, games, tips))
        steps.push_back(std::move(s));
    return commit_unless_changed(steps, location);
}

Refusal remove_from_catalogue(const CatalogueLists& lists, size_t index, const char* location,
                              Removal& removal) {
    std::vector<std::string> games, tips;
    without_line(lists, index, games, tips);
    removal = Removal{};
    removal.tip_path = lists.tips[index];
    std::string tip_file = tip_file_to_erase(removal.tip_path, tips, lists, location);
    std::vector<UpdateStep> steps = list_steps(lists, games, tips);
    if (tip_file.empty()) return commit_unless_changed(steps, location);

    steps.push_back({UpdateStep::erase_file, tip_file, "", ""});
    std::string detail;
    if (int error =
            put_in_trash(tip_file, lists.games[index], removal.tip_path, removal.entry, detail);
        error != 0)
        runtime_error(error, location, detail);
    removal.trashed = true;
    Refusal refused;
    try {
        refused = commit_unless_changed(steps, location);
    } catch (const ProgramExit&) {
        // Before the journal the catalogue is as it was, the tip file in it: the copy in the
        // Trash would only be a second one.
        if (access(journal_file_name, F_OK) != 0 && access(tip_file.c_str(), F_OK) == 0)
            remove_from_trash(removal.entry);
        throw;
    }
    if (refused.refused()) remove_from_trash(removal.entry);
    return refused;
}

Refusal rename_in_catalogue(const CatalogueLists& lists, size_t index, const std::string& new_name,
                            const char* location) {
    std::vector<std::string> games, tips;
    without_line(lists, index, games, tips);
    with_game(games, tips, new_name, lists.tips[index]);
    return commit_unless_changed(list_steps(lists, games, tips), location);
}

Refusal restore_to_catalogue(const CatalogueLists& lists, const std::string& name, bool again,
                             const char* location) {
    std::vector<TrashEntry> removed;
    std::string detail;
    if (int error = removed_games(name, removed, detail); error != 0)
        runtime_error(error, location, detail);
    if (removed.empty())
        return {{}, "Peliä " + cp437_to_utf8(name) + " ei ole roskakorissa" + unchanged};
    const TrashEntry& e = removed.front();
    if (!again && find_game(lists.games, name) >= 0)
        return {{},
                "Peli " + cp437_to_utf8(name) + " on jo pelilistassa" + unchanged +
                    " (--toinen tuo sen silti takaisin)"};
    for (const std::string& line : lists.tips)
        if (same_tip_path(line, e.tip_path))
            return {{},
                    cp437_to_utf8(e.tip_path) + " on jo toisen pelin vinkkitiedosto" + unchanged};
    // The tip file goes back to the very name it had, when that is still in a subdirectory.
    std::string file;
    const std::string& home = Catalogue.program_dir;
    if (e.original.starts_with(home + "/")) file = e.original.substr(home.size() + 1);
    if (!is_subdirectory_file(file)) {
        int error = 0;
        file = catalogue_file(e.tip_path, true, error);
        if (error != 0)
            return {{},
                    "Vinkin hakemistoa ei löydy (" + cp437_to_utf8(e.tip_path) + ")" + unchanged};
    }
    struct stat st;
    if (lstat(file.c_str(), &st) == 0)
        return {{}, "Vinkkitiedosto " + file + " on jo olemassa" + unchanged};
    std::string content;
    if (int error = read_whole_file(e.file, content); error != 0)
        runtime_error(error, location, e.file + ": " + error_number_reason(error));
    Refusal refused = add_to_catalogue(lists, name, e.tip_path, file, content, location);
    if (refused.refused()) return refused;
    if (int error = remove_from_trash(e); error != 0)
        add_exit_note("konstiko: " + e.info_file +
                      ": roskakorin merkintää ei voitu poistaa: " + error_number_reason(error));
    return {};
}
