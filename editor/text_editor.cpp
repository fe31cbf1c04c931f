// The text editor on a new tip file. The shell runs the user's editor with the tip file as a
// separate argument, as git does ('<editor> "$@"'), so that no file name is ever read as shell
// text; the terminal is handed to it in its normal modes and taken back after it. The tip file
// is converted for the edit and back after it, since today's editors write UTF-8 and LF.
#include "editor/text_editor.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "catalogue/file_io.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/failure.h"
#include "editor/catalogue_update.h"
#include "editor/editor_state.h"

namespace {

constexpr int shell_cannot_run = 126;  // the shell's exit code for a command it cannot run
constexpr int shell_not_found = 127;   // and for one it cannot find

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

// Reads the tip file, converts it and writes it back in place. Going to the editor, a tip file
// in UTF-8 is read as code page 437 and its encoding kept in `encoding`; coming back, the text
// is written in that encoding again.
void convert_tip_file(std::string (*convert)(std::string_view, bool), bool utf8,
                      TextEncoding& encoding, bool to_editor) {
    std::string text;
    int error = read_whole_file(Editor.tip_file, text);
    if (error == 0 && to_editor) {
        std::string decoded;
        bool bom = text.starts_with("\xEF\xBB\xBF");
        encoding = TextEncoding::cp437;
        if (utf8_to_cp437(text, decoded)) {
            text = decoded;
            encoding = bom ? TextEncoding::utf8_with_bom : TextEncoding::utf8;
        }
    }
    std::string converted = convert(text, utf8);
    if (!to_editor) converted = encode_catalogue_text(converted, encoding);
    if (error == 0) error = replace_catalogue_file(Editor.tip_file, converted);
    if (error != 0) runtime_error(error, "run_text_editor");
}

// Whether the shell's status says that the editor never ran.
bool editor_not_started(int status) {
    if (status == -1) return true;
    return WIFEXITED(status) &&
           (WEXITSTATUS(status) == shell_not_found || WEXITSTATUS(status) == shell_cannot_run);
}

}  // namespace

std::string chosen_text_editor() {
    if (const char* v = non_empty_env("VISUAL")) return v;
    if (const char* e = non_empty_env("EDITOR")) return e;
    return on_path("editor") ? "editor" : "vi";
}

bool locale_is_utf8() {
    const char* locale = non_empty_env("LC_ALL");
    if (locale == nullptr) locale = non_empty_env("LC_CTYPE");
    if (locale == nullptr) locale = non_empty_env("LANG");
    if (locale == nullptr) return false;
    std::string folded;
    for (const char* p = locale; *p != '\0'; ++p)
        if (*p != '-') folded += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    return folded.find("utf8") != std::string::npos;
}

std::string tip_text_for_edit(std::string_view cp437, bool utf8) {
    std::string out;
    for (size_t i = 0; i < cp437.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(cp437[i]);
        if (b == '\r' && i + 1 < cp437.size() && cp437[i + 1] == '\n') continue;
        if (!utf8 || b < 0x80) {
            out += static_cast<char>(b);
        } else {
            // 255 is the no-break space in files; on the screen it shows as a blank.
            append_utf8(out, b == 255 ? U'\u00A0' : cp437_to_unicode(b));
        }
    }
    return out;
}

std::string tip_text_after_edit(std::string_view text, bool utf8) {
    std::string decoded;
    if (utf8 && utf8_to_cp437(text, decoded)) text = decoded;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

void run_text_editor() {
    bool utf8 = locale_is_utf8();
    TextEncoding encoding = TextEncoding::cp437;
    convert_tip_file(tip_text_for_edit, utf8, encoding, true);
    std::string editor = chosen_text_editor();
    std::string script = editor + " \"$@\"";
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), editor.c_str(), Editor.tip_file.c_str(),
                          nullptr};
    int status = Console.backend->run_child(argv);
    convert_tip_file(tip_text_after_edit, utf8, encoding, false);
    if (editor_not_started(status)) show_editing_instructions();
    restore_start_mode();
    end_program(0);
}

void show_editing_instructions() {
    restore_start_mode();
    set_text_background(0);
    set_text_color(14);
    write_line();
    write_line(" NYT MENE OHJELMAN ALIHAKEMISTOON " + Editor.subdirectory +
               " (KIRJOITA DOSISSA CD " + Editor.subdirectory + "), JA KIRJOITA");
    write_line(" EDIT " + Editor.tip_file_name +
               ". SITTEN VAIN KIRJOITAT SINNE HALUAMASI VINKIT JA VOIT KATSOA");
    write_line(" NE PELIKONSTILLA.");
    set_text_color(7);
    end_program(0);
}
