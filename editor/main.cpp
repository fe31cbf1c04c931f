// konstiko, the catalogue editor: started in the catalogue's directory, without arguments.
#include "console/tty.h"
#include "editor/konstiko.h"

int main() {
    ConsoleBackend* terminal = open_terminal_backend("konstiko", false);
    if (terminal == nullptr) return 1;
    return run_console_program(*terminal, run_konstiko);
}
