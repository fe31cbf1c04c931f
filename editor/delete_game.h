// The interactive deletion of a game: its prompt, the removal and the message that ends the run.
#pragma once

#include "editor/catalogue_update.h"

// Asks for a game's name and removes it from `lists` (both lists as read under the lock) with
// its tip file; ends the program.
[[noreturn]] void delete_game(const CatalogueLists& lists);
