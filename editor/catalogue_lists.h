// The two lists as the editor changes them: read under the lock and refused, with a message,
// when writing them back would not give what was read; and an update committed only when no
// other program has changed them since.
#pragma once

#include <vector>

#include "editor/catalogue_update.h"

// Reads both lists into `lists`; ends with a message when they are not parallel, hold a
// character that code page 437 lacks (writing them back would lose it), text after a Ctrl-Z or
// an LF without its CR, or when a list's directory takes no new file; with the run-time error
// 5 when a list is write-protected.
void read_parallel_lists(CatalogueLists& lists, const char* location);
// Carries out the update unless a file it writes has changed since it was read (another
// program changed the lists while the questions waited), which ends the run with a message.
void commit_unless_changed(const std::vector<UpdateStep>& steps, const char* location);
