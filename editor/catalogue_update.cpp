// The editor's list operations and its all-or-nothing update of the catalogue: the lock, the
// journal, the new files written beside their targets, and the recovery at start. Files are
// named relative to the program directory, which is the current directory for the whole run.
#include "editor/catalogue_update.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
constexpr int lock_wait_ms = 1000;  // how long a lock taken by another is waited for
constexpr int lock_retry_ms = 20;

// The subdirectory of step file `file`, opened for a change in it without following a link
// (open_step_directory); -1 with the run-time error in `error`, 3 for one that is missing.
int open_directory_of(const std::string& file, int& error) {
    int dir = open_step_directory(file, error);
    if (error == error_file_not_found) error = error_path_not_found;
    return dir;
}

// The name in its subdirectory of the new file written beside step file `file`.
std::string new_file_name(const std::string& file) {
    return step_file_name(new_file_path(file));
}

// Runs `act` on the subdirectory of step file `file`, opened as open_directory_of does, and
// closes it: the open's run-time error, or what `act` returns.
template <typename Act>
int in_directory_of(const std::string& file, Act act) {
    int error = 0;
    int dir = open_directory_of(file, error);
    if (dir < 0) return error;
    error = act(dir);
    close(dir);
    return error;
}

// Writes the new content of `file` beside it, where recovery finds it, with the permissions of
// the file it replaces.
int write_new_file(const std::string& file, std::string_view content) {
    return in_directory_of(file, [&](int dir) {
        return write_beside_at(dir, step_file_name(file), new_file_name(file), content, 0666);
    });
}

// Puts the new content of `file`, written beside it, in its place.
int rename_into_place(const std::string& file) {
    return in_directory_of(file, [&](int dir) {
        return rename_over_at(dir, new_file_name(file), step_file_name(file));
    });
}

// Erases a file (one that is gone already counts as erased) and flushes its directory.
int erase_file(const std::string& file) {
    return in_directory_of(file, [&](int dir) { return erase_file_at(dir, step_file_name(file)); });
}

// Removes the file `name` from the subdirectory of step file `file`; 0 or the run-time error.
int remove_in_directory_of(const std::string& file, const std::string& name) {
    return in_directory_of(file, [&](int dir) {
        return unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT
                   ? file_error(errno, FileAccess::write)
                   : 0;
    });
}

// Removes the new files written beside the targets of `steps`.
void remove_new_files(const std::vector<UpdateStep>& steps) {
    for (const UpdateStep& s : steps)
        if (s.kind == UpdateStep::write_file) remove_in_directory_of(s.file, new_file_name(s.file));
}

}  // namespace

int find_hidden_files(std::string_view suffix, std::vector<std::string>& files) {
    files.clear();
    DIR* top = opendir(".");
    if (top == nullptr) return file_error(errno, FileAccess::read);
    while (const dirent* d = readdir(top)) {
        std::string dir = d->d_name;
        if (!is_plain_name(dir)) continue;
        // A link among the subdirectories leads outside the catalogue: it is not looked into.
        int fd = openat(dirfd(top), dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        DIR* sub = fdopendir(fd);
        if (sub == nullptr) {
            close(fd);
            continue;
        }
        while (const dirent* e = readdir(sub)) {
            std::string_view name = e->d_name;
            if (name.size() > suffix.size() + 1 && name[0] == '.' && name.ends_with(suffix))
                files.push_back(dir + "/" + std::string(name));
        }
        closedir(sub);
    }
    closedir(top);
    return 0;
}

namespace {

// Carries out one step of a committed update; 0 or the run-time error number.
int apply_step(const UpdateStep& s, bool write_again) {
    if (s.kind == UpdateStep::erase_file) return erase_file(s.file);
    int error = write_again ? write_new_file(s.file, s.content) : 0;
    return error == 0 ? rename_into_place(s.file) : error;
}

// Carries out the steps of a committed update in order; 0 or the run-time error number.
int apply_steps(const std::vector<UpdateStep>& steps) {
    for (const UpdateStep& s : steps)
        if (int error = apply_step(s, false); error != 0) return error;
    return 0;
}

// Finishes a committed update at the next start. A step that fails for a lasting reason, and
// one whose file could not be checked (listed in `unchecked`), is left undone, its error in
// `lasting` and its file in `lasting_file`, and the others are carried out: an update that
// this user can never finish must not hold the catalogue for good. Returns 0, or the error of
// a step that may succeed when tried again.
int finish_steps(const std::vector<UpdateStep>& steps, const std::vector<size_t>& unchecked,
                 int& lasting, std::string& lasting_file) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const UpdateStep& s = steps[i];
        bool checked = std::find(unchecked.begin(), unchecked.end(), i) == unchecked.end();
        int error = check_update_step(s);
        // A file that could not be read (a FIFO, say) is not replaced unseen.
        if (error == 0 && !checked) error = error_access_denied;
        if (error == 0) error = apply_step(s, true);
        if (error == 0) continue;
        if (s.kind == UpdateStep::write_file) remove_in_directory_of(s.file, new_file_name(s.file));
        if (!is_lasting_error(error)) return error;
        if (lasting != 0) continue;
        lasting = error;
        lasting_file = s.file;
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
    std::vector<std::string> files;
    int error = find_hidden_files(new_file_suffix, files);
    for (const std::string& file : files) {
        // One that this user may not remove is harmless: nothing reads it.
        int err = remove_in_directory_of(file, step_file_name(file));
        if (error == 0 && !is_lasting_error(err)) error = err;
    }
    return error;
}

// Why a list with this content would not be written back as it is, if it would not.
ListFault list_fault(std::string_view raw) {
    size_t end = raw.find('\x1A');
    if (end != std::string_view::npos &&
        raw.find_first_not_of('\x1A', end) != std::string_view::npos)
        return ListFault::early_end;
    std::string_view text = raw.substr(0, end);
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
        if (at == 0 || text[at - 1] != '\r') return ListFault::lone_line_feed;
    return ListFault::none;
}

// Reads one list whole into `lines`, its encoding into `encoding`, with the checksum and the
// fault of its raw content. The raw content is read first: a change between the two reads shows
// as a changed checksum.
void read_list(const char* dos_path, const std::string& file, std::vector<std::string>& lines,
               TextEncoding& encoding, std::string& base, ListFault& fault, bool& read_unknown,
               const char* location) {
    std::string raw;
    if (int error = read_whole_file(file, raw); error != 0) runtime_error(error, location);
    base = content_checksum(raw);
    fault = list_fault(raw);
    encoding = read_list_lines(dos_path, lines, read_unknown);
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
    // A link planted in the lock file's place is not followed (it would create its target),
    // and a FIFO there does not hold the open.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = open(lock_file_name, O_RDWR | O_CREAT | flags, 0666);
    int open_errno = errno;
    // A lock file that this user may not write still takes a lock when opened for reading.
    if (fd < 0 && (open_errno == EACCES || open_errno == EROFS))
        fd = open(lock_file_name, O_RDONLY | flags);
    if (fd < 0 && open_errno == ELOOP)
        runtime_error(error_access_denied, "lock_catalogue",
                      catalogue_file_detail(lock_file_name, system_reason(open_errno)));
    if (fd < 0)
        runtime_error(file_error(open_errno, FileAccess::write), "lock_catalogue",
                      catalogue_file_detail(lock_file_name, system_reason(open_errno)));
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        runtime_error(error_access_denied, "lock_catalogue",
                      catalogue_file_detail(lock_file_name,
                                            "Ei tavallinen tiedosto (FIFO, laite tai hakemisto)"));
    }
    // A browser holds the lock shared for the few milliseconds that it reads the lists: the
    // catalogue is busy only when the lock stays taken for a while.
    int waited_ms = 0;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        int err = errno;
        if (err == EWOULDBLOCK && waited_ms < lock_wait_ms) {
            poll(nullptr, 0, lock_retry_ms);
            waited_ms += lock_retry_ms;
            continue;
        }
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
    std::string text, reason;
    std::vector<UpdateStep> steps;
    std::vector<size_t> unchecked;
    int lasting = 0;
    std::string lasting_file, lasting_reason;
    int error = 0;
    switch (read_journal_file(text, error, reason)) {
        case JournalFound::journal:
            // A torn journal was never committed; one whose files have been changed by hand
            // since is not replayed over the user's repair.
            if (parse_journal(text, steps) && update_is_current(steps, error, &unchecked))
                error = finish_steps(steps, unchecked, lasting, lasting_file);
            if (error == 0) error = remove_stray_new_files();
            if (error == 0) error = remove_journal();
            break;
        case JournalFound::refused: {
            // No update wrote it: it is never replayed, and it is set aside where the user
            // finds it, so that it is told once.
            std::string aside =
                std::string(journal_file_name) + set_aside_suffix + std::to_string(getpid());
            if (rename(journal_file_name, aside.c_str()) != 0)
                runtime_error(file_error(errno, FileAccess::write), "recover_catalogue",
                              catalogue_file_detail(journal_file_name, reason));
            error = sync_directory_of(journal_file_name);
            if (error == 0) error = remove_stray_new_files();
            lasting = error_access_denied;
            lasting_file = journal_file_name;
            lasting_reason = reason + "; sitä ei toistettu, vaan se siirrettiin nimelle " + aside;
            break;
        }
        case JournalFound::none:
            error = remove_stray_new_files();
            break;
        case JournalFound::unreadable:
            runtime_error(error, "recover_catalogue",
                          catalogue_file_detail(journal_file_name, reason));
    }
    if (error != 0) runtime_error(error, "recover_catalogue");
    if (lasting_reason.empty())
        lasting_reason =
            error_number_reason(lasting) + "; kesken jäänyt muutos vietiin muilta osin loppuun";
    // The journal is gone once its lasting failure is told, so it is told once.
    if (lasting != 0)
        runtime_error(lasting, "recover_catalogue",
                      catalogue_file_detail(lasting_file, lasting_reason));
}

TextEncoding read_list_lines(const char* dos_path, std::vector<std::string>& lines,
                             bool& read_unknown) {
    TextFile f;
    lines.clear();
    open_text_file(f, dos_path);
    // A file that did not open is not closed: that would hold error 103 in place of its own.
    if (!f.is_open) return TextEncoding::cp437;
    TextEncoding encoding = text_file_encoding(f);
    while (!text_file_at_end(f))
        lines.push_back(read_text_line(f, whole_line));
    read_unknown = read_unknown || f.read_unknown;
    close_text_file(f);
    return encoding;
}

void read_catalogue_lists(CatalogueLists& lists, const char* location) {
    lists.read_unknown = false;
    int error = 0;
    lists.games_file = catalogue_file(game_list_path, false, error);
    if (error == 0) lists.tips_file = catalogue_file(tip_list_path, false, error);
    if (error != 0) runtime_error(error, location);
    read_list(game_list_path, lists.games_file, lists.games, lists.games_encoding, lists.games_base,
              lists.games_fault, lists.read_unknown, location);
    read_list(tip_list_path, lists.tips_file, lists.tips, lists.tips_encoding, lists.tips_base,
              lists.tips_fault, lists.read_unknown, location);
}

int check_update_step(const UpdateStep& s) {
    int error = 0;
    int dir = open_directory_of(s.file, error);
    if (dir < 0) return error;
    std::string name = step_file_name(s.file);
    struct stat d, f;
    if (fstat(dir, &d) != 0) {
        error = file_error(errno, FileAccess::write);
    } else if (faccessat(dir, ".", W_OK | X_OK, 0) != 0) {
        error = file_error(errno, FileAccess::write);
    } else if (fstatat(dir, name.c_str(), &f, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno == ENOENT ? 0 : file_error(errno, FileAccess::write);
    } else if (S_ISDIR(f.st_mode)) {
        error = error_access_denied;
    } else if (uid_t user = geteuid();
               (d.st_mode & S_ISVTX) != 0 && user != 0 && f.st_uid != user && d.st_uid != user) {
        // In a directory with the sticky bit (/tmp, a shared one) only the owner of an entry or
        // of the directory may remove it or rename another file over it.
        error = error_access_denied;
    } else if (!S_ISLNK(f.st_mode) && faccessat(dir, name.c_str(), W_OK, 0) != 0) {
        // A write-protected file is neither replaced nor erased, as it could not be written.
        error = error_access_denied;
    }
    close(dir);
    return error;
}

int check_update(const std::vector<UpdateStep>& steps, std::string& file) {
    for (const UpdateStep& s : steps) {
        if (int error = check_update_step(s); error != 0) {
            file = s.file;
            return error;
        }
    }
    return 0;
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

void commit_update(std::vector<UpdateStep> steps, const char* location) {
    for (UpdateStep& s : steps) {
        if (!is_subdirectory_file(s.file)) runtime_error(error_path_not_found, location);
        if (s.kind != UpdateStep::write_file || !s.base.empty()) continue;
        std::string old;
        int error = read_whole_file(s.file, old);
        if (error != 0 && error != error_file_not_found) runtime_error(error, location);
        s.base = error == 0 ? content_checksum(old) : no_file_checksum;
    }
    std::string refused;
    if (int error = check_update(steps, refused); error != 0)
        runtime_error(error, location, catalogue_file_detail(refused, error_number_reason(error)));
    for (const UpdateStep& s : steps) {
        if (s.kind != UpdateStep::write_file) continue;
        int error = write_new_file(s.file, s.content);
        if (error != 0) {
            remove_new_files(steps);
            runtime_error(error, location,
                          catalogue_file_detail(s.file, error_number_reason(error)));
        }
    }
    std::string journal = journal_text(steps);
    // Recovery takes a larger journal for one that no update wrote.
    if (journal.size() > max_journal_size) {
        remove_new_files(steps);
        runtime_error(error_disk_write, location,
                      catalogue_file_detail(journal_file_name, "Muutos on liian suuri"));
    }
    int error = write_file_flushed(journal_file_name, journal, 0666);
    if (error == 0) error = sync_directory_of(journal_file_name);
    if (error != 0) {
        // Nothing has changed yet: the catalogue stays as it was.
        unlink(journal_file_name);
        remove_new_files(steps);
        runtime_error(error, location,
                      catalogue_file_detail(journal_file_name, error_number_reason(error)));
    }
    error = apply_steps(steps);
    if (error == 0) error = remove_journal();
    if (error != 0) {
        // The journal is whole: the next start finishes the update.
        remove_new_files(steps);
        runtime_error(error, location);
    }
}

int replace_catalogue_file(const std::string& file, std::string_view content) {
    return in_directory_of(file, [&](int dir) {
        return replace_file_durably_at(dir, step_file_name(file), content, new_file_name(file),
                                       0666);
    });
}
