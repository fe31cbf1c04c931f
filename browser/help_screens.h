// The list's key help, drawn inside the list window, and the information screen in the tall
// mode. Both bring the list back with the same game selected.
#pragma once

// F1 in the list: the keys of the list, until any key.
void show_list_key_help();
// Alt-M in the list: the information screen, until Enter; where the window cannot show it, the
// notice that stands for it, until any key.
void show_info_screen();
