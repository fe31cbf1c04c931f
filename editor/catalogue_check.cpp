// The catalogue check. Every list line is read whole, as the editor reads it; tip files are
// looked up as the browser looks them up, and two lines name the same tip file when they lead
// to the same file on disk.
#include "editor/catalogue_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "catalogue/catalogue_path.h"
#include "catalogue/file_io.h"
#include "catalogue/journal.h"
#include "console/cp437.h"
#include "console/failure.h"
#include "editor/catalogue_update.h"
#include "editor/text_editor.h"

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// TextEncoding grows. The cp437 case leaves through the return at the end, whose label also covers
// plain ASCII, since ASCII bytes read the same in either encoding.
std::string encoding_name(TextEncoding e) {
    switch (e) {
        case TextEncoding::utf8:
            return "UTF-8";
        case TextEncoding::utf8_with_bom:
            return "UTF-8 (BOM)";
        case TextEncoding::cp437:
            break;
    }
    return "koodisivu 437 (tai pelkkä ASCII)";
}

// The problems of one list's form: text that a reader never reaches or reads otherwise.
void check_list_form(ListFault fault, const char* name, CheckReport& r) {
    // A fault holds one value, so a call adds at most one of the two messages, and none for any
    // other value.
    if (fault == ListFault::early_end)
        r.problems.push_back(std::string(name) +
                             ": Ctrl-Z (26) ennen tiedoston loppua; sen jälkeistä tekstiä ei "
                             "lueta.");
    if (fault == ListFault::lone_line_feed)
        r.problems.push_back(std::string(name) +
                             ": rivinvaihtoja ilman CR-merkkiä; ne luetaan osaksi riviä.");
}

// The tip files: each there and readable, and no file named by two lines.
void check_tips(const CatalogueLists& lists, CheckReport& r) {
    // Device and inode identify the file itself, so two spellings of a path, a symbolic link or a
    // hard link all meet under one key. The value is the zero-based index of the first line that
    // led there.
    std::map<std::pair<dev_t, ino_t>, size_t> owner;
    for (size_t i = 0; i < lists.tips.size(); ++i) {
        const std::string& tip = lists.tips[i];
        std::string where =
            "vinkkilistan rivi " + std::to_string(i + 1) + " (" + cp437_to_utf8(tip) + ")";
        ResolvedPath p = resolve_catalogue_path(tip);
        // A line that fails here or at the opening below gets one problem and never enters the
        // map, so it can't count as a duplicate.
        if (p.error != 0) {
            r.problems.push_back(where + ": vinkkitiedostoa ei löydy.");
            continue;
        }
        size_t size = 0;
        int error = 0;
        std::string reason;
        int fd = open_regular_file(p.path, size, error, &reason);
        if (fd < 0) {
            // The reason text is used when there is one; otherwise the error number is turned into
            // words.
            r.problems.push_back(where + ": vinkkitiedostoa ei voi lukea: " +
                                 (reason.empty() ? error_number_reason(error) : reason) + ".");
            continue;
        }
        struct stat st;
        // The result is kept, not acted on at once, so that the descriptor is closed on both
        // outcomes.
        bool known = fstat(fd, &st) == 0;
        close(fd);
        if (!known) continue;
        auto [at, fresh] = owner.emplace(std::make_pair(st.st_dev, st.st_ino), i);
        if (!fresh)
            r.problems.push_back(where + ": sama vinkkitiedosto kuin rivillä " +
                                 std::to_string(at->second + 1) + " (" +
                                 cp437_to_utf8(lists.tips[at->second]) + ").");
    }
}

// The games: no name twice, all in the lists' order.
void check_games(const CatalogueLists& lists, CheckReport& r) {
    std::map<std::string, size_t> first;
    for (size_t i = 0; i < lists.games.size(); ++i) {
        const std::string& name = lists.games[i];
        std::string where =
            "pelilistan rivi " + std::to_string(i + 1) + " (" + cp437_to_utf8(name) + ")";
        // A blank name goes on to the duplicate and order checks too, so one line can give several
        // problems.
        if (is_blank(name)) r.problems.push_back(where + ": tyhjä nimi.");
        auto [at, fresh] = first.emplace(name, i);
        if (!fresh)
            r.problems.push_back(where + ": sama nimi kuin rivillä " +
                                 std::to_string(at->second + 1) + ".");
        // std::string compares bytes as unsigned values: Z (90) comes before a (97), and both
        // before the code page's letters above 127. Only the line just before is looked at, so A,
        // C, B, D reports B alone. Equal neighbours pass here, as the duplicate check has them.
        if (i > 0 && name < lists.games[i - 1])
            r.problems.push_back(where + ": ei aakkosjärjestyksessä (ennen sitä " +
                                 cp437_to_utf8(lists.games[i - 1]) + ").");
    }
}

// What an interrupted run left: a journal, new files, working copies of the text editor.
void check_leftovers(CheckReport& r) {
    struct stat st;
    // lstat doesn't follow a symbolic link, so even a dangling one under this name is reported.
    if (lstat(journal_file_name, &st) == 0)
        r.problems.push_back(std::string(journal_file_name) +
                             ": kesken jäänyt muutos; konstiko vie sen loppuun, kun se "
                             "käynnistetään.");
    for (const char* suffix : {new_file_suffix, working_copy_suffix}) {
        std::vector<std::string> files;
        find_hidden_files(suffix, files);
        // The suffix is a copy of one of the two pointers in the list, so comparing addresses is
        // enough to choose the message.
        for (const std::string& f : files)
            r.problems.push_back(f +
                                 (suffix == new_file_suffix
                                      ? ": kesken jäänyt uusi tiedosto; konstiko poistaa sen, kun "
                                        "se käynnistetään."
                                      : ": tekstieditorin muokkauskopio; konstiko kirjoittaa sen "
                                        "vinkkiin, kun se käynnistetään."));
    }
}

}  // namespace

// Problems and notes gather in one report, and a problem found doesn't stop the later checks,
// except that a missing list ends the run before the lists are read.
CheckReport check_catalogue() {
    CheckReport r;
    r.notes.push_back("Luettelo: " + Catalogue.program_dir);
    bool lists_found = true;
    // Both lists are tried before giving up, so a report can name both as missing.
    for (const char* list : {game_list_path, tip_list_path}) {
        if (resolve_catalogue_path(list).error == 0) continue;
        r.problems.push_back(catalogue_display_path(list) + ": ei löydy.");
        lists_found = false;
    }
    // This needs neither list, so it comes before the early return and leftovers are reported even
    // when a list is missing.
    check_leftovers(r);
    if (!lists_found) return r;
    CatalogueLists lists;
    read_catalogue_lists(lists, "check");
    r.notes.push_back("Pelilista: " + std::to_string(lists.games.size()) + " riviä, " +
                      encoding_name(lists.games_encoding));
    r.notes.push_back("Vinkkilista: " + std::to_string(lists.tips.size()) + " riviä, " +
                      encoding_name(lists.tips_encoding));
    check_list_form(lists.games_fault, "Pelilista", r);
    check_list_form(lists.tips_fault, "Vinkkilista", r);
    if (lists.read_unknown)
        r.problems.push_back(
            "Listoissa on merkkejä, joita koodisivu 437 ei tunne; konstiko ei muuta listoja, "
            "ennen kuin ne on korjattu.");
    // Unequal lengths don't stop the checks below, as each walks its own list by its own size and
    // never indexes the other.
    if (lists.games.size() != lists.tips.size())
        r.problems.push_back("Pelilistassa on " + std::to_string(lists.games.size()) +
                             " riviä ja vinkkilistassa " + std::to_string(lists.tips.size()) +
                             ": listat eivät ole rinnakkain.");
    check_games(lists, r);
    check_tips(lists, r);
    return r;
}
