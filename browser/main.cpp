// pelikonsti, the tip browser: started in the catalogue's directory, without arguments.
#include "browser/pelikonsti.h"
#include "console/tty.h"

int main() {
    ConsoleBackend* terminal = open_terminal_backend("pelikonsti", true);
    if (terminal == nullptr) return 1;
    return run_console_program(*terminal, run_pelikonsti);
}
