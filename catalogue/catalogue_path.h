// Catalogue paths: the program directory that both programs find and record once, the
// catalogue's two lists and its capacity, and the DOS form of its paths ("a\azlista",
// "S\SBALL", a backslash between the parts), found under the program directory without regard
// to the case of the names. Names in the file system are UTF-8: a path's letters such as "\x84"
// (ä) name a file whose name is their UTF-8 form, and a name stored in code page 437 bytes is
// found as well. A path that would lead outside the program directory names no catalogue file.
#pragma once

#include <string>
#include <string_view>

struct CatalogueState {
    std::string program_dir;  // the catalogue's absolute path (see catalogue_location.h)
};
extern CatalogueState Catalogue;

// The program directory's path followed by a slash ("./" before it is recorded): what a file
// at the top of the catalogue (the journal, the lock file) is named after.
std::string program_dir_prefix();

constexpr int catalogue_capacity = 786;  // games that the browser can list
constexpr char game_list_path[] = "a\\azlista";
constexpr char tip_list_path[] = "t\\tiednim";

struct ResolvedPath {
    std::string path;  // the file on this system; empty when error is set
    // 0, or the run-time error number (2 file not found, 3 path not found, or the error of a
    // directory that could not be read, such as 4 too many open files)
    int error = 0;
    int system_error = 0;  // the errno behind error, for its reason (ENOENT when not found)
};

// Whether two code page 437 names are equal when the case of letters does not count: A-Z, and
// the letters that the code page has in both cases (ä Ä, ö Ö, å Å and the like).
bool equal_folded(std::string_view a, std::string_view b);
// Finds `dos_path` under the program directory. It may be relative ("a\azlista") or the
// program directory's own path followed by a backslash and a relative path, as the browser
// builds its full paths. Each part is matched exactly first (its UTF-8 form, then its code page
// 437 bytes), then without regard to case. With `for_create` the last part need not exist (a
// new file then gets the part's UTF-8 form as its name).
ResolvedPath resolve_catalogue_path(std::string_view dos_path, bool for_create = false);
// `dos_path` as a user would type it in the program directory, in UTF-8: the parts found there
// spelt as they are on disk, the rest as written, joined with "/".
std::string catalogue_display_path(std::string_view dos_path);
// The detail line of a failed operation on catalogue file `dos_path`: the file, the system's
// reason `reason`, and the catalogue it was looked for in.
std::string catalogue_file_detail(std::string_view dos_path, const std::string& reason);
