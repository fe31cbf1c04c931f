// The quit confirmation: a yes/no box under the hint bar's "Lopeta" item.
#pragma once

// Asks whether to quit; sets end_word to "LOPPU" (yes) or "0" (no) and repairs the list screen.
void confirm_quit();
