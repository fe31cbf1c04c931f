// pelikonsti, the tip browser: --help, --version, or the browser on its catalogue.
#include "browser/pelikonsti.h"
#include "console/program_options.h"
#include "console/tty.h"

int main(int argc, char** argv) {
    int code = handle_command_line(argc, argv, "pelikonsti", pelikonsti_help());
    if (code >= 0) return code;
    ConsoleBackend* terminal = open_terminal_backend("pelikonsti", true);
    if (terminal == nullptr) return 1;
    return run_console_program(*terminal, run_pelikonsti);
}
