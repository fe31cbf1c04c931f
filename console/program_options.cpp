// The options of a Unix program, for programs whose work takes no arguments.
#include "console/program_options.h"

#include <cstdio>
#include <cstring>

#ifndef PELIKONSTI_VERSION
#define PELIKONSTI_VERSION "0"
#endif

int handle_command_line(int argc, const char* const argv[], const char* program,
                        const std::string& help) {
    // All arguments are checked before anything is printed, so "--help foo" returns 2 and leaves
    // standard output empty.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "--version") == 0) continue;
        std::fprintf(stderr, "%s: tuntematon argumentti: %s\nKäyttö: %s [--help | --version]\n",
                     program, argv[i], program);
        return 2;
    }
    if (argc < 2) return -1;
    // Only the first argument decides: "--version --help" prints the version.
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(help.c_str(), stdout);
    } else {
        std::printf("%s (PELIKONSTI) %s\n", program, PELIKONSTI_VERSION);
    }
    // Output may still be buffered, so the flush brings out a write error, such as a full disk, as
    // exit code 1.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
