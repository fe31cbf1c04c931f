// The end-to-end catalogue and the options that start the programs on it.
#include "support/browser_catalogue.h"

PtyOptions editor_options(const std::string& dir) {
    // Only the rows are set here; the width is left to the default of PtyOptions.
    return {.argv = {PK_KONSTIKO_BIN}, .cwd = dir, .rows = 50};
}

BrowserCatalogue::BrowserCatalogue(int games, int tip_lines) {
    dir.write_lists(numbered_games(games), numbered_tips(games));
    std::string tip;
    for (int i = 1; i <= tip_lines; ++i)
        tip += "rivi " + std::to_string(i) + "\r\n";
    // This is the first game's tip file, so the lines made above are what it shows; with
    // `tip_lines` 0 it is written empty.
    dir.write("G/G0001", tip);
    dir.write_default_cfg();
}

PtyOptions BrowserCatalogue::browser(int rows, int cols) const {
    return {.argv = {PK_PELIKONSTI_BIN}, .cwd = dir.path, .rows = rows, .cols = cols};
}

testing::AssertionResult BrowserCatalogue::start(PtySession& pty, int rows, int cols) const {
    // Success here means only that the exec worked, not that anything is drawn yet, so the wait
    // for the title must follow.
    testing::AssertionResult started = pty.start(browser(rows, cols));
    if (!started) return started;
    return pty.wait_for_text("PELIKONSTI V3.5");
}
