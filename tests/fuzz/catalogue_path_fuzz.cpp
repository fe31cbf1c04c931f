// Fuzzing catalogue path resolution over a program directory of a few letter subdirectories and
// files, with a directory beside it that holds files of the same names. The input is a
// catalogue path, tried as it is and behind the program directory's own path, for reading and
// for creating. Whatever it says, a path found lies inside the program directory: it begins
// with the directory, no part of it is "..", and where it leads on disk (the fixture has no
// links) is inside the directory too. A path found for reading names an entry that exists; one
// found for creating has a directory that exists.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/catalogue_path.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Fixture {
    std::string program_dir;
    std::string real_program_dir;
};

// The program directory "prog" and the directory "prog2" beside it, each with the same entries.
const Fixture& fixture() {
    static const Fixture f = [] {
        Fixture made;
        std::string root = fuzz_scratch_dir();
        for (const char* dir : {"/prog", "/prog2"}) {
            std::string base = root + dir;
            for (const char* sub : {"", "/A", "/a", "/T", "/S", "/S/Sub", "/\x8E"})
                mkdir((base + sub).c_str(), 0755);
            for (const char* file : {"/CFG", "/A/AZLISTA", "/a/azlista", "/T/TIEDNIM", "/S/SBALL",
                                     "/S/Sub/deep", "/\x8E/\x8E"})
                fuzz_write_file(base + file, "x\r\n");
        }
        made.program_dir = root + "/prog";
        char real[PATH_MAX];
        fuzz_check(realpath(made.program_dir.c_str(), real) != nullptr, "no program directory");
        made.real_program_dir = real;
        return made;
    }();
    return f;
}

// Whether `path` is the program directory or lies under it, taken part by part.
bool under(std::string_view path, std::string_view dir) {
    if (path == dir) return true;
    return path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/';
}

bool has_dot_dot_part(std::string_view path) {
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

void check_resolved(std::string_view dos_path, bool for_create) {
    const Fixture& f = fixture();
    ResolvedPath r = resolve_catalogue_path(dos_path, for_create);
    if (r.error != 0) {
        fuzz_check(r.path.empty() && (r.error == 2 || r.error == 3), "an unknown error");
        return;
    }
    fuzz_check(under(r.path, f.program_dir), "a path found outside the program directory");
    fuzz_check(!has_dot_dot_part(r.path), "a path found with a \"..\" part");
    // What exists of it on disk: the entry, or for creating at least its directory.
    std::string existing = r.path;
    struct stat st;
    if (lstat(existing.c_str(), &st) != 0) {
        fuzz_check(for_create, "a path found for reading does not exist");
        existing = existing.substr(0, existing.rfind('/'));
        fuzz_check(stat(existing.c_str(), &st) == 0 && S_ISDIR(st.st_mode),
                   "a path found for creating has no directory");
    }
    char real[PATH_MAX];
    fuzz_check(realpath(existing.c_str(), real) != nullptr, "a path found cannot be followed");
    fuzz_check(under(real, f.real_program_dir), "a path found leads outside the program directory");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Fixture& f = fixture();
    Catalogue.program_dir = f.program_dir;
    std::string dos_path(reinterpret_cast<const char*>(data), size);
    for (const std::string& path : {dos_path, f.program_dir + "\\" + dos_path}) {
        check_resolved(path, false);
        check_resolved(path, true);
    }
    return 0;
}
