// The Trash of removed tip files, laid out as desktops' file managers lay theirs out: its info
// file is created first, exclusively, which reserves the name, then the copy in files/; both
// are flushed to disk before the removal is committed, so that a crash at any point leaves the
// tip either in the catalogue or in the Trash, or in both. The game's own keys in the info
// file (X-Pelikonsti-*) are ignored by other Trash programs, which pass over keys they do not
// know.
#include "editor/trash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "catalogue/catalogue_location.h"
#include "catalogue/catalogue_path.h"
#include "catalogue/file_io.h"
#include "console/cp437.h"
#include "console/failure.h"

namespace {

constexpr char info_suffix[] = ".trashinfo";

// A Trash directory: where its files/ and info/ are, and the directory that a relative Path in
// it starts from (empty when Path is written absolute).
struct TrashDir {
    std::string dir;
    std::string base;
};

// The home Trash: $XDG_DATA_HOME/Trash, by default ~/.local/share/Trash; empty when neither is
// known.
std::string home_trash() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::string(data) + "/Trash";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/Trash";
    return {};
}

// The device of `path`, or of its nearest ancestor that exists.
dev_t device_of(std::string path) {
    struct stat st;
    while (stat(path.c_str(), &st) != 0) {
        size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) {
            stat("/", &st);
            break;
        }
        path.resize(slash);
    }
    return st.st_dev;
}

// The top directory of the file system that holds `path` (an absolute directory).
std::string top_directory(std::string path) {
    struct stat st, up;
    if (stat(path.c_str(), &st) != 0) return {};
    while (path != "/") {
        size_t slash = path.rfind('/');
        std::string parent = slash == 0 ? "/" : path.substr(0, slash);
        if (stat(parent.c_str(), &up) != 0 || up.st_dev != st.st_dev) break;
        path = parent;
    }
    return path;
}

// Makes directory `dir` with `mode` unless it is one already. With `follow` it may be reached
// through a link; without, it must be this user's own directory, not a link to one.
bool make_directory(const std::string& dir, mode_t mode, bool follow) {
    if (mkdir(dir.c_str(), mode) == 0) return true;
    struct stat st;
    if (errno != EEXIST) return false;
    if (follow) return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// Makes the Trash's directories; whether they are there. The home Trash (and its parents, made
// as a user's data directories are) may be reached through the user's own links; a Trash under
// a top directory, which other users can write, may not.
bool make_trash_dirs(const TrashDir& t) {
    bool home = t.base.empty();
    if (home)
        for (size_t at = t.dir.find('/', 1); at != std::string::npos; at = t.dir.find('/', at + 1))
            make_directory(t.dir.substr(0, at), 0700, true);
    return make_directory(t.dir, 0700, home) && make_directory(t.dir + "/files", 0700, home) &&
           make_directory(t.dir + "/info", 0700, home);
}

// The Trash directories of the catalogue's file system that other Trash programs look in for
// this user: $topdir/.Trash/$uid where $topdir/.Trash is a real directory with the sticky bit, and
// $topdir/.Trash-$uid.
std::vector<TrashDir> top_trashes(const std::string& top) {
    std::vector<TrashDir> found;
    if (top.empty()) return found;
    std::string uid = std::to_string(geteuid());
    std::string root = top == "/" ? "" : top;
    struct stat st;
    if (lstat((root + "/.Trash").c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_mode & S_ISVTX) != 0)
        found.push_back({root + "/.Trash/" + uid, top});
    found.push_back({root + "/.Trash-" + uid, top});
    return found;
}

// Every Trash where a removed game of this catalogue may be, the one to use first.
std::vector<TrashDir> trash_dirs() {
    std::vector<TrashDir> dirs;
    std::string home = home_trash();
    const std::string& catalogue = Catalogue.program_dir;
    if (home.empty() || device_of(home) != device_of(catalogue))
        dirs = top_trashes(top_directory(catalogue));
    if (!home.empty()) dirs.push_back({home, ""});
    return dirs;
}

// `text` with the characters that a URL escapes as %XX, as the Path key keeps a file name.
std::string escape(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                     std::string_view("/-_.~!*'(),").find(c) != std::string_view::npos;
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

// The text of a %XX-escaped value; false when an escape is broken.
bool unescape(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        for (size_t k = i + 1; k <= i + 2; ++k) {
            if (k >= text.size()) return false;
            char c = text[k];
            int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                               : -1;
            if (digit < 0) return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        out += static_cast<char>(value);
        i += 2;
    }
    return true;
}

// The time now as DeletionDate writes it.
std::string deletion_date() {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The info file's text; Path is relative to `base` when that is given.
std::string info_text(const TrashEntry& e, const std::string& base) {
    std::string path = e.original;
    if (!base.empty() && path.starts_with(base + (base == "/" ? "" : "/")))
        path.erase(0, base.size() + (base == "/" ? 0 : 1));
    return "[Trash Info]\nPath=" + escape(path) + "\nDeletionDate=" + e.deleted_at +
           "\nX-Pelikonsti-Game=" + escape(cp437_as_utf8(e.game_name)) +
           "\nX-Pelikonsti-Tip=" + escape(cp437_as_utf8(e.tip_path)) +
           "\nX-Pelikonsti-Catalogue=" + escape(e.catalogue) +
           "\nX-Pelikonsti-Removed=" + std::to_string(e.removed_ns) + "\n";
}

// Reads info file text into `e`, the first of each key counting; false when it is not the
// entry of a removed game.
bool parse_info(const std::string& text, const std::string& base, TrashEntry& e) {
    if (!text.starts_with("[Trash Info]\n")) return false;
    bool path = false, date = false, game = false, tip = false, catalogue = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        std::string value;
        auto take = [&](const char* key, bool& seen, std::string& into) {
            if (seen || !line.starts_with(key)) return true;
            seen = true;
            return unescape(std::string_view(line).substr(std::string_view(key).size()), into);
        };
        if (!take("Path=", path, e.original) || !take("X-Pelikonsti-Game=", game, e.game_name) ||
            !take("X-Pelikonsti-Tip=", tip, e.tip_path) ||
            !take("X-Pelikonsti-Catalogue=", catalogue, e.catalogue))
            return false;
        if (!date && line.starts_with("DeletionDate=")) {
            date = true;
            e.deleted_at = line.substr(13);
        }
        if (e.removed_ns == 0 && line.starts_with("X-Pelikonsti-Removed="))
            e.removed_ns = std::atoll(line.c_str() + 21);
    }
    if (!(path && date && game && tip && catalogue)) return false;
    if (!e.original.starts_with('/')) e.original = (base == "/" ? "" : base) + "/" + e.original;
    e.game_name = as_cp437(e.game_name);
    e.tip_path = as_cp437(e.tip_path);
    return true;
}

// Makes the entry in Trash `t`: the info file under a free name, then the copy.
int put_in(const TrashDir& t, const std::string& content, TrashEntry& e, std::string& detail) {
    if (!make_trash_dirs(t)) {
        detail = t.dir + ": roskakoria ei voi tehdä";
        return error_access_denied;
    }
    size_t slash = e.original.rfind('/');
    std::string name = e.original.substr(slash + 1);
    // After the tip file's own name, one that this process alone makes: a Trash that holds many
    // removals of one name costs one more try, not one for each of them.
    const std::string own = name + "." + std::to_string(getpid());
    for (int n = 0; n < 10000; ++n) {
        std::string taken = n == 0 ? name : n == 1 ? own : own + "-" + std::to_string(n);
        e.info_file = t.dir + "/info/" + taken + info_suffix;
        e.file = t.dir + "/files/" + taken;
        bool exists = false;
        int error = create_file_flushed(e.info_file, info_text(e, t.base), 0600, exists);
        if (exists) continue;
        if (error != 0) {
            detail = e.info_file + ": " + error_number_reason(error);
            return error;
        }
        error = create_file_flushed(e.file, content, 0600, exists);
        if (exists) {
            unlink(e.info_file.c_str());
            continue;
        }
        // Only what this run made is taken back: a name under files/ that another program
        // holds is never removed.
        const bool made_file = error == 0;
        if (error == 0) error = sync_directory_of(e.file);
        if (error == 0) error = sync_directory_of(e.info_file);
        if (error != 0) {
            if (made_file) unlink(e.file.c_str());
            unlink(e.info_file.c_str());
            detail = (made_file ? e.info_file : e.file) + ": " + error_number_reason(error);
        }
        return error;
    }
    detail = t.dir + ": roskakorissa ei ole vapaata nimeä";
    return error_access_denied;
}

}  // namespace

int put_in_trash(const std::string& file, const std::string& game_name, const std::string& tip_path,
                 TrashEntry& entry, std::string& detail) {
    std::string content;
    if (int error = read_whole_file(file, content); error != 0) {
        detail = catalogue_file_detail(tip_path, error_number_reason(error));
        return error;
    }
    entry = TrashEntry{};
    entry.original = Catalogue.program_dir + "/" + file;
    entry.game_name = game_name;
    entry.tip_path = tip_path;
    entry.catalogue = Catalogue.program_dir;
    entry.deleted_at = deletion_date();
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    entry.removed_ns = static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
    std::vector<TrashDir> dirs = trash_dirs();
    if (dirs.empty()) {
        detail = "Roskakoria ei löydy: XDG_DATA_HOME ja HOME puuttuvat";
        return error_path_not_found;
    }
    int error = 0;
    for (const TrashDir& t : dirs) {
        error = put_in(t, content, entry, detail);
        if (error == 0) return 0;
    }
    return error;
}

int removed_games(const std::string& game_name, std::vector<TrashEntry>& found,
                  std::string& detail) {
    found.clear();
    for (const TrashDir& t : trash_dirs()) {
        std::string dir = t.dir + "/info";
        DIR* info = opendir(dir.c_str());
        if (info == nullptr && errno == ENOENT) continue;
        if (info == nullptr) {
            detail = dir + ": " + system_reason(errno);
            return file_error(errno, FileAccess::read);
        }
        int error = 0;
        while (const dirent* d = readdir(info)) {
            std::string name = d->d_name;
            if (!name.ends_with(info_suffix) || name.size() == sizeof info_suffix - 1) continue;
            std::string text;
            TrashEntry e;
            e.info_file = dir + "/" + name;
            e.file = t.dir + "/files/" + name.substr(0, name.size() - (sizeof info_suffix - 1));
            error = read_whole_file(e.info_file, text);
            if (error != 0) {
                detail = e.info_file + ": " + error_number_reason(error);
                break;
            }
            if (!parse_info(text, t.base, e)) continue;
            if (e.catalogue == Catalogue.program_dir && e.game_name == game_name)
                found.push_back(e);
        }
        closedir(info);
        if (error != 0) return error;
    }
    std::stable_sort(found.begin(), found.end(), [](const TrashEntry& a, const TrashEntry& b) {
        return a.deleted_at != b.deleted_at ? a.deleted_at > b.deleted_at
                                            : a.removed_ns > b.removed_ns;
    });
    return 0;
}

int remove_from_trash(const TrashEntry& entry) {
    if (unlink(entry.file.c_str()) != 0 && errno != ENOENT)
        return file_error(errno, FileAccess::write);
    if (unlink(entry.info_file.c_str()) != 0 && errno != ENOENT)
        return file_error(errno, FileAccess::write);
    return sync_directory_of(entry.info_file);
}
