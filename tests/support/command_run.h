// A real program run without a terminal, for the tests of konstiko's commands: its standard
// input given as bytes, its standard output and error read back whole, its exit code; every
// run bounded by a timeout, after which it is killed.
#pragma once

#include <string>
#include <vector>

struct CommandRun {
    int exit_code = -1;  // or 128 + the signal that ended it; -1 when it could not start
    std::string out;     // its standard output
    std::string err;     // its standard error
};

// Runs `argv` (argv[0] a path) in `cwd` with the test's environment, less PELIKONSTI_DIR,
// XDG_DATA_HOME, VISUAL and EDITOR, and `env` ("NAME=value") set over it, `input` on standard
// input; kills it after `timeout_ms`.
CommandRun run_command(const std::vector<std::string>& argv, const std::string& cwd,
                       const std::vector<std::string>& env = {}, const std::string& input = {},
                       int timeout_ms = 30000);
