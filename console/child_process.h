// Starting another program: the one place that sets up a child's signals and standard streams,
// for the text editor, the print commands and the test console alike.
#pragma once

#include <sys/types.h>

// Where a child's standard streams lead besides the program's own.
struct ChildStreams {
    int input_fd = -1;            // its standard input, or -1 for the program's own
    bool discard_output = false;  // its standard output and error go to /dev/null
    int output_fd = -1;           // else, when not -1, both go to this descriptor
};

// Runs `argv` (argv[0] searched in PATH) and waits for it to end. The child starts with every
// signal at its default action and none blocked, whatever this program ignores, catches or
// blocks, as a program started from a shell expects. Returns 0 with the wait status in
// `status`, or the errno of the failed start or wait with `status` -1.
int run_child_process(const char* const argv[], const ChildStreams& streams, int& status);
// Starts `argv` as run_child_process does, without waiting for it; returns 0 with its process
// id in `pid`, or the errno of the failed start.
int start_child_process(const char* const argv[], const ChildStreams& streams, pid_t& pid);
