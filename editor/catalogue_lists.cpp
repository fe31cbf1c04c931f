// Reading the parallel lists for a change, with the refusals of lists that could not be written
// back as read, and committing a change over lists that nobody else has touched meanwhile.
#include "editor/catalogue_lists.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "console/failure.h"
#include "editor/prompts.h"

namespace {

const char unknown_characters[] =
    "LISTOISSA ON MERKKEJ\x8E, JOITA EI VOI KIRJOITTAA TAKAISIN: MIT\x8E\x8EN EI MUUTETTU.";
// Said of the game list or the tip list: "PELILISTA" or "VINKKILISTA" comes before each.
const char early_end[] = "SSA ON CTRL-Z (26) ENNEN TIEDOSTON LOPPUA: MIT\x8E\x8EN EI MUUTETTU.";
const char lone_line_feed[] = "SSA ON RIVINVAIHTOJA ILMAN CR-MERKKI\x8E: MIT\x8E\x8EN EI MUUTETTU.";
// Said of a list's directory, whose name comes between the two.
const char directory_read_only[] = "HAKEMISTOON ";
const char directory_read_only_end[] = " EI VOI LUODA TIEDOSTOJA: MIT\x8E\x8EN EI MUUTETTU.";
const char lists_changed[] =
    "LISTOJA ON MUUTETTU SILL\x8E AIKAA TOISAALLA: MIT\x8E\x8EN EI MUUTETTU. YRIT\x8E UUDELLEEN.";

// The end of the run when `fault`, found in the list called `name`, would keep it from being
// written back as it was read.
void refuse_unfaithful_list(ListFault fault, const char* name) {
    if (fault == ListFault::early_end) end_with_message(std::string(name) + early_end);
    if (fault == ListFault::lone_line_feed) end_with_message(std::string(name) + lone_line_feed);
}

// The end of the run when the directory of list file `file` takes no new file (its new
// content is written beside it), or the list is write-protected.
void refuse_unwritable_list(const std::string& file, const char* location) {
    size_t slash = file.rfind('/');
    std::string dir = slash == std::string::npos ? "." : file.substr(0, slash);
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        end_with_message(directory_read_only + dir + directory_read_only_end);
    if (access(file.c_str(), W_OK) != 0)
        runtime_error(error_access_denied, location,
                      catalogue_file_detail(file, system_reason(EACCES)));
}

}  // namespace

void read_parallel_lists(CatalogueLists& lists, const char* location) {
    read_catalogue_lists(lists, location);
    refuse_unfaithful_list(lists.games_fault, "PELILISTA");
    refuse_unfaithful_list(lists.tips_fault, "VINKKILISTA");
    size_t games = lists.games.size(), tips = lists.tips.size();
    if (games != tips)
        end_with_message("PELILISTASSA ON " + std::to_string(games) +
                         " RIVI\x8E JA VINKKILISTASSA " + std::to_string(tips) +
                         ": MIT\x8E\x8EN EI MUUTETTU.");
    // A character that code page 437 lacks was read as "?": writing the lists back would lose it.
    if (lists.read_unknown) end_with_message(unknown_characters);
    refuse_unwritable_list(lists.games_file, location);
    refuse_unwritable_list(lists.tips_file, location);
}

void commit_unless_changed(const std::vector<UpdateStep>& steps, const char* location) {
    int error = 0;
    if (!update_is_current(steps, error)) {
        if (error != 0) runtime_error(error, location);
        end_with_message(lists_changed);
    }
    commit_update(steps, location);
}
