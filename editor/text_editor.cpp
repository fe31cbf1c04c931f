// The text editor on a new tip file. The shell runs the user's editor with the file as a
// separate argument, as git does ('<editor> "$@"'), so that no file name is ever read as shell
// text; the terminal is handed to it in its normal modes and taken back after it. The editor
// works on a copy beside the tip file, in UTF-8 with LF line ends as today's editors write,
// which goes back into the tip file's own form and replaces it whole after the edit: a crash
// or a full disk leaves the tip file as it was, and the copy for the next start to put back.
#include "editor/text_editor.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "catalogue/catalogue_path.h"
#include "catalogue/file_io.h"
#include "catalogue/journal.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/failure.h"
#include "editor/catalogue_update.h"
#include "editor/editor_state.h"

namespace {

constexpr int shell_cannot_run = 126;  // the shell's exit code for a command it cannot run
constexpr int shell_not_found = 127;   // and for one it cannot find
constexpr char byte_order_mark[] = "\xEF\xBB\xBF";

// An environment variable's value, or null when it is unset or empty.
const char* non_empty_env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? v : nullptr;
}

// Whether `name` is an executable in a directory of PATH.
bool on_path(const std::string& name) {
    const char* path = non_empty_env("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (;;) {
        size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        if (access(((dir.empty() ? "." : dir) + "/" + name).c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) return false;
        dirs.remove_prefix(colon + 1);
    }
}

// The working copy of tip file `file` ("DIR/NAME"): "DIR/.NAME.konstiko-edit".
std::string working_copy_file(const std::string& file) {
    return hidden_path_beside(file, working_copy_suffix);
}

// Puts the edited working copy of tip file `file` in its place, in the tip file's encoding,
// and removes it. A missing working copy leaves the tip file as it is; the copy is read only
// when it is a regular file, and the tip file's directory is reached without following a link.
// Returns 0 or the run-time error number; on failure the working copy stays for the next start.
int put_working_copy_back(const std::string& file) {
    int error = 0;
    int dir = open_step_directory(file, error);
    if (dir < 0) return error == error_file_not_found ? 0 : error;
    std::string name = step_file_name(file), copy = step_file_name(working_copy_file(file));
    std::string edited, tip;
    error = read_whole_file_at(dir, copy, edited, true);
    if (error == 0) {
        error = read_whole_file_at(dir, name, tip, false);
        if (error == error_file_not_found) error = 0;
    } else if (error == error_file_not_found) {
        close(dir);
        return 0;
    }
    if (error == 0) {
        std::string decoded, back;
        if (!utf8_to_cp437(tip, decoded)) {
            back = tip_text_after_edit(edited, false);
        } else {
            // A byte order mark at the tip file's start stays there.
            back = std::string(tip.starts_with(byte_order_mark) ? byte_order_mark : "") +
                   tip_text_after_edit(edited, true);
        }
        error = replace_file_durably_at(dir, name, back, step_file_name(new_file_path(file)), 0666);
        if (error == 0 && unlinkat(dir, copy.c_str(), 0) != 0) error = error_disk_write;
    }
    close(dir);
    return error;
}

// The tip files that the tip list names into `files`, each as "DIRECTORY/NAME" as it is found
// on disk; never one of the lists. Returns 0, or the run-time error number (held) of a tip list
// that cannot be read.
int listed_tip_files(std::vector<std::string>& files) {
    std::vector<std::string> lines;
    bool read_unknown = false;
    read_list_lines(tip_list_path, lines, read_unknown);
    if (int error = held_error(); error != 0) return error;
    for (const std::string& line : lines) {
        int error = 0;
        std::string file = catalogue_file(line, false, error);
        size_t slash = file.find('/');
        if (error == 0 && is_subdirectory_file(file) &&
            !names_a_list(file.substr(0, slash), file.substr(slash + 1)))
            files.push_back(file);
    }
    return 0;
}

}  // namespace

std::string chosen_text_editor() {
    if (const char* v = non_empty_env("VISUAL")) return v;
    if (const char* e = non_empty_env("EDITOR")) return e;
    return on_path("editor") ? "editor" : "vi";
}

std::string tip_text_for_edit(std::string_view tip) {
    std::string decoded;
    bool utf8 = utf8_to_cp437(tip, decoded);
    if (utf8 && tip.starts_with(byte_order_mark)) tip.remove_prefix(3);
    std::string text;
    if (utf8) {
        text = tip;
    } else {
        append_cp437_as_utf8(text, tip);
    }
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') out += text[i];
    return out;
}

std::string tip_text_after_edit(std::string_view text, bool utf8_tip) {
    std::string decoded;
    if (utf8_tip && text.starts_with(byte_order_mark)) text.remove_prefix(3);
    if (!utf8_tip && utf8_to_cp437(text, decoded)) text = decoded;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

int recover_working_copies() {
    std::vector<std::string> copies;
    int error = find_hidden_files(working_copy_suffix, copies);
    if (copies.empty()) return error;
    std::vector<std::string> tips;
    if (int err = listed_tip_files(tips); err != 0) return err;
    for (const std::string& copy : copies) {
        std::string tip = copy.substr(0, copy.size() - (sizeof working_copy_suffix - 1));
        tip.erase(tip.rfind('/') + 1, 1);
        // A copy beside a file that is no game's tip file (a list, say) is not put back: it
        // was not made by an edit.
        if (std::find(tips.begin(), tips.end(), tip) == tips.end()) continue;
        // A copy that this user cannot put back stays for one who can; it blocks nothing.
        int err = put_working_copy_back(tip);
        if (error == 0 && !is_lasting_error(err)) error = err;
    }
    return error;
}

int edit_tip_file(const std::string& file, int (*run)(const char* const argv[]), int& status) {
    std::string copy = working_copy_file(file), tip;
    int error = read_whole_file(file, tip);
    if (error == 0) error = replace_catalogue_file(copy, tip_text_for_edit(tip));
    if (error != 0) return error;
    std::string editor = chosen_text_editor();
    std::string script = editor + " \"$@\"";
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), editor.c_str(), copy.c_str(), nullptr};
    status = -1;
    try {
        status = run(argv);
    } catch (const ProgramExit&) {
        // Ended by a signal while the editor ran: what the editor saved still goes in.
        put_working_copy_back(file);
        throw;
    }
    return put_working_copy_back(file);
}

bool editor_not_started(int status) {
    if (status == -1) return true;
    return WIFEXITED(status) &&
           (WEXITSTATUS(status) == shell_not_found || WEXITSTATUS(status) == shell_cannot_run);
}

std::string shell_word(std::string_view text) {
    bool plain = !text.empty();
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (!(u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
              (u >= '0' && u <= '9') ||
              std::string_view("/._-+,:@%").find(c) != std::string_view::npos))
            plain = false;
    }
    if (plain) return std::string(text);
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void run_text_editor() {
    int status = -1;
    int error = edit_tip_file(
        Editor.tip_file, [](const char* const argv[]) { return Console.backend->run_child(argv); },
        status);
    if (error != 0) runtime_error(error, "run_text_editor");
    if (editor_not_started(status)) show_editing_instructions();
    restore_start_mode();
    end_program(0);
}

void show_editing_instructions() {
    size_t slash = Editor.tip_file.rfind('/');
    std::string dir = Catalogue.program_dir, name = Editor.tip_file;
    if (slash != std::string::npos) {
        dir += "/" + Editor.tip_file.substr(0, slash);
        name = Editor.tip_file.substr(slash + 1);
    }
    std::string cd = "cd " + shell_word(dir), edit = chosen_text_editor() + " " + shell_word(name);
    // The screen holds code page 437: a character that it lacks shows as "?".
    cd = as_cp437(cd);
    edit = as_cp437(edit);
    restore_start_mode();
    set_text_background(0);
    set_text_color(14);
    write_line();
    write_line(" NYT MENE VINKIN HAKEMISTOON JA AVAA VINKKI TEKSTIEDITORIIN, ELI KIRJOITA:");
    write_line("   " + cd);
    write_line("   " + edit);
    write_line(" SITTEN VAIN KIRJOITAT SINNE HALUAMASI VINKIT JA VOIT KATSOA NE PELIKONSTILLA.");
    set_text_color(7);
    end_program(0);
}
