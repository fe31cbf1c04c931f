// The shell runs and the konstiko removal that the installation tests share.
#include "support/installed_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

int run_shell(const std::string& command, const std::filesystem::path& log) {
    // The braces make the redirection cover each command of a list; `log` must hold no single
    // quote.
    int status = std::system(("{ " + command + "; } >'" + log.string() + "' 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void remove_with_konstiko(PtyOptions o, const std::string& game) {
    o.rows = 50;
    PtySession editor;
    ASSERT_TRUE(editor.start(o));
    // The keys are sent only once the menu shows.
    ASSERT_TRUE(editor.wait_for_text("L)IS"));
    editor.send("P");
    editor.send(game + "\r");
    ASSERT_TRUE(editor.wait_for_text(game + " POISTETTU."));
    // No key to quit is sent: konstiko must end by itself after the removal. This wait also drains
    // standard error, so it must come before the check below.
    EXPECT_EQ(editor.wait_for_exit(), 0);
    EXPECT_EQ(editor.all_stderr, "");
}
