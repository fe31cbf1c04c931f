// konstiko, the catalogue editor: one of its commands, --help, --version, or the editor on its
// catalogue.
#include "console/program_options.h"
#include "console/tty.h"
#include "editor/commands.h"
#include "editor/konstiko.h"

int main(int argc, char** argv) {
    if (int code = run_konstiko_command(argc, argv); code >= 0) return code;
    int code = handle_command_line(argc, argv, "konstiko", konstiko_help());
    if (code >= 0) return code;
    ConsoleBackend* terminal = open_terminal_backend("konstiko", false);
    if (terminal == nullptr) return 1;
    return run_console_program(*terminal, run_konstiko);
}
