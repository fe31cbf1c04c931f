// The editor's list operations and its all-or-nothing update of the catalogue: the lock, the
// journal, the new files written beside their targets, and the recovery at start. Files are
// named relative to the program directory, which is the current directory for the whole run.
#include "editor/catalogue_update.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>

#include "catalogue/catalogue_path.h"
#include "catalogue/file_io.h"
#include "catalogue/journal.h"
#include "catalogue/text_file.h"
#include "console/failure.h"

namespace {

constexpr size_t whole_line = 65535;  // lines are kept whole: nothing of another game is cut

int lock_fd = -1;

// Writes the new content of `file` beside it, where recovery finds it, with the permissions of
// the file it replaces.
int write_new_file(const std::string& file, std::string_view content) {
    return write_beside(file, new_file_path(file), content, 0666);
}

// Puts the new content of `file`, written beside it, in its place.
int rename_into_place(const std::string& file) {
    return rename_over(new_file_path(file), file);
}

// Erases a file (one that is gone already counts as erased) and flushes its directory.
int erase_file(const std::string& file) {
    if (unlink(file.c_str()) != 0 && errno != ENOENT) return file_error(errno, FileAccess::write);
    return sync_directory_of(file);
}

// Removes the new files written beside the targets of `steps`.
void remove_new_files(const std::vector<UpdateStep>& steps) {
    for (const UpdateStep& s : steps)
        if (s.kind == UpdateStep::write_file) unlink(new_file_path(s.file).c_str());
}

// Carries out the steps of a committed update in order; 0 or the run-time error number.
int apply_steps(const std::vector<UpdateStep>& steps, bool write_again) {
    for (const UpdateStep& s : steps) {
        int error = 0;
        if (s.kind == UpdateStep::erase_file) {
            error = erase_file(s.file);
        } else {
            if (write_again) error = write_new_file(s.file, s.content);
            if (error == 0) error = rename_into_place(s.file);
        }
        if (error != 0) return error;
    }
    return 0;
}

// Removes the journal once its update is complete: the end of the update.
int remove_journal() {
    if (unlink(journal_file_name) != 0 && errno != ENOENT)
        return file_error(errno, FileAccess::write);
    return sync_directory_of(journal_file_name);
}

// Removes every new file that an interrupted update left in the subdirectories.
int remove_stray_new_files() {
    DIR* top = opendir(".");
    if (top == nullptr) return file_error(errno, FileAccess::read);
    int error = 0;
    while (const dirent* d = readdir(top)) {
        std::string dir = d->d_name;
        struct stat st;
        if (!is_plain_name(dir) || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        DIR* sub = opendir(dir.c_str());
        if (sub == nullptr) continue;
        while (const dirent* e = readdir(sub)) {
            std::string_view name = e->d_name;
            if (name.size() <= sizeof new_file_suffix || name[0] != '.' ||
                !name.ends_with(new_file_suffix))
                continue;
            if (unlink((dir + "/" + std::string(name)).c_str()) != 0 && error == 0)
                error = file_error(errno, FileAccess::write);
        }
        closedir(sub);
    }
    closedir(top);
    return error;
}

// Reads one list whole into `lines`, and its encoding into `encoding`.
void read_list(const char* dos_path, std::vector<std::string>& lines, TextEncoding& encoding,
               bool& read_unknown, const char* location) {
    static TextFile f;
    lines.clear();
    open_text_file(f, dos_path);
    check_io(location);
    encoding = text_file_encoding(f);
    while (!text_file_at_end(f)) {
        lines.push_back(read_text_line(f, whole_line));
        check_io(location);
    }
    read_unknown = read_unknown || f.read_unknown;
    close_text_file(f);
    check_io(location);
}

}  // namespace

void normalize_game_name(std::string& name) {
    for (char& c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 'a' && u <= 'z') c = static_cast<char>(u - 'a' + 'A');
        if (u == 0x94) c = '\x99';  // ö Ö
        if (u == 0x84) c = '\x8E';  // ä Ä
        if (u == 0x86) c = '\x8F';  // å Å
    }
}

size_t insertion_index(const std::vector<std::string>& games, std::string_view name) {
    // std::string compares its bytes as unsigned char: the code page 437 byte order.
    for (size_t i = 0; i < games.size(); ++i)
        if (!(std::string_view(games[i]) < name)) return i;
    return games.size();
}

int find_game(const std::vector<std::string>& games, std::string_view name) {
    for (size_t i = 0; i < games.size(); ++i)
        if (games[i] == name) return static_cast<int>(i);
    return -1;
}

std::string list_text(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

std::string initial_tip_text(std::string_view name) {
    int blanks = (74 - static_cast<int>(name.size())) / 2;
    return "\r\n\r\n" + std::string(static_cast<size_t>(blanks > 0 ? blanks : 0), ' ') + "\xAE " +
           std::string(name) + " \xAF";
}

bool names_a_list(std::string_view directory, std::string_view name) {
    return (equal_folded(directory, "A") && equal_folded(name, "AZLISTA")) ||
           (equal_folded(directory, "T") && equal_folded(name, "TIEDNIM"));
}

bool same_tip_path(std::string_view a, std::string_view b) {
    return equal_folded(a, b);
}

bool lock_catalogue() {
    int fd = open(lock_file_name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    int open_errno = errno;
    // A lock file that this user may not write still takes a lock when opened for reading.
    if (fd < 0 && (open_errno == EACCES || open_errno == EROFS))
        fd = open(lock_file_name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        runtime_error(file_error(open_errno, FileAccess::write), "lock_catalogue",
                      catalogue_file_detail(lock_file_name, system_reason(open_errno)));
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        int err = errno;
        close(fd);
        if (err == EWOULDBLOCK) return false;
        runtime_error(file_error(err, FileAccess::write), "lock_catalogue",
                      catalogue_file_detail(lock_file_name, system_reason(err)));
    }
    lock_fd = fd;
    return true;
}

void unlock_catalogue() {
    if (lock_fd >= 0) close(lock_fd);
    lock_fd = -1;
}

void recover_catalogue() {
    std::string text;
    std::vector<UpdateStep> steps;
    int error = read_whole_file(journal_file_name, text);
    if (error == 0) {
        if (parse_journal(text, steps)) error = apply_steps(steps, true);
        if (error == 0) error = remove_stray_new_files();
        if (error == 0) error = remove_journal();
    } else if (error == error_file_not_found) {
        error = remove_stray_new_files();
    }
    if (error != 0) runtime_error(error, "recover_catalogue");
}

void read_catalogue_lists(CatalogueLists& lists, const char* location) {
    lists.read_unknown = false;
    read_list(game_list_path, lists.games, lists.games_encoding, lists.read_unknown, location);
    read_list(tip_list_path, lists.tips, lists.tips_encoding, lists.read_unknown, location);
    int error = 0;
    lists.games_file = catalogue_file(game_list_path, false, error);
    if (error == 0) lists.tips_file = catalogue_file(tip_list_path, false, error);
    if (error != 0) runtime_error(error, location);
}

std::string catalogue_file(std::string_view dos_path, bool for_create, int& error) {
    ResolvedPath r = resolve_catalogue_path(dos_path, for_create);
    error = r.error;
    if (error != 0) return {};
    const std::string& home = Catalogue.program_dir;
    std::string_view path = r.path;
    if (!home.empty() && path.starts_with(home) && path.size() > home.size() &&
        path[home.size()] == '/')
        path.remove_prefix(home.size() + 1);
    else if (path.starts_with("./"))
        path.remove_prefix(2);
    return std::string(path);
}

void commit_update(const std::vector<UpdateStep>& steps, const char* location) {
    for (const UpdateStep& s : steps)
        if (!is_subdirectory_file(s.file)) runtime_error(error_path_not_found, location);
    for (const UpdateStep& s : steps) {
        if (s.kind != UpdateStep::write_file) continue;
        int error = write_new_file(s.file, s.content);
        if (error != 0) {
            remove_new_files(steps);
            runtime_error(error, location,
                          catalogue_file_detail(s.file, error_number_reason(error)));
        }
    }
    int error = write_file_flushed(journal_file_name, journal_text(steps), 0666);
    if (error == 0) error = sync_directory_of(journal_file_name);
    if (error != 0) {
        // Nothing has changed yet: the catalogue stays as it was.
        unlink(journal_file_name);
        remove_new_files(steps);
        runtime_error(error, location,
                      catalogue_file_detail(journal_file_name, error_number_reason(error)));
    }
    error = apply_steps(steps, false);
    if (error == 0) error = remove_journal();
    if (error != 0) {
        // The journal is whole: the next start finishes the update.
        remove_new_files(steps);
        runtime_error(error, location);
    }
}

int replace_catalogue_file(const std::string& file, std::string_view content) {
    return replace_file_durably(file, content, new_file_path(file), 0666);
}
