// The program directory, and finding catalogue paths on a case-sensitive file system. A path
// is split at its backslashes and each part is looked up in the directory found so far: the
// name in UTF-8 or as its code page 437 bytes if it exists, else a name that equals it when the
// case of letters does not count (cp437_fold_case). A directory entry is compared as code page
// 437: a name that is valid UTF-8 is decoded (one with a character that the code page lacks
// matches nothing), any other name is taken as code page 437 bytes, as an older catalogue
// stored them. Nothing but the syntax of the path keeps it inside the program directory: a part
// may not be empty, "..", hold a "/" or a NUL, and the first part may not be a drive ("C:").
// Where the catalogue's own entries (symbolic links, say) lead is the owner's business.
#include "catalogue/catalogue_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "catalogue/file_io.h"
#include "console/cp437.h"

CatalogueState Catalogue;

std::string program_dir_prefix() {
    const std::string& home = Catalogue.program_dir;
    return (home.empty() ? std::string(".") : home) + "/";
}

namespace {

// A directory entry's name as code page 437; false when it is UTF-8 with a character that the
// code page lacks.
bool name_as_cp437(std::string_view name, std::string& out) {
    out.clear();
    for (size_t i = 0; i < name.size();) {
        uint8_t b = static_cast<uint8_t>(name[i]);
        if (b < 0x80) {
            out += name[i++];
            continue;
        }
        size_t length = 0;
        long c =
            decode_utf8(reinterpret_cast<const uint8_t*>(name.data()) + i, name.size() - i, length);
        if (c < 0) {
            out.assign(name);  // not UTF-8: code page 437 bytes
            return true;
        }
        int mapped = c == 0xA0 ? 255 : unicode_to_cp437(static_cast<char32_t>(c));
        if (mapped < 0) return false;
        out += static_cast<char>(mapped);
        i += length;
    }
    return true;
}

// True when `part` can name an entry of a directory inside the program directory.
bool is_valid_part(std::string_view part, bool first) {
    if (part.empty() || part == "..") return false;
    if (part.find('/') != std::string_view::npos || part.find('\0') != std::string_view::npos)
        return false;
    bool drive = part.size() >= 2 && part[1] == ':' &&
                 ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
    return !(first && drive);
}

// True when `path` exists; with `want_dir`, only when it is a directory (links followed).
bool entry_exists(const std::string& path, bool want_dir) {
    struct stat st;
    if (want_dir) return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return lstat(path.c_str(), &st) == 0;
}

// Finds `part` in the directory `dir` and stores its name as it is on disk in `found`. Of
// several names that differ from `part` only in case the smallest is taken, so that the
// choice does not depend on the order of the directory. A directory that cannot be read is
// not one without the name: false with its errno in `unreadable`.
bool find_entry(const std::string& dir, std::string_view part, bool want_dir, std::string& found,
                int& unreadable) {
    unreadable = 0;
    const std::string utf8 = cp437_as_utf8(part);
    const bool ascii = utf8 == part;  // the UTF-8 form differs only in bytes of 0x80 and above
    for (const std::string& name : {utf8, std::string(part)}) {
        if (entry_exists(dir + "/" + name, want_dir)) {
            found = name;
            return true;
        }
        // A name of plain ASCII has one form: it need not be looked for twice.
        if (ascii) break;
    }
    // Of the names that differ from a name of plain ASCII only in case, the one in capitals is
    // the smallest, which the search below would take: where it exists, the directory need not
    // be read.
    if (ascii) {
        std::string capitals(part);
        for (char& c : capitals)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (capitals != part && entry_exists(dir + "/" + capitals, want_dir)) {
            found = capitals;
            return true;
        }
    }
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        unreadable = errno;
        return false;
    }
    bool any = false;
    std::string as_cp437;
    while (const dirent* e = readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == ".." || !name_as_cp437(name, as_cp437) ||
            !equal_folded(as_cp437, part))
            continue;
        if (any && name >= found) continue;
        if (!entry_exists(dir + "/" + std::string(name), want_dir)) continue;
        found = name;
        any = true;
    }
    closedir(d);
    return any;
}

}  // namespace

bool equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (cp437_fold_case(static_cast<uint8_t>(a[i])) !=
            cp437_fold_case(static_cast<uint8_t>(b[i])))
            return false;
    return true;
}

namespace {

// The parts of `dos_path` below the program directory.
std::vector<std::string_view> catalogue_parts(std::string_view dos_path) {
    const std::string& home = Catalogue.program_dir;
    std::string_view relative = dos_path;
    if (!home.empty() && dos_path.size() > home.size() &&
        dos_path.compare(0, home.size(), home) == 0 && dos_path[home.size()] == '\\')
        relative = dos_path.substr(home.size() + 1);

    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        size_t end = relative.find('\\', start);
        parts.push_back(relative.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

}  // namespace

ResolvedPath resolve_catalogue_path(std::string_view dos_path, bool for_create) {
    const std::string& home = Catalogue.program_dir;
    std::vector<std::string_view> parts = catalogue_parts(dos_path);
    std::string path = home.empty() ? std::string(".") : home;
    for (size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        int missing = last ? 2 : 3;
        if (!is_valid_part(parts[i], i == 0)) return {"", missing, ENOENT};
        std::string name;
        int unreadable = 0;
        if (!find_entry(path, parts[i], !last, name, unreadable)) {
            if (unreadable != 0) return {"", file_error(unreadable, FileAccess::read), unreadable};
            if (!(last && for_create)) return {"", missing, ENOENT};
            name = cp437_as_utf8(parts[i]);
        }
        if (path.back() != '/') path += '/';
        path += name;
    }
    return {path, 0};
}

std::string catalogue_display_path(std::string_view dos_path) {
    const std::string& home = Catalogue.program_dir;
    std::vector<std::string_view> parts = catalogue_parts(dos_path);
    std::string path = home.empty() ? std::string(".") : home;
    std::string shown;
    bool found = true;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string name(parts[i]);
        bool last = i + 1 == parts.size();
        int unreadable = 0;
        found = found && is_valid_part(parts[i], i == 0) &&
                find_entry(path, parts[i], !last, name, unreadable);
        path += "/" + name;
        if (i > 0) shown += '/';
        shown += name;
    }
    return cp437_to_utf8(shown);
}

std::string catalogue_file_detail(std::string_view dos_path, const std::string& reason) {
    std::string dir = Catalogue.program_dir.empty() ? "." : Catalogue.program_dir;
    return catalogue_display_path(dos_path) + ": " + reason + " (luettelo " + dir + ")";
}
