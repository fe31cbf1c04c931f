// The held run-time error and the ways a program ends, behind the functions of failure.h.
#include "console/failure.h"

namespace {

struct FailureState {
    int held_error = 0;  // error of a failed file operation not yet reported; 0 when none
    std::string report;  // the text for standard error once the terminal is given back
};
FailureState Failure;

}  // namespace

int held_error() {
    return Failure.held_error;
}

void hold_error(int code) {
    if (Failure.held_error == 0) Failure.held_error = code;
}

void replace_held_error(int code) {
    Failure.held_error = code;
}

void clear_failure() {
    Failure = FailureState{};
}

const std::string& failure_report() {
    return Failure.report;
}

void report_internal_error(std::string_view what) {
    Failure.report = "Internal error: " + std::string(what);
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
