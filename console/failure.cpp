// The held run-time error and the ways a program ends.
#include "console/failure.h"

FailureState Failure;

void hold_error(int code) {
    if (Failure.held_error == 0) Failure.held_error = code;
}

void runtime_error(int code, const char* location) {
    Failure.report = "Runtime error " + std::to_string(code) + " at " + location + ".";
    throw ProgramExit{code};
}

void check_io(const char* location) {
    if (Failure.held_error != 0) runtime_error(Failure.held_error, location);
}

void end_program(int code) {
    throw ProgramExit{code};
}
