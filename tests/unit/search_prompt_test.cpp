// The search prompts of the viewer's menu line and the list's hint bar, cell by cell on the test
// console while the entry is typed: the prompt and the text in the text colour, the rest of the
// entry's cells ready to show what comes, and the cursor visible where the next character goes.
#include <gtest/gtest.h>

#include <string>

#include "console/render.h"
#include "support/test_catalogue.h"

namespace {

// The colours of distinct_colour_cfg.
constexpr int menu = 2, menu_text = 11, list_text = 14, list_bg = 3;
// F3, which asks for a text to find in every tip.
const std::string f3{'\0', '\x3D'};

struct PromptCase {
    const char* name;
    bool in_viewer;      // the viewer's prompt, else the list's
    std::string opener;  // the key that asks for the text
    std::string typed;
    std::string shown;  // the entry as it stands
};

TEST(SearchPrompt, TheEntryShowsAsItIsTypedWithTheCursorAfterIt) {
    const PromptCase cases[] = {
        {"viewer, nothing typed yet", true, "/", "", ""},
        {"viewer, a few letters", true, "/", "aar", "aar"},
        {"viewer, after a backspace", true, "/", "aax\x08", "aa"},
        {"viewer, cleared with ctrl-a", true, "/", "zzz\x01", ""},
        {"viewer, the entry full", true, "/", std::string(70, 'q'), std::string(60, 'q')},
        {"list, nothing typed yet", false, "/", "", ""},
        {"list, a few letters", false, "/", "gam", "gam"},
        {"list, the entry full", false, "/", std::string(70, 'q'), std::string(55, 'q')},
        {"every tip, nothing typed yet", false, f3, "", ""},
        {"every tip, a few letters", false, f3, "aar", "aar"},
    };
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserSetup setup{.cfg = distinct_colour_cfg()};
        if (c.in_viewer) setup.first_tip = "yksi\r\nkaksi\r\n";
        BrowserRun r(setup);
        r.backend.keys(c.opener + c.typed);
        const Screen& s = r.run();
        EXPECT_EQ(r.exit_code, script_ended_exit_code);
        const int fg = c.in_viewer ? menu_text : list_text;
        const int bg = c.in_viewer ? menu : list_bg;
        // The entry's last cell, and the cell after it where the cursor stands once it is full.
        const int entry_end = c.in_viewer ? 68 : 63;
        const std::string text = "HAKU: " + c.shown;
        EXPECT_EQ(screen_text(s, 3, 1, static_cast<int>(text.size())), text) << dump_screen(s);
        for (int x = 3; x <= entry_end + 1; ++x) {
            SCOPED_TRACE("column " + std::to_string(x));
            EXPECT_TRUE(colours_are(s, x, 1, 1, fg, bg)) << dump_screen(s);
        }
        EXPECT_EQ(screen_text(s, 3 + static_cast<int>(text.size()), 1,
                              entry_end + 2 - 3 - static_cast<int>(text.size())),
                  std::string(static_cast<size_t>(entry_end + 2 - 3) - text.size(), ' '));
        EXPECT_EQ(s.cursor_x, 3 + static_cast<int>(text.size()));
        EXPECT_EQ(s.cursor_y, 1);
        EXPECT_TRUE(cursor_visible(s));
    }
}

}  // namespace
