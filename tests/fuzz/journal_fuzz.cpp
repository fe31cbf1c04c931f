// Fuzzing the journal parser. The input is parsed twice: as it is, and with its last line
// replaced by the checksum of what comes before it, so that the checks behind the checksum are
// reached too. Each lies in a buffer of exactly its size, which AddressSanitizer guards: the
// parser never reads outside its input. A journal that it accepts is byte for byte the journal
// that journal_text writes for the steps read, or that an editor of the first form of the
// journal (without the checksums of the files replaced) wrote: it accepts only that. And
// steps made from the input, with file names of every kind and any content, written and parsed
// again give the same steps, refused exactly when a name lies outside the letter
// subdirectories.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/journal.h"
#include "fuzz/fuzz_support.h"

namespace {

// Parses `text` from a copy of its own size.
bool parse_copy(std::string_view text, std::vector<UpdateStep>& steps) {
    std::unique_ptr<char[]> copy(new char[text.size()]);
    std::copy(text.begin(), text.end(), copy.get());
    return parse_journal(std::string_view(copy.get(), text.size()), steps);
}

// The journal of `steps` in its first form, as an older editor wrote it.
std::string first_form(const std::vector<UpdateStep>& steps) {
    std::string body = "KONSTIKO JOURNAL 1\n" + std::to_string(steps.size()) + "\n";
    for (const UpdateStep& s : steps)
        body += std::string(1, static_cast<char>(s.kind)) + " " + std::to_string(s.file.size()) +
                " " + std::to_string(s.content.size()) + "\n" + s.file + "\n" + s.content + "\n";
    return sealed_journal(body);
}

void check_parse(std::string_view text) {
    std::vector<UpdateStep> steps;
    if (parse_copy(text, steps)) {
        bool first = text.starts_with("KONSTIKO JOURNAL 1\n");
        fuzz_check((first ? first_form(steps) : journal_text(steps)) == text,
                   "a journal accepted is not as the editor writes it");
    }
}

// A name in a letter subdirectory: not empty, not starting with a dot, and without a
// separator or a NUL.
bool plain(std::string_view name) {
    if (name.empty() || name[0] == '.') return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    }
    return true;
}

bool inside_letter_subdirectory(std::string_view file) {
    size_t slash = file.find('/');
    return slash != std::string_view::npos && plain(file.substr(0, slash)) &&
           plain(file.substr(slash + 1));
}

// A name from the input: mostly letters, now and then a character that may make it not plain.
std::string file_name(FuzzInput& in) {
    static const char characters[] = "ABCSZazk0.-/\\:\n \x8E";
    std::string s;
    for (int n = in.pick(10); n > 0; --n) {
        int c = in.pick(sizeof characters);  // the terminating NUL too
        s += characters[c];
    }
    return s;
}

void check_write_then_parse(FuzzInput& in) {
    std::vector<UpdateStep> written;
    bool all_inside = true;
    for (int n = in.pick(5); n > 0; --n) {
        UpdateStep s;
        s.kind = in.pick(2) == 0 ? UpdateStep::write_file : UpdateStep::erase_file;
        s.file = file_name(in);
        s.content = in.bytes(in.byte());
        all_inside = all_inside && inside_letter_subdirectory(s.file);
        written.push_back(std::move(s));
    }
    std::vector<UpdateStep> read;
    bool accepted = parse_copy(journal_text(written), read);
    fuzz_check(accepted == all_inside, "a journal written is refused, or one outside accepted");
    if (!accepted) return;
    fuzz_check(read.size() == written.size(), "steps lost or added");
    for (size_t i = 0; i < read.size(); ++i) {
        fuzz_check(read[i].kind == written[i].kind && read[i].file == written[i].file &&
                       read[i].content == written[i].content,
                   "a step written is not the step read");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    check_parse(text);
    // Everything up to the last line, which holds the checksum in a journal.
    size_t last_line = size < 2 ? std::string_view::npos : text.rfind('\n', size - 2);
    std::string body(text.substr(0, last_line == std::string_view::npos ? 0 : last_line + 1));
    check_parse(sealed_journal(body));
    FuzzInput in{data, size};
    check_write_then_parse(in);
    return 0;
}
