// Catalogue paths: the DOS form that the catalogue uses ("a\azlista", "S\SBALL", a backslash
// between the parts, code page 437), found under the program directory without regard to the
// case of the names. Names in the file system are UTF-8: a path's letters such as "\x84" (ä)
// name a file whose name is their UTF-8 form, and a name stored in code page 437 bytes is found
// as well. A path that would lead outside the program directory names no catalogue file.
#pragma once

#include <string>
#include <string_view>

struct CatalogueState {
    std::string program_dir;  // absolute path of the directory the program started in
};
extern CatalogueState Catalogue;

struct ResolvedPath {
    std::string path;  // the file on this system; empty when error is set
    int error = 0;     // 0, or the run-time error number (2 file not found, 3 path not found)
};

// Whether two code page 437 names are equal when the case of letters does not count: A-Z, and
// the letters that the code page has in both cases (ä Ä, ö Ö, å Å and the like).
bool same_name_without_case(std::string_view a, std::string_view b);

// Finds `dos_path` under the program directory. It may be relative ("a\azlista") or the
// program directory's own path followed by a backslash and a relative path, as the browser
// builds its full paths. Each part is matched exactly first (its UTF-8 form, then its code page
// 437 bytes), then without regard to case. With `for_create` the last part need not exist (a
// new file then gets the part's UTF-8 form as its name).
ResolvedPath resolve_catalogue_path(std::string_view dos_path, bool for_create = false);
