// The physical limit of opening a tip, for the benchmark: the least that any viewer must do to
// show a file's first page with its line count once a key asks for it. It says "READY", waits for
// a line on its input (the key), opens the file, reads it through one 64 KiB buffer, counts its
// lines with memchr, writes one frame (the first 24 lines and the count) in one write, and then
// waits for a "q" on its input. Usage: physical_limit FILE
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: physical_limit FILE\n");
        return 2;
    }
    const char ready[] = "READY";
    if (write(1, ready, sizeof ready - 1) < 0) return 1;
    char key = 0;
    while (read(0, &key, 1) == 1 && key != '\n') {
    }
    int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    static char buffer[65536];
    constexpr int page_rows = 24;
    std::string frame = "\x1b[H\x1b[2J";
    int rows = 0;
    long lines = 0;
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        const char* p = buffer;
        const char* end = buffer + n;
        while (const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p))) {
            const char* line_end = static_cast<const char*>(nl);
            if (rows < page_rows) {
                // A line that a read cut in two is shown from its second part; the tips of the
                // benchmark have their first page in the first read.
                frame.append(p, static_cast<size_t>(line_end - p));
                frame += '\n';
                ++rows;
            }
            ++lines;
            p = line_end + 1;
        }
    }
    close(fd);
    frame += std::to_string(lines) + " lines";
    if (write(1, frame.data(), frame.size()) < 0) return 1;
    while (read(0, &key, 1) == 1 && key != 'q') {
    }
    return 0;
}
