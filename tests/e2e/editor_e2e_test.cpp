// The real konstiko in an 80x50 pseudo-terminal, read through libvterm: an addition that starts
// a stand-in text editor (a script that appends a line), an addition left to do by hand, a
// deletion, a second editor that finds the catalogue busy, and the terminal given back as it
// was after each of them.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "editor/catalogue_update.h"
#include "support/browser_catalogue.h"

namespace {

namespace fs = std::filesystem;

// One catalogue on disk and one terminal session running the editor on it. Members are destroyed
// in reverse order, so the session goes before the catalogue that the program works in.
struct Editor {
    TempCatalogue catalogue;
    PtySession pty;

    Editor() {
        // Entries pair up by position: the second name belongs to the second tip path, and the
        // backslash path K\KARATE is the file K/KARATE on disk.
        catalogue.write_lists({"BALL", "KARATE", "SBALL"}, {"B\\BALL", "K\\KARATE", "S\\SBALL"});
        catalogue.write("K/KARATE", "potkuja\r\n");
    }
    testing::AssertionResult start(std::vector<std::string> env = {}) {
        PtyOptions o = editor_options(catalogue.path);
        o.env = std::move(env);
        auto started = pty.start(o);
        if (!started) return started;
        // Keys sent before this question could reach a terminal that is not yet raw, which would
        // turn Enter into a line feed.
        return pty.wait_for_text("HALUATKO P)OISTAA VAI L)ISÄTÄ VINKIN?");
    }
    // Types `keys` and waits until the screen shows `next`.
    testing::AssertionResult answer(const std::string& keys, const std::string& next) {
        pty.send(keys);
        return pty.wait_for_text(next);
    }
};

TEST(EditorEndToEnd, AdditionWithAStandInTextEditor) {
    Editor e;
    // The stand-in appends a line and, as an editor that crashed might, leaves the terminal raw:
    // konstiko still gives back the modes it found.
    e.catalogue.write(
        "edit.sh", "#!/bin/sh\nprintf '\\nVersio: 1.0 \\303\\244\\n' >> \"$1\"\nstty raw -echo\n");
    // The script is started as a program through VISUAL, so it needs its execute bit.
    fs::permissions(e.catalogue.path + "/edit.sh", fs::perms::owner_all);
    ASSERT_TRUE(e.start({"VISUAL=" + e.catalogue.path + "/edit.sh"}));
    const VtScreen& s = e.pty.screen();
    EXPECT_TRUE(s.on_alternate_screen());
    // Cells are addressed as column, row, counted from 1: (80, 3) is the right edge and (1, 50)
    // the bottom row.
    EXPECT_EQ(s.cell(2, 2).fg, ansi_of_pc(15));
    EXPECT_EQ(s.cell(2, 2).bg, ansi_of_pc(1));
    EXPECT_EQ(s.cell(80, 3).bg, ansi_of_pc(1));
    EXPECT_EQ(s.cell(1, 4).bg, ansi_of_pc(3));
    EXPECT_EQ(s.cell(1, 50).bg, ansi_of_pc(3));
    // The question's 37 characters fill columns 2 to 38 and one blank follows, which puts the
    // cursor in column 40.
    EXPECT_EQ(s.cursor_x(), 40);
    EXPECT_EQ(s.cursor_y(), 2);

    ASSERT_TRUE(e.answer("l", "ANNA UUDEN PELIN NIMI:"));
    ASSERT_TRUE(e.answer("p\xc3\xa4\xc3\xa4kallo\r", "JNE.):"));
    EXPECT_EQ(s.row_text(7), " ANNA UUDEN PELIN NIMI: pääkallo");
    ASSERT_TRUE(e.answer("p\r", "(MAX. 8 MERKKIÄ):"));
    // Exactly 8 characters, so this also covers the longest name that the prompt allows.
    ASSERT_TRUE(e.answer("paakallo\r", "HALUATKO SIIRTYÄ KIRJOITTAMAAN VINKKIÄ NYT? (K/E)"));
    // Read while the K/E question still waits: the lists are written before any text editor
    // starts. The name is stored in capitals, with Ä as the single byte 8E, and sorted in before
    // SBALL.
    EXPECT_EQ(e.catalogue.read("A/AZLISTA"), "BALL\r\nKARATE\r\nP\x8E\x8EKALLO\r\nSBALL\r\n");
    // The tip path keeps the typed small letters but takes the same third place as its game, which
    // keeps the lists paired.
    EXPECT_EQ(e.catalogue.read("T/TIEDNIM"), "B\\BALL\r\nK\\KARATE\r\np\\paakallo\r\nS\\SBALL\r\n");
    e.pty.send("k");
    EXPECT_EQ(e.pty.wait_for_exit(), 0);
    e.pty.pump(50);
    // The 12-character title after 33 blanks fills columns 34 to 45. The script's UTF-8 ä comes
    // back as the byte 84 and its bare line feeds as CR LF.
    EXPECT_EQ(
        e.catalogue.read("P/paakallo"),
        "\r\n\r\n" + std::string(33, ' ') + "\xAE P\x8E\x8EKALLO \xAF\r\nVersio: 1.0 \x84\r\n");
    EXPECT_TRUE(terminal_given_back(e.pty));
    EXPECT_EQ(e.pty.all_stderr, "");
}

TEST(EditorEndToEnd, AdditionLeftToDoByHand) {
    Editor e;
    ASSERT_TRUE(e.start());
    ASSERT_TRUE(e.answer("L", "ANNA UUDEN PELIN NIMI:"));
    ASSERT_TRUE(e.answer("doom\r", "JNE.):"));
    ASSERT_TRUE(e.answer("d\r", "(MAX. 8 MERKKIÄ):"));
    ASSERT_TRUE(e.answer("doom\r", "(K/E)"));
    e.pty.send("e");
    EXPECT_EQ(e.pty.wait_for_exit(), 0);
    e.pty.pump(50);
    const VtScreen& s = e.pty.screen();
    EXPECT_EQ(s.row_text(2),
              " NYT MENE VINKIN HAKEMISTOON JA AVAA VINKKI TEKSTIEDITORIIN, ELI KIRJOITA:");
    // The answer was a small d, yet the directory on disk is D.
    EXPECT_EQ(s.row_text(3), "   cd " + e.catalogue.path + "/D");
    EXPECT_EQ(s.cell(2, 2).fg, ansi_of_pc(14));
    EXPECT_TRUE(terminal_given_back(e.pty));
    EXPECT_EQ(e.catalogue.read("D/doom"), "\r\n\r\n" + std::string(35, ' ') + "\xAE DOOM \xAF");
}

TEST(EditorEndToEnd, DeletionLeavesItsMessage) {
    Editor e;
    ASSERT_TRUE(e.start());
    ASSERT_TRUE(e.answer("P", "ANNA POISTETTAVAN PELIN NIMI:"));
    // Small letters find the KARATE of the list.
    e.pty.send("karate\r");
    EXPECT_EQ(e.pty.wait_for_exit(), 0);
    e.pty.pump(50);
    const VtScreen& s = e.pty.screen();
    EXPECT_EQ(s.row_text(1), "KARATE POISTETTU.") << s.dump();
    EXPECT_EQ(s.cursor_y(), 2);
    EXPECT_EQ(s.cell(1, 1).fg, ansi_of_pc(14));
    EXPECT_TRUE(terminal_given_back(e.pty));
    EXPECT_EQ(e.catalogue.read("A/AZLISTA"), "BALL\r\nSBALL\r\n");
    EXPECT_EQ(e.catalogue.read("T/TIEDNIM"), "B\\BALL\r\nS\\SBALL\r\n");
    EXPECT_FALSE(e.catalogue.exists("K/KARATE"));
}

TEST(EditorEndToEnd, ASecondEditorFindsTheCatalogueBusy) {
    Editor first;
    ASSERT_TRUE(first.start());
    PtySession second;
    // The first editor is still at its question here, so the catalogue is held even before
    // anything has been chosen.
    ASSERT_TRUE(second.start(editor_options(first.catalogue.path)));
    // Being turned away counts as a normal end, not as a run-time error.
    EXPECT_EQ(second.wait_for_exit(), 0);
    second.pump(50);
    EXPECT_TRUE(second.screen_contains(
        "LUETTELOA MUUTETAAN JO TOISESSA KONSTIKOSSA. YRITÄ MYÖHEMMIN UUDELLEEN."))
        << second.screen().dump();
    EXPECT_EQ(second.termios_snapshot(), second.termios_at_start);

    // The refused start must not have disturbed the first editor, which still completes its
    // deletion.
    ASSERT_TRUE(first.answer("P", "ANNA POISTETTAVAN PELIN NIMI:"));
    first.pty.send("ball\r");
    EXPECT_EQ(first.pty.wait_for_exit(), 0);
    EXPECT_EQ(first.catalogue.read("A/AZLISTA"), "KARATE\r\nSBALL\r\n");
}

}  // namespace
