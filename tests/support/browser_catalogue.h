// The end-to-end tests' catalogue: numbered games with the default CFG in a temporary
// directory, and the real programs started on it in a pseudo-terminal.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "support/pty_session.h"
#include "support/test_catalogue.h"

// The options that start the editor in the directory `dir`, in the 80x50 terminal it needs.
PtyOptions editor_options(const std::string& dir);

// A catalogue of `games` numbered games whose first tip has `tip_lines` lines "rivi 1",
// "rivi 2", ..., with the default CFG.
struct BrowserCatalogue {
    explicit BrowserCatalogue(int games = 20, int tip_lines = 3);
    // The options that start the browser in the catalogue's directory in a terminal of `rows`
    // by `cols`.
    PtyOptions browser(int rows = 25, int cols = 80) const;
    // Starts the browser in `pty` and waits till its list shows.
    testing::AssertionResult start(PtySession& pty, int rows = 25, int cols = 80) const;

    TempCatalogue dir;
};
