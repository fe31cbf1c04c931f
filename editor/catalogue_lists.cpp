// Reading the parallel lists for a change, with the refusals of lists that could not be written
// back as read, and committing a change over lists that nobody else has touched meanwhile.
#include "editor/catalogue_lists.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "catalogue/catalogue_location.h"
#include "catalogue/file_io.h"
#include "console/cp437.h"
#include "console/failure.h"

namespace {

const char unchanged[] = ": MIT\x8E\x8EN EI MUUTETTU.";
const char unchanged_plain[] = "; mitään ei muutettu.";

// Said of the list called `name` ("PELILISTA" or "VINKKILISTA") when `fault` would keep it
// from being written back as it was read.
Refusal unfaithful_list(ListFault fault, const std::string& name, const std::string& plain_name) {
    if (fault == ListFault::early_end)
        return {name + "SSA ON CTRL-Z (26) ENNEN TIEDOSTON LOPPUA" + unchanged,
                plain_name + " on Ctrl-Z (26) ennen tiedoston loppua" + unchanged_plain};
    if (fault == ListFault::lone_line_feed)
        return {name + "SSA ON RIVINVAIHTOJA ILMAN CR-MERKKI\x8E" + unchanged,
                plain_name + " on rivinvaihtoja ilman CR-merkkiä" + unchanged_plain};
    return {};
}

// Refused when the directory of list file `file` takes no new file (its new content is written
// beside it); ends with run-time error 5 when the list is write-protected.
Refusal unwritable_list(const std::string& file, const char* location) {
    size_t slash = file.rfind('/');
    std::string dir = slash == std::string::npos ? "." : file.substr(0, slash);
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        return {"HAKEMISTOON " + dir + " EI VOI LUODA TIEDOSTOJA" + unchanged,
                "Hakemistoon " + dir + " ei voi luoda tiedostoja" + unchanged_plain};
    if (access(file.c_str(), W_OK) != 0)
        runtime_error(error_access_denied, location,
                      catalogue_file_detail(file, system_reason(EACCES)));
    return {};
}

// Whether every line is ASCII, so that the file's encoding was not decided by its content.
bool ascii_only(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        for (char c : line)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Whether CFG is stored in UTF-8.
bool settings_in_utf8() {
    int error = 0;
    std::string file = catalogue_file("CFG", false, error), raw, decoded;
    return error == 0 && read_whole_file(file, raw) == 0 && utf8_to_cp437(raw, decoded);
}

}  // namespace

void enter_catalogue() {
    record_program_dir("konstiko", "konstiko");
    if (chdir(Catalogue.program_dir.c_str()) != 0) {
        int err = errno;
        runtime_error(error_path_not_found, "konstiko",
                      Catalogue.program_dir + ": " + system_reason(err));
    }
}

Refusal read_parallel_lists(CatalogueLists& lists, const char* location) {
    read_catalogue_lists(lists, location);
    for (Refusal r : {unfaithful_list(lists.games_fault, "PELILISTA", "Pelilistassa"),
                      unfaithful_list(lists.tips_fault, "VINKKILISTA", "Vinkkilistassa")})
        if (r.refused()) return r;
    size_t games = lists.games.size(), tips = lists.tips.size();
    if (games != tips)
        return {"PELILISTASSA ON " + std::to_string(games) + " RIVI\x8E JA VINKKILISTASSA " +
                    std::to_string(tips) + unchanged,
                "Pelilistassa on " + std::to_string(games) + " riviä ja vinkkilistassa " +
                    std::to_string(tips) + unchanged_plain};
    // A character that code page 437 lacks was read as "?": writing the lists back would lose it.
    if (lists.read_unknown)
        return {
            std::string("LISTOISSA ON MERKKEJ\x8E, JOITA EI VOI KIRJOITTAA TAKAISIN") + unchanged,
            std::string("Listoissa on merkkejä, joita ei voi kirjoittaa takaisin") +
                unchanged_plain};
    for (const std::string* file : {&lists.games_file, &lists.tips_file})
        if (Refusal r = unwritable_list(*file, location); r.refused()) return r;
    // A list of ASCII only reads as code page 437 whatever it was written in; new text with
    // letters such as ä in it follows the catalogue files that show their encoding.
    bool games_open = ascii_only(lists.games), tips_open = ascii_only(lists.tips);
    TextEncoding utf8_kin = TextEncoding::cp437;
    if (!games_open && lists.games_encoding != TextEncoding::cp437) utf8_kin = TextEncoding::utf8;
    if (!tips_open && lists.tips_encoding != TextEncoding::cp437) utf8_kin = TextEncoding::utf8;
    if (utf8_kin == TextEncoding::cp437 && (games_open || tips_open) && settings_in_utf8())
        utf8_kin = TextEncoding::utf8;
    if (games_open && lists.games_encoding == TextEncoding::cp437) lists.games_encoding = utf8_kin;
    if (tips_open && lists.tips_encoding == TextEncoding::cp437) lists.tips_encoding = utf8_kin;
    return {};
}

Refusal commit_unless_changed(const std::vector<UpdateStep>& steps, const char* location) {
    int error = 0;
    if (!update_is_current(steps, error)) {
        if (error != 0) runtime_error(error, location);
        return {std::string("LISTOJA ON MUUTETTU SILL\x8E AIKAA TOISAALLA") + unchanged +
                    " YRIT\x8E UUDELLEEN.",
                std::string("Listoja on muutettu sillä aikaa toisaalla") + unchanged_plain +
                    " Yritä uudelleen."};
    }
    commit_update(steps, location);
    return {};
}

Refusal catalogue_busy() {
    return {"LUETTELOA MUUTETAAN JO TOISESSA KONSTIKOSSA. YRIT\x8E MY\x99HEMMIN UUDELLEEN.",
            "Luetteloa muutetaan jo toisessa konstikossa. Yritä myöhemmin uudelleen."};
}
