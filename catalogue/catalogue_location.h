// Where both programs find the catalogue they work on: the directory that PELIKONSTI_DIR
// names; else the current directory when it holds any file of a catalogue; else the user's own
// catalogue in a directory of its own under $XDG_DATA_HOME/pelikonsti, made on the first start
// as a copy of the installed sample. The two are never one directory, under any install
// prefix: with ~/.local the sample is ~/.local/share/pelikonsti/sample.
#pragma once

#include <string>

struct CatalogueLocation {
    std::string dir;        // the catalogue's absolute path; empty when none was found
    int error = 0;          // then the run-time error number (3 path not found, or what the
                            // making of the user's own failed with, 5 access denied, say)
    std::string detail;     // and what went wrong, in the user's terms
    std::string made_from;  // the sample that dir was made from on this start, or empty
};

// Finds the catalogue by the rule above; a user's catalogue made on this start is copied whole
// into place or not at all. A PELIKONSTI_DIR that names no directory is an error, never made.
CatalogueLocation locate_catalogue();
// Finds the catalogue and records it as the program directory, or ends the program with the
// run-time error report at `location`. A catalogue made on this start is said on standard
// error at the end, in a line that begins with `program`.
void record_program_dir(const char* program, const char* location);
// Whether `dir` holds the game list, the tip list or CFG, each found without regard to case.
bool holds_catalogue_file(const std::string& dir);
// The user's own catalogue: $XDG_DATA_HOME/pelikonsti/luettelo, by default
// ~/.local/share/pelikonsti/luettelo.
// Empty when neither XDG_DATA_HOME nor a home directory is known.
std::string user_catalogue_dir();
// The installed sample catalogue: share/pelikonsti/sample beside the program's own bin/, else
// where the build's install prefix puts it.
std::string installed_sample_dir();
// Lines for a program's --help: where the catalogue is looked for, and the variables that
// choose it.
std::string catalogue_rule_help();
