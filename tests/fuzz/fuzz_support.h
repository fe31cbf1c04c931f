// What the fuzz targets share: the check of a property, which ends the run so that libFuzzer
// keeps the input as a finding; a reader that takes a target's choices from its input; and a
// scratch directory for the targets that read files.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

// Ends the run with `what` when `ok` is false.
inline void fuzz_check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

// The input of one run, taken a byte or a stretch at a time; past its end every byte is 0.
struct FuzzInput {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // A number from 0 to `count` - 1.
    int pick(int count) { return byte() % count; }
    // Up to `n` bytes, fewer at the end.
    std::string bytes(size_t n) {
        size_t k = std::min(n, size - std::min(at, size));
        std::string s(reinterpret_cast<const char*>(data + at), k);
        at += k;
        return s;
    }
    // Everything not taken yet.
    std::string rest() { return bytes(size); }
};

// A directory of this process's own under TMPDIR, made on the first call and removed at exit.
inline const std::string& fuzz_scratch_dir() {
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/pk-fuzz-XXXXXX";
        fuzz_check(mkdtemp(pattern.data()) != nullptr, "cannot make a scratch directory");
        static std::string removed_at_exit = pattern;
        std::atexit([] { std::filesystem::remove_all(removed_at_exit); });
        return pattern;
    }();
    return dir;
}

// Replaces the content of the file at `path` with `bytes`. The file is cut to its new length
// after the write, not emptied before it: a file emptied and written again is flushed to disk
// at its close on ext4, which would slow every run down to the disk's pace.
inline void fuzz_write_file(const std::string& path, std::string_view bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    fuzz_check(fd >= 0, "cannot create a scratch file");
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        fuzz_check(n > 0, "cannot write a scratch file");
        done += static_cast<size_t>(n);
    }
    fuzz_check(ftruncate(fd, static_cast<off_t>(bytes.size())) == 0, "cannot cut a scratch file");
    close(fd);
}
