// Finding the catalogue, and making the user's own from the installed sample. The copy is made
// in a temporary directory beside its place (NAME.tmp-PID), each file and directory flushed,
// and renamed into place whole through the durable replacement's rename, so that a start that
// is cut off never leaves half a catalogue for the next one to find; what a start that was
// killed left is removed by the next. Only directories and regular files are copied; the
// copies belong to the user (new modes: 0777 and 0666 less the umask), whoever owns the
// installed sample.
#include "catalogue/catalogue_location.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "catalogue/catalogue_path.h"
#include "catalogue/file_io.h"
#include "console/failure.h"

#ifndef PELIKONSTI_INSTALLED_SAMPLE
#define PELIKONSTI_INSTALLED_SAMPLE "/usr/local/share/pelikonsti/sample"
#endif

namespace {

// The user's catalogue is a directory of its own under $XDG_DATA_HOME/pelikonsti: with the
// prefix ~/.local the installed sample lies in ~/.local/share/pelikonsti/sample beside it.
constexpr char user_catalogue_name[] = "luettelo";

// An environment variable's value, or null when it is unset or empty.
const char* non_empty_env(const char* name) {
    const char* v = getenv(name);
    return v != nullptr && *v != '\0' ? v : nullptr;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The absolute form of the existing `path`, or empty with errno set.
std::string absolute_path(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string result = real;
    free(real);
    return result;
}

// Makes each missing directory on the way to `dir` (mode 0700, as the XDG base directories
// are made); false with errno set on failure.
bool make_parent_directories(const std::string& dir) {
    for (size_t slash = dir.find('/', 1); slash != std::string::npos;
         slash = dir.find('/', slash + 1)) {
        std::string part = dir.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Copies the regular file `from` to the new file `to` and flushes it; 0 or the run-time error.
int copy_file(const std::string& from, const std::string& to) {
    std::string content;
    int error = read_whole_file(from, content);
    return error != 0 ? error : write_file_flushed(to, content, 0666);
}

// Copies the directory tree `from` into the new directory `to`, each directory flushed once
// its entries are in it; 0 or the run-time error number, with the system's reason in `reason`
// where there is one.
int copy_tree(const std::string& from, const std::string& to, std::string& reason) {
    if (mkdir(to.c_str(), 0777) != 0) {
        reason = system_reason(errno);
        return file_error(errno, FileAccess::write);
    }
    DIR* d = opendir(from.c_str());
    if (d == nullptr) {
        reason = system_reason(errno);
        return file_error(errno, FileAccess::read);
    }
    int error = 0;
    while (const dirent* e = readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string source = from + "/" + std::string(name);
        std::string target = to + "/" + std::string(name);
        struct stat st;
        if (stat(source.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) error = copy_tree(source, target, reason);
        if (S_ISREG(st.st_mode)) error = copy_file(source, target);
        if (error != 0) break;
    }
    closedir(d);
    if (error == 0) error = sync_directory(to);
    if (error != 0 && reason.empty()) reason = error_number_reason(error);
    return error;
}

// Removes the tree at `path` that copy_tree made, as far as it got; a symbolic link in it is
// removed, never followed.
void remove_tree(const std::string& path) {
    struct stat top;
    if (lstat(path.c_str(), &top) != 0) return;
    if (!S_ISDIR(top.st_mode)) {
        unlink(path.c_str());
        return;
    }
    if (DIR* d = opendir(path.c_str())) {
        while (const dirent* e = readdir(d)) {
            std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            std::string entry = path + "/" + std::string(name);
            struct stat st;
            if (lstat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                remove_tree(entry);
            } else {
                unlink(entry.c_str());
            }
        }
        closedir(d);
    }
    rmdir(path.c_str());
}

// A location that says why no catalogue was found: error 3 (path not found) unless `error`
// names another.
CatalogueLocation not_found(std::string detail, int error = error_path_not_found) {
    CatalogueLocation l;
    l.error = error;
    l.detail = std::move(detail);
    return l;
}

// Removes the copies that starts killed while they made the user's catalogue `dir` left beside
// it; those of a start that still runs are its own.
void remove_copies_of_ended_starts(const std::string& dir) {
    size_t slash = dir.rfind('/');
    std::string parent = dir.substr(0, slash);
    std::string prefix = dir.substr(slash + 1) + temporary_infix;
    for (const std::string& name : leftovers_of_ended_processes(parent, prefix))
        remove_tree(parent + "/" + name);
}

// The user's own catalogue at `dir`, made from the installed sample when it is not there yet.
CatalogueLocation user_catalogue(const std::string& dir, const std::string& cwd) {
    if (dir.empty())
        return not_found("Luetteloa ei löydy: hakemistossa " + cwd +
                         " ei ole luetteloa, eikä kotihakemistoa tiedetä (HOME).");
    remove_copies_of_ended_starts(dir);
    CatalogueLocation l;
    if (is_directory(dir)) {
        l.dir = absolute_path(dir);
        return l;
    }
    std::string sample = installed_sample_dir();
    if (sample.empty())
        return not_found("Luetteloa ei löydy: hakemistossa " + cwd + " ei ole luetteloa, eikä " +
                         dir + " ole; mallia ei ole asennettu (" PELIKONSTI_INSTALLED_SAMPLE ").");
    std::string temp = dir + temporary_infix + std::to_string(getpid());
    remove_tree(temp);
    std::string reason;
    int error = make_parent_directories(dir) ? 0 : file_error(errno, FileAccess::write);
    if (error != 0) reason = system_reason(errno);
    if (error == 0) error = copy_tree(sample, temp, reason);
    // The copy is renamed into place whole and the rename flushed, as every durable
    // replacement is.
    if (error == 0) {
        error = rename_over(temp, dir);
        if (error != 0) reason = error_number_reason(error);
    }
    if (error != 0) {
        remove_tree(temp);
        // Another start may have made it meanwhile.
        if (is_directory(dir)) return user_catalogue(dir, cwd);
        return not_found("Luetteloa " + dir + " ei voi tehdä mallista " + sample + ": " + reason,
                         error);
    }
    l.dir = absolute_path(dir);
    l.made_from = sample;
    return l;
}

}  // namespace

bool holds_catalogue_file(const std::string& dir) {
    std::string saved = Catalogue.program_dir;
    Catalogue.program_dir = dir;
    bool any = false;
    for (const char* file : {"a\\azlista", "t\\tiednim", "CFG"})
        any = any || resolve_catalogue_path(file).error == 0;
    Catalogue.program_dir = saved;
    return any;
}

std::string user_catalogue_dir() {
    // A relative XDG_DATA_HOME is invalid and is ignored, as the XDG base directories say.
    const char* data = non_empty_env("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return std::string(data) + "/pelikonsti/" + user_catalogue_name;
    const char* home = non_empty_env("HOME");
    if (home == nullptr) {
        const passwd* pw = getpwuid(getuid());
        if (pw == nullptr || pw->pw_dir == nullptr || pw->pw_dir[0] == '\0') return {};
        home = pw->pw_dir;
    }
    return std::string(home) + "/.local/share/pelikonsti/" + user_catalogue_name;
}

std::string installed_sample_dir() {
    // Beside the program first, so that an installation under any prefix (or a package built
    // for another one) finds its own sample.
    std::string self = absolute_path("/proc/self/exe");
    size_t slash = self.rfind('/');
    if (slash != std::string::npos) {
        std::string beside = self.substr(0, slash) + "/../share/pelikonsti/sample";
        if (is_directory(beside)) return absolute_path(beside);
    }
    if (is_directory(PELIKONSTI_INSTALLED_SAMPLE)) return PELIKONSTI_INSTALLED_SAMPLE;
    return {};
}

CatalogueLocation locate_catalogue() {
    if (const char* named = non_empty_env("PELIKONSTI_DIR")) {
        std::string dir = absolute_path(named);
        int err = dir.empty() ? errno : is_directory(dir) ? 0 : ENOTDIR;
        if (err != 0)
            return not_found("PELIKONSTI_DIR=" + std::string(named) + ": " + system_reason(err));
        CatalogueLocation l;
        l.dir = dir;
        return l;
    }
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        return not_found("Nykyistä hakemistoa ei löydy: " + system_reason(errno));
    if (holds_catalogue_file(cwd)) {
        CatalogueLocation l;
        l.dir = cwd;
        return l;
    }
    return user_catalogue(user_catalogue_dir(), cwd);
}

void record_program_dir(const char* program, const char* location) {
    CatalogueLocation l = locate_catalogue();
    if (l.dir.empty()) runtime_error(l.error, location, l.detail);
    Catalogue.program_dir = l.dir;
    if (!l.made_from.empty())
        add_exit_note(std::string(program) + ": oma luettelosi tehtiin hakemistoon " + l.dir +
                      " (kopio mallista " + l.made_from + ").");
}

std::string catalogue_rule_help() {
    std::string sample = installed_sample_dir();
    if (sample.empty()) sample = PELIKONSTI_INSTALLED_SAMPLE " (ei asennettu)";
    return "Luettelo etsitään tässä järjestyksessä:\n"
           "  1. hakemisto, jonka PELIKONSTI_DIR nimeää (sitä ei tehdä, jos sitä ei\n"
           "     ole);\n"
           "  2. nykyinen hakemisto, jos siinä on jokin luettelon tiedosto (A/AZLISTA,\n"
           "     T/TIEDNIM tai CFG, kirjainten koosta välittämättä);\n"
           "  3. oma luettelosi $XDG_DATA_HOME/pelikonsti/luettelo (oletus\n"
           "     ~/.local/share/pelikonsti/luettelo), joka tehdään ensimmäisellä\n"
           "     käynnistyksellä kopiona asennetusta mallista " +
           sample + ".\n";
}
