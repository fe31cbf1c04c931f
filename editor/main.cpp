// konstiko, the catalogue editor: --help, --version, or the editor on its catalogue.
#include "console/program_options.h"
#include "console/tty.h"
#include "editor/konstiko.h"

int main(int argc, char** argv) {
    int code = handle_command_line(argc, argv, "konstiko", konstiko_help());
    if (code >= 0) return code;
    ConsoleBackend* terminal = open_terminal_backend("konstiko", false);
    if (terminal == nullptr) return 1;
    return run_console_program(*terminal, run_konstiko);
}
