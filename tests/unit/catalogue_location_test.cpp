// Finding the catalogue: PELIKONSTI_DIR before a catalogue in the current directory (any one of
// its files, in any case) before the user's own, and a PELIKONSTI_DIR that names no directory
// an error that says so. Each case runs in a directory tree of its own, with the environment
// and the current directory put back after it.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "catalogue/catalogue_location.h"
#include "catalogue/catalogue_path.h"
#include "support/test_catalogue.h"

namespace {

namespace fs = std::filesystem;

// The variables that choose the catalogue, set for one case and put back after it.
class LocationEnvironment {
  public:
    LocationEnvironment() {
        for (const char* name : {"PELIKONSTI_DIR", "XDG_DATA_HOME", "HOME"}) {
            const char* v = getenv(name);
            saved_[index(name)] = v != nullptr ? std::optional<std::string>(v) : std::nullopt;
            unsetenv(name);
        }
        if (getcwd(cwd_, sizeof cwd_) == nullptr) cwd_[0] = '\0';
    }
    ~LocationEnvironment() {
        for (const char* name : {"PELIKONSTI_DIR", "XDG_DATA_HOME", "HOME"}) {
            const auto& v = saved_[index(name)];
            if (v) {
                setenv(name, v->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
        if (cwd_[0] != '\0' && chdir(cwd_) != 0) ADD_FAILURE() << "chdir back";
    }

  private:
    static int index(const std::string& name) {
        return name == "PELIKONSTI_DIR" ? 0 : name == "XDG_DATA_HOME" ? 1 : 2;
    }
    std::optional<std::string> saved_[3];
    char cwd_[PATH_MAX];
};

TEST(CatalogueLocation, TheRuleInItsOrder) {
    struct Case {
        const char* what;
        const char* cwd_file;        // a file in the current directory, or null
        const char* pelikonsti_dir;  // PELIKONSTI_DIR below the case's root, or null
        const char* xdg_data_home;   // XDG_DATA_HOME as set (a relative one is ignored), or null
        const char* existing;        // a directory below the root made before the start
        const char* expected;        // the catalogue found, below the root
    };
    const Case cases[] = {
        {"a catalogue in the current directory, CFG spelt small", "cwd/cfg", nullptr, nullptr,
         "home/.local/share/pelikonsti/luettelo", "cwd"},
        {"the game list in a small-letter directory", "cwd/a/AZLISTA", nullptr, nullptr,
         "home/.local/share/pelikonsti/luettelo", "cwd"},
        {"only the tip list", "cwd/T/tiednim", nullptr, nullptr,
         "home/.local/share/pelikonsti/luettelo", "cwd"},
        {"PELIKONSTI_DIR before the current directory", "cwd/CFG", "mine", nullptr, "mine", "mine"},
        {"a file that is no catalogue file", "cwd/README", nullptr, nullptr,
         "home/.local/share/pelikonsti/luettelo", "home/.local/share/pelikonsti/luettelo"},
        {"XDG_DATA_HOME", nullptr, nullptr, "ROOT/data", "data/pelikonsti/luettelo",
         "data/pelikonsti/luettelo"},
        {"a relative XDG_DATA_HOME is ignored", nullptr, nullptr, "data",
         "data/pelikonsti/luettelo", "home/.local/share/pelikonsti/luettelo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocationEnvironment env;
        TempCatalogue root;
        fs::create_directories(root.path + "/cwd");
        fs::create_directories(root.path + "/home/.local/share/pelikonsti/luettelo");
        fs::create_directories(root.path + "/" + c.existing);
        if (c.cwd_file != nullptr) root.write(c.cwd_file, "");
        setenv("HOME", (root.path + "/home").c_str(), 1);
        if (c.pelikonsti_dir != nullptr)
            setenv("PELIKONSTI_DIR", (root.path + "/" + c.pelikonsti_dir).c_str(), 1);
        if (c.xdg_data_home != nullptr) {
            std::string xdg = c.xdg_data_home;
            if (xdg.starts_with("ROOT")) xdg = root.path + xdg.substr(4);
            setenv("XDG_DATA_HOME", xdg.c_str(), 1);
        }
        ASSERT_EQ(chdir((root.path + "/cwd").c_str()), 0);
        CatalogueLocation found = locate_catalogue();
        EXPECT_EQ(found.error, 0) << found.detail;
        EXPECT_EQ(found.dir, fs::canonical(root.path + "/" + c.expected).string());
        EXPECT_EQ(found.made_from, "");
    }
}

TEST(CatalogueLocation, PelikonstiDirThatIsNoDirectoryIsAnErrorAndIsNotMade) {
    struct Case {
        const char* what;
        const char* name;
        int reason;
    };
    for (const Case& c :
         {Case{"missing", "missing/dir", ENOENT}, Case{"a file", "file", ENOTDIR}}) {
        SCOPED_TRACE(c.what);
        LocationEnvironment env;
        TempCatalogue root;
        root.write("file", "");
        root.write("CFG", "");  // a catalogue in the current directory does not count then
        std::string named = root.path + "/" + c.name;
        setenv("PELIKONSTI_DIR", named.c_str(), 1);
        ASSERT_EQ(chdir(root.path.c_str()), 0);
        CatalogueLocation found = locate_catalogue();
        EXPECT_EQ(found.dir, "");
        EXPECT_EQ(found.error, 3);
        EXPECT_EQ(found.detail, "PELIKONSTI_DIR=" + named + ": " + std::strerror(c.reason));
        EXPECT_FALSE(fs::exists(root.path + "/missing"));
    }
}

// A user's catalogue that cannot be made says why, and leaves nothing half made.
TEST(CatalogueLocation, UsersCatalogueThatCannotBeMadeIsAnError) {
    LocationEnvironment env;
    TempCatalogue root;
    root.write("data", "a file where the data directory should be");
    setenv("XDG_DATA_HOME", (root.path + "/data").c_str(), 1);
    fs::create_directories(root.path + "/cwd");
    ASSERT_EQ(chdir((root.path + "/cwd").c_str()), 0);
    CatalogueLocation found = locate_catalogue();
    EXPECT_EQ(found.dir, "");
    EXPECT_EQ(found.error, 3);
    EXPECT_NE(found.detail.find(root.path + "/data/pelikonsti/luettelo"), std::string::npos)
        << found.detail;
    EXPECT_TRUE(fs::is_empty(root.path + "/cwd"));
    EXPECT_TRUE(fs::is_regular_file(root.path + "/data"));
}

}  // namespace
