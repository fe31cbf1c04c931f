// The text editor of konstiko: which editor is chosen, the tip file's
// conversion for the edit and back, and the editor started on a real stand-in script with the
// tip path as an argument of its own, in-process on the test console.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/failure.h"
#include "editor/konstiko.h"
#include "editor/text_editor.h"
#include "support/test_catalogue.h"

namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back after it.
class Environment {
  public:
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    void set(const std::string& name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            setenv(name.c_str(), value, 1);
        } else {
            unsetenv(name.c_str());
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(TextEditor, ChosenAsGitChoosesIt) {
    TempCatalogue with_editor;
    with_editor.write("editor", "#!/bin/sh\n");
    fs::permissions(with_editor.path + "/editor", fs::perms::owner_all);
    struct Case {
        const char* visual;
        const char* editor;
        bool editor_on_path;
        std::string expected;
    } cases[] = {
        {"nano -w", "emacs", true, "nano -w"},
        {nullptr, "emacs", true, "emacs"},
        {"", "emacs", true, "emacs"},
        {nullptr, nullptr, true, "editor"},
        {"", "", false, "vi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Environment env;
        env.set("VISUAL", c.visual);
        env.set("EDITOR", c.editor);
        env.set("PATH", c.editor_on_path ? with_editor.path.c_str() : "/nonexistent");
        EXPECT_EQ(chosen_text_editor(), c.expected);
    }
}

TEST(TextEditor, TipFileConvertedForTheEditAndBack) {
    std::string tip = "\r\n\r\n" + std::string(34, ' ') + "\xAE P\x8E\x8E \xAF";
    std::string utf8 = "\n\n" + std::string(34, ' ') + "« PÄÄ »";
    EXPECT_EQ(tip_text_for_edit(tip), utf8);
    EXPECT_EQ(tip_text_after_edit(utf8, false), tip);
    // A tip file in UTF-8 is edited as it is and stays UTF-8.
    std::string utf8_tip = "\r\n\r\n" + std::string(34, ' ') + "« PÄÄ €»";
    EXPECT_EQ(tip_text_for_edit(utf8_tip), "\n\n" + std::string(34, ' ') + "« PÄÄ €»");
    EXPECT_EQ(tip_text_after_edit(tip_text_for_edit(utf8_tip), true), utf8_tip);
    EXPECT_EQ(tip_text_for_edit("\xEF\xBB\xBF\xC3\xA4\r\n"), "\xC3\xA4\n");

    std::string every_byte;
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n') every_byte += static_cast<char>(b);
    EXPECT_EQ(tip_text_after_edit(tip_text_for_edit(every_byte), false), every_byte);

    struct Case {
        const char* what;
        std::string edited;
        bool utf8_tip;
        std::string stored;
    } cases[] = {
        {"LF line ends get CR LF", "a\nb\n", false, "a\r\nb\r\n"},
        {"CR LF stays", "a\r\nb", false, "a\r\nb"},
        {"a character the code page lacks", "1 \xE2\x82\xAC\n", false, "1 ?\r\n"},
        {"a byte order mark is dropped", "\xEF\xBB\xBF\xC3\xA4", false, "\x84"},
        {"not UTF-8 stays as it is", "\xE4t\xE4\n", false, "\xE4t\xE4\r\n"},
        {"UTF-8 kept for a UTF-8 tip file", "1 \xE2\x82\xAC\n\xC3\xA4", true,
         "1 \xE2\x82\xAC\r\n\xC3\xA4"},
        {"no byte order mark in a UTF-8 tip file", "\xEF\xBB\xBF\xC3\xA4\n", true, "\xC3\xA4\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tip_text_after_edit(c.edited, c.utf8_tip), c.stored);
    }
}

TEST(TextEditor, StartedThroughTheShellWithThePathAsItsOwnArgument) {
    Environment env;
    env.set("VISUAL", "myedit -w");
    env.set("LC_ALL", "C");
    TempCatalogue c;
    c.write_lists({"BALL"}, {"B\\BALL"});
    TestBackend b{TimeOfDay{}, TerminalSize{50, 80}};
    b.keys("Lmonkey\rm\rmonkey\rk");
    EXPECT_EQ(run_editor_in(c.path, b), 0);
    ASSERT_EQ(b.children.size(), 1u);
    EXPECT_EQ(b.children[0], (std::vector<std::string>{"/bin/sh", "-c", "myedit -w \"$@\"",
                                                       "myedit -w", "M/.monkey.konstiko-edit"}));
    EXPECT_EQ(b.screen_leaves, 1);
    EXPECT_EQ(screen_row(Console.screen, 2), "");
    EXPECT_EQ(c.read("M/monkey"), "\r\n\r\n" + std::string(34, ' ') + "\xAE MONKEY \xAF");
    EXPECT_FALSE(c.exists("M/.monkey.konstiko-edit"));
}

TEST(TextEditor, AnEditorThatCannotStartShowsTheInstructions) {
    for (int status : {-1, 127 << 8, 126 << 8}) {
        SCOPED_TRACE(status);
        Environment env;
        env.set("VISUAL", "nonexistent-editor");
        TempCatalogue c;
        c.write_lists({"BALL"}, {"B\\BALL"});
        TestBackend b{TimeOfDay{}, TerminalSize{50, 80}};
        b.child_status = status;
        b.keys("Lmonkey\rm\rmonkey\rK");
        EXPECT_EQ(run_editor_in(c.path, b), 0);
        EXPECT_EQ(b.children.size(), 1u);
        EXPECT_EQ(screen_row(Console.screen, 3), "   cd " + c.path + "/M");
        EXPECT_EQ(screen_row(Console.screen, 4), "   nonexistent-editor monkey");
    }
}

// The editor gets UTF-8 whatever the locale says.
TEST(TextEditor, AStandInEditorEditsTheFileInUtf8) {
    Environment env;
    env.set("LC_ALL", "C");
    TempCatalogue c;
    c.write_lists({"BALL"}, {"B\\BALL"});
    c.write("edit.sh",
            "#!/bin/sh\ncp \"$1\" seen\nprintf '\\nVersio: 1.0 \\303\\244\\n' >> \"$1\"\n");
    fs::permissions(c.path + "/edit.sh", fs::perms::owner_all);
    env.set("VISUAL", (c.path + "/edit.sh").c_str());
    TestBackend b{TimeOfDay{}, TerminalSize{50, 80}};
    b.run_children = true;
    // A file name that a shell would run if the path were spliced into its command.
    b.keys("Lp\x84\x84\rm\r$(touch pw)\rk");
    EXPECT_EQ(run_editor_in(c.path, b), 0);
    EXPECT_EQ(c.read("seen"), "\n\n" + std::string(35, ' ') + "« PÄÄ »");
    EXPECT_EQ(c.read("M/$(touch pw)"),
              "\r\n\r\n" + std::string(35, ' ') + "\xAE P\x8E\x8E \xAF\r\nVersio: 1.0 \x84\r\n");
    EXPECT_FALSE(c.exists("pw"));
    EXPECT_FALSE(c.exists("M/.$(touch pw).konstiko-edit"));
    EXPECT_EQ(c.read("T/TIEDNIM"), "B\\BALL\r\nm\\$(touch pw)\r\n");
    EXPECT_EQ(screen_row(Console.screen, 2), "");
}

// A working copy that a run stopped during the edit left is put back at the next start, in
// the tip file's own encoding; the tip file stays as it was until then.
TEST(TextEditor, AWorkingCopyLeftByACrashIsPutBackAtTheNextStart) {
    struct Case {
        const char* what;
        std::string tip;
        std::string stored;
    } cases[] = {
        {"a code page 437 tip file", "\xAE P\x8E\x8E \xAF", "\xAE P\x8E\x8E \xAF\r\nuusi \x84\r\n"},
        {"a UTF-8 tip file", "« PÄÄ »", "« PÄÄ »\r\nuusi ä\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempCatalogue cat;
        cat.write_lists({"BALL", "P\x8E\x8E"}, {"B\\BALL", "P\\PAA"});
        cat.write("P/PAA", c.tip);
        cat.write("P/.PAA.konstiko-edit", "« PÄÄ »\nuusi ä\n");
        TestBackend b{TimeOfDay{}, TerminalSize{50, 80}};
        b.keys("x");
        EXPECT_EQ(run_editor_in(cat.path, b), 0);
        EXPECT_EQ(cat.read("P/PAA"), c.stored);
        EXPECT_FALSE(cat.exists("P/.PAA.konstiko-edit"));
    }
}

// A copy cannot be matched with a tip list that cannot be read (a directory in its place): it
// stays for a later start, and the run ends with the run-time error before anything is asked.
TEST(TextEditor, AWorkingCopyStaysWhenTheTipListCannotBeRead) {
    TempCatalogue cat;
    cat.write_lists({"P\x8E\x8E"}, {"P\\PAA"});
    cat.write("P/PAA", "vanha");
    cat.write("P/.PAA.konstiko-edit", "uusi\n");
    fs::remove(cat.path + "/T/TIEDNIM");
    fs::create_directory(cat.path + "/T/TIEDNIM");
    TestBackend b{TimeOfDay{}, TerminalSize{50, 80}};
    b.keys("x");
    EXPECT_EQ(run_editor_in(cat.path, b), 5);
    EXPECT_EQ(failure_report(), "Runtime error 5 at recover_catalogue.");
    EXPECT_EQ(cat.read("P/PAA"), "vanha");
    EXPECT_TRUE(cat.exists("P/.PAA.konstiko-edit"));
}

// A catalogue kept in UTF-8 gets its new tip file in UTF-8: the editor is handed the same text
// as for a code page 437 one, not the UTF-8 bytes read as code page 437, and the file comes back
// in UTF-8 with CR LF.
TEST(TextEditor, ANewTipFileInUtf8IsEditedAndKeptInUtf8) {
    Environment env;
    env.set("LC_ALL", "C.UTF-8");
    TempCatalogue c;
    c.write_lists({}, {});
    c.write("A/AZLISTA", "\xC3\x84S\r\n");  // ÄS
    c.write("T/TIEDNIM", "A\\AS\r\n");
    c.write("edit.sh",
            "#!/bin/sh\ncp \"$1\" seen\nprintf '\\nVersio: 1.0 \\303\\244\\n' >> \"$1\"\n");
    fs::permissions(c.path + "/edit.sh", fs::perms::owner_all);
    env.set("VISUAL", (c.path + "/edit.sh").c_str());
    TestBackend b{TimeOfDay{}, TerminalSize{50, 80}};
    b.run_children = true;
    b.keys("Lp\x84\x84\rP\rPAA\rk");
    EXPECT_EQ(run_editor_in(c.path, b), 0);
    EXPECT_EQ(c.read("seen"), "\n\n" + std::string(35, ' ') + "« PÄÄ »");
    EXPECT_EQ(c.read("P/PAA"), "\r\n\r\n" + std::string(35, ' ') +
                                   "\xC2\xAB P\xC3\x84\xC3\x84 \xC2\xBB\r\nVersio: 1.0 "
                                   "\xC3\xA4\r\n");
    EXPECT_EQ(c.read("A/AZLISTA"), "P\xC3\x84\xC3\x84\r\n\xC3\x84S\r\n");
}

}  // namespace
