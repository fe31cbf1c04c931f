// The real pelikonsti and konstiko side by side, each in a pseudo-terminal of its own, on one
// catalogue: konstiko deletes or adds a game while the browser is open, and the browser pairs
// every name with its own game's tip, keeps the selection on the game by name, never waits for
// an editor's lock, and ends with the terminal given back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/browser_catalogue.h"

namespace {

// One step of a case: keys typed into one of the two programs, and the text it then shows.
struct Step {
    bool to_editor;  // konstiko, started at its first step; else the browser
    std::string keys;
    std::string shows;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string list_after;  // the list's catalogue, A/AZLISTA, after the case
};

constexpr bool editor = true, browser = false;
const char* const end_key = "\x1b[F";

// The editor's answers that delete the game named `name`.
std::vector<Step> deletion(const std::string& name) {
    return {{editor, "", "HALUATKO P)OISTAA VAI L)ISÄTÄ VINKIN?"},
            {editor, "P", "ANNA POISTETTAVAN PELIN NIMI:"},
            {editor, name + "\r", "POISTETTU."}};
}

TEST(KonstikoBesideTheBrowser, TheBrowserFollowsTheCatalogueByTheGamesNames) {
    std::vector<Step> deleting_the_last = deletion("game 0003");
    deleting_the_last.push_back({browser, end_key, " 3/3 "});
    // The selected game is gone: nothing opens, the list shows the game now last.
    deleting_the_last.push_back({browser, "\r", " 2/2 "});
    deleting_the_last.push_back({browser, "\r", "tip of game 2"});

    std::vector<Step> adding_before = {
        {browser, "\x1b[B", " 2/3 "},
        {editor, "", "HALUATKO P)OISTAA VAI L)ISÄTÄ VINKIN?"},
        {editor, "L", "ANNA UUDEN PELIN NIMI:"},
        {editor, "aaaa\r", "JNE.):"},
        {editor, "a\r", "(MAX. 8 MERKKIÄ):"},
        {editor, "aaaa\r", "(K/E)"},
        {editor, "e", "NE PELIKONSTILLA."},
        {browser, "\r", "tip of game 2"},
        // Back on the viewed game, now the third of four.
        {browser, "\r", " 3/4 "},
    };

    // konstiko holds its lock from its start: the browser goes on without waiting for it.
    std::vector<Step> editor_open = {
        {editor, "", "HALUATKO P)OISTAA VAI L)ISÄTÄ VINKIN?"},
        {browser, "\r", "tip of game 1"},
        {browser, "\r", " 1/3 "},
    };
    for (const Step& s : deletion("game 0001"))
        if (!s.keys.empty()) editor_open.push_back(s);
    editor_open.push_back({browser, "\r", " 1/2 "});
    editor_open.push_back({browser, "\r", "tip of game 2"});

    const Case cases[] = {
        {"the last game deleted, then End and Enter", deleting_the_last,
         "GAME 0001\r\nGAME 0002\r\n"},
        {"a game added before the one viewed", adding_before,
         "AAAA\r\nGAME 0001\r\nGAME 0002\r\nGAME 0003\r\n"},
        {"a deletion from an editor open all the while", editor_open, "GAME 0002\r\nGAME 0003\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserCatalogue catalogue(3);
        for (int i = 1; i <= 3; ++i)
            catalogue.dir.write("G/G000" + std::to_string(i),
                                "tip of game " + std::to_string(i) + "\r\n");
        PtySession list, konstiko;
        ASSERT_TRUE(catalogue.start(list));
        bool editor_started = false;
        for (const Step& s : c.steps) {
            SCOPED_TRACE((s.to_editor ? "konstiko: " : "pelikonsti: ") + s.keys + " -> " + s.shows);
            if (s.to_editor && !editor_started) {
                ASSERT_TRUE(konstiko.start(editor_options(catalogue.dir.path)));
                editor_started = true;
            }
            PtySession& to = s.to_editor ? konstiko : list;
            to.send(s.keys);
            ASSERT_TRUE(to.wait_for_text(s.shows));
        }
        EXPECT_EQ(konstiko.wait_for_exit(), 0);
        EXPECT_EQ(catalogue.dir.read("A/AZLISTA"), c.list_after);
        ASSERT_TRUE(list.wait_for_settle());
        EXPECT_FALSE(list.screen_contains("Runtime error")) << list.screen().dump();
        list.send(list.screen_contains("ENTER=PALUU") ? "\r" : "");
        ASSERT_TRUE(list.wait_for_text("PELIKONSTI V3.5"));
        list.send("\x1b");
        ASSERT_TRUE(list.wait_for_text("KYLLÄ"));
        list.send("\r");
        EXPECT_EQ(list.wait_for_exit(), 0);
        list.pump(50);
        EXPECT_TRUE(terminal_given_back(list));
        EXPECT_EQ(list.all_stderr, "");
    }
}

}  // namespace
