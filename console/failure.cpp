// The held run-time error, its detail, and the ways a program ends, behind the functions of
// failure.h.
#include "console/failure.h"

#include <locale.h>
#include <string.h>

namespace {

struct FailureState {
    int held_error = 0;  // error of a failed file operation not yet reported; 0 when none
    std::string report;  // the text for standard error once the terminal is given back
    std::string detail;  // the report's second line: what failed and the system's reason
    std::string notes;   // lines for standard error at the end that report no failure
};
FailureState Failure;

}  // namespace

int held_error() {
    return Failure.held_error;
}

void hold_error(int code) {
    if (Failure.held_error == 0) Failure.held_error = code;
}

void hold_error(int code, std::string detail) {
    if (Failure.held_error != 0) return;
    Failure.held_error = code;
    if (Failure.detail.empty()) Failure.detail = std::move(detail);
}

void replace_held_error(int code) {
    Failure.held_error = code;
}

void forget_held_error() {
    Failure.held_error = 0;
    Failure.detail.clear();
}

void clear_failure() {
    Failure = FailureState{};
}

const std::string& failure_report() {
    return Failure.report;
}

const std::string& failure_detail() {
    return Failure.detail;
}

const std::string& exit_notes() {
    return Failure.notes;
}

void add_exit_note(std::string_view line) {
    Failure.notes += std::string(line) + "\n";
}

std::string system_reason(int err) {
    // The messages of the user's locale, without changing the program's own locale, which
    // stays "C" for everything else.
    static locale_t messages = newlocale(LC_MESSAGES_MASK, "", static_cast<locale_t>(0));
    return messages != static_cast<locale_t>(0) ? strerror_l(err, messages) : strerror(err);
}

std::string error_number_reason(int code) {
    switch (code) {
        case error_file_not_found:
            return "Tiedostoa ei löydy";
        case error_path_not_found:
            return "Hakemistoa ei löydy";
        case error_too_many_open_files:
            return "Liian monta tiedostoa auki";
        case error_access_denied:
            return "Käyttöoikeus ei riitä";
        case error_disk_read:
            return "Tiedoston lukeminen epäonnistui";
        case error_disk_write:
            return "Kirjoittaminen epäonnistui";
        case error_file_not_open:
            return "Tiedosto ei ole auki";
        case error_invalid_number:
            return "Asetustiedostossa on luku, joka ei ole kokonaisluku";
        default:
            return "Virhe " + std::to_string(code);
    }
}

void report_internal_error(std::string_view what) {
    Failure.report = "Internal error: " + std::string(what);
}

void runtime_error(int code, const char* location, std::string detail) {
    Failure.report = "Runtime error " + std::to_string(code) + " at " + location + ".";
    if (Failure.detail.empty()) Failure.detail = std::move(detail);
    if (Failure.detail.empty()) Failure.detail = error_number_reason(code);
    throw ProgramExit{code};
}

void check_io(const char* location) {
    if (Failure.held_error != 0) runtime_error(Failure.held_error, location);
}

void end_program(int code) {
    throw ProgramExit{code};
}
