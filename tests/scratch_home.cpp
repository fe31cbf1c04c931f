// Every test program runs with a home directory of its own, made afresh in TMPDIR and removed at
// the end, and without XDG_DATA_HOME, so that no run of the programs touches the user's own data:
// a removed game's tip goes to the scratch home's Trash, a first start's catalogue is made there.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

struct ScratchHome {
    std::string dir;
    ScratchHome() {
        const char* tmp = getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/pk-home-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return;
        dir = pattern;
        setenv("HOME", dir.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
    }
    ~ScratchHome() {
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
};
const ScratchHome scratch_home;

}  // namespace
