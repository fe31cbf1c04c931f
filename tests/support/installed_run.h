// What the installation tests share: a shell command run with its output kept in a log, and
// konstiko, as installed, asked to remove one game from the user's catalogue.
#pragma once

#include <filesystem>
#include <string>

#include "support/pty_session.h"

// Runs `command` in the shell with its output in `log`; returns its exit code, or -1.
int run_shell(const std::string& command, const std::filesystem::path& log);

// Starts the konstiko that `o` names in a 50-row terminal, removes `game` with P and checks that
// it says so, ends with 0 and writes nothing to standard error. Call it under
// ASSERT_NO_FATAL_FAILURE.
void remove_with_konstiko(PtyOptions o, const std::string& game);
