// Tests of the catalogue file layer: finding DOS paths in a fixture directory regardless of
// case, refusing paths that lead outside it, reading text files byte for byte (line ends,
// Ctrl-Z, field widths, code page 437 and UTF-8), the held-error model, replacing a file
// atomically, and the error numbers of the file plumbing.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalogue_path.h"
#include "catalogue/file_io.h"
#include "catalogue/text_file.h"
#include "console/failure.h"
#include "support/test_catalogue.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh directory of its own as the catalogue and starts with no held error.
// Catalogue.program_dir and the held error outlive a test, so SetUp sets the one and clears the
// other, and TearDown clears the error again so that none reaches the next test.
class CatalogueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pk-catalogue-XXXXXX";
        // mkdtemp writes the name it chose over the X's in the array itself, so the pattern must
        // be a writable array and root is copied from it only afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // Readable by everyone, so that a test can act as an unprivileged user in it.
        chmod(root.c_str(), 0755);
        Catalogue.program_dir = root;
        clear_failure();
    }
    void TearDown() override {
        // Directories that a test made unwritable get the owner's rights back, or remove_all could
        // not delete what is in them. The iterator enters a directory only on its next step, after
        // the loop body has opened it up.
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_all);
        fs::remove_all(root);
        clear_failure();
    }

    void make_dir(const std::string& relative) { fs::create_directories(root + "/" + relative); }
    void write_file(const std::string& relative, const std::string& bytes) {
        // The directory part must exist already, so tests call make_dir first. The temporary
        // stream is closed at the end of the statement, so the bytes are in the file before the
        // next step reads it.
        std::ofstream(root + "/" + relative, std::ios::binary) << bytes;
    }
    std::string file_content(const std::string& path) { return read_bytes(path); }
    // A set, so that the order in which the directory gives its entries does not matter. The
    // replacement tests compare it whole, which shows a leftover temporary file as an extra name.
    std::set<std::string> names_in(const std::string& relative) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(root + "/" + relative))
            names.insert(e.path().filename().string());
        return names;
    }

    std::string root;
};

// Reads every line of `dos_path` with `width` as the browser reads its lists, after checking
// that reading them as views of the read-ahead buffer gives the same lines.
std::vector<std::string> read_all_lines(const std::string& dos_path, size_t width) {
    // The TextFile holds its read-ahead buffer within itself, so it is static rather than on the
    // stack. Each call opens the same object again, so nothing of the file before may show
    // through.
    static TextFile f;
    std::vector<std::string> lines, views;
    open_text_file(f, dos_path);
    std::string scratch;
    while (!text_file_at_end(f))
        views.emplace_back(read_text_line_view(f, width, scratch));
    close_text_file(f);
    open_text_file(f, dos_path);
    while (!text_file_at_end(f))
        lines.push_back(read_text_line(f, width));
    close_text_file(f);
    EXPECT_EQ(views, lines);
    return lines;
}

// Counts the lines of `dos_path` as the browser counts its games, after checking that a line at
// a time counts as many and that a limit stops the count.
int count_lines(const std::string& dos_path) {
    static TextFile f;
    int one_by_one = 0;
    open_text_file(f, dos_path);
    for (; !text_file_at_end(f); ++one_by_one)
        skip_text_line(f);
    close_text_file(f);
    open_text_file(f, dos_path);
    // A limit of 1 skips one line, or none in an empty file, hence the min below. INT32_MAX then
    // stands for no limit: with three lines, limited is 1 and rest is 2.
    int limited = skip_text_lines(f, 1);
    int rest = skip_text_lines(f, INT32_MAX);
    close_text_file(f);
    EXPECT_EQ(limited, std::min(one_by_one, 1));
    EXPECT_EQ(limited + rest, one_by_one);
    open_text_file(f, dos_path);
    int count = skip_text_lines(f, INT32_MAX);
    close_text_file(f);
    return count;
}

// Runs `body` as an unprivileged user (in a child process when the tests run as root, since
// root passes every permission check) and returns its result, at most 255.
int run_unprivileged(const std::function<int()>& body) {
    // Without root the body runs in this very process. In the child, whatever the body does to
    // memory or to test results is lost, so it must give its finding as its return value.
    if (geteuid() != 0) return body();
    pid_t pid = fork();
    if (pid == 0) {
        // The group goes first, since after setuid the process may no longer change it. If either
        // call fails the child ends with 254 instead of running the body as root. _exit keeps the
        // child from running the parent's exit handlers and from flushing its copy of the parent's
        // output buffers.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(254);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which no exit status can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string repeated(char c, size_t n) {
    return std::string(n, c);
}

TEST_F(CatalogueTest, LinesAreReadAsTheTextFileDefines) {
    struct Case {
        const char* name;
        std::string bytes;
        size_t width;
        std::vector<std::string> lines;
    };
    // Whether a text is UTF-8 is settled for the whole of it up to Ctrl-Z: one bad byte on the
    // second line leaves the first line's C3 A4 as two characters, while bad bytes after Ctrl-Z
    // change nothing. The width counts characters after conversion and drops the rest of the line,
    // so ABCDEF at width 3 gives ABC and the next read starts at GH. Literals are split after some
    // hex escapes because a following letter A to F would be read as part of the escape.
    const Case cases[] = {
        {"empty file", "", 255, {}},
        {"last line without CR LF", "A", 255, {"A"}},
        {"one line", "A\r\n", 255, {"A"}},
        {"empty second line", "A\r\n\r\n", 255, {"A", ""}},
        {"CR alone ends a line", "A\rB", 255, {"A", "B"}},
        {"lone LF is a character", "A\nB\r\nC\n", 255, {"A\nB", "C\n"}},
        {"only one LF belongs to the line end", "A\r\n\nB\r\n", 255, {"A", "\nB"}},
        {"CR CR LF", "A\r\r\n", 255, {"A", ""}},
        {"Ctrl-Z ends the text",
         "A\r\nB\x1A"
         "C\r\nD\r\n",
         255,
         {"A", "B"}},
        {"Ctrl-Z at the start",
         "\x1A"
         "A\r\n",
         255,
         {}},
        {"Ctrl-Z after a line end", "A\r\n\x1A", 255, {"A"}},
        {"width keeps the start", "ABCDEF\r\nGH\r\nIJK", 3, {"ABC", "GH", "IJK"}},
        {"width 1", "SBALL\r\nTETRIS\r\n", 1, {"S", "T"}},
        {"width 0", "AB\r\n\r\nC", 0, {"", "", ""}},
        {"code page 437 bytes",
         "K\x8EYT\x8E\r\n\x84\x94\x86\xDB\r\n",
         255,
         {"K\x8EYT\x8E", "\x84\x94\x86\xDB"}},
        {"UTF-8",
         "k\xC3\xA4ytt\xC3\xB6\r\n\xC3\x84\xC3\x96\xC3\x85\r\n",
         255,
         {"k\x84ytt\x94", "\x8E\x99\x8F"}},
        {"UTF-8 character that code page 437 lacks",
         "a\xE2\x82\xAC"
         "b\r\n",
         255,
         {"a?b"}},
        {"UTF-8 box drawing", "\xE2\x95\x94\xE2\x95\x90\xE2\x96\x88\r\n", 255, {"\xC9\xCD\xDB"}},
        {"UTF-8 width counts characters", "\xC3\xA4\xC3\xB6\xC3\xA4\r\nx", 2, {"\x84\x94", "x"}},
        {"UTF-8 byte order mark",
         "\xEF\xBB\xBF"
         "A\xC3\xA4\r\n",
         255,
         {"A\x84"}},
        {"UTF-8 up to Ctrl-Z", "\xC3\xA4\r\n\x1A\xFF\x84", 255, {"\x84"}},
        {"invalid after valid UTF-8", "\xC3\xA4\r\n\x84\r\n", 255, {"\xC3\xA4", "\x84"}},
        {"overlong form is not UTF-8", "\xC0\xA4\xC3\xA4", 255, {"\xC0\xA4\xC3\xA4"}},
        {"surrogate is not UTF-8", "\xED\xA0\x80\xC3\xA4", 255, {"\xED\xA0\x80\xC3\xA4"}},
        {"cut-off sequence is not UTF-8", "\xC3\xA4\xC3", 255, {"\xC3\xA4\xC3"}},
        {"sequence cut by Ctrl-Z is not UTF-8", "\xC3\xA4\xC3\x1A\xA4", 255, {"\xC3\xA4\xC3"}},
        {"UTF-8 after a long ASCII run",
         "0123456789abcdefghijklmnopqrstuvwxyz0123456789\xC3\xA4",
         255,
         {"0123456789abcdefghijklmnopqrstuvwxyz0123456789\x84"}},
        {"ASCII with LF stays as it is", "a\nb\r\n", 255, {"a\nb"}},
    };
    make_dir("t");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is rewritten for every case, then read by its exact name and counted by
        // its name in capitals, so both ways of finding it are used. Reaching the end must hold no
        // error.
        write_file("t/tiednim", c.bytes);
        clear_failure();
        EXPECT_EQ(read_all_lines("t\\tiednim", c.width), c.lines);
        EXPECT_EQ(count_lines("T\\TIEDNIM"), static_cast<int>(c.lines.size()));
        EXPECT_EQ(held_error(), 0);
    }
}

// Line ends and UTF-8 sequences that straddle the end of the read-ahead buffer.
TEST_F(CatalogueTest, LinesAcrossTheReadAheadBuffer) {
    const size_t block = sizeof(TextFile{}.buffer);
    // With a full buffer, UTF-8 at shift 1 parts C3 from A4, shift 2 parts the character from CR,
    // shift 3 parts CR from LF, and shift 4 starts B in the next block. In code page 437 the
    // character is one byte, so CR and LF part at shift 2 already.
    for (bool utf8 : {false, true}) {
        for (size_t shift = 1; shift <= 4; ++shift) {
            SCOPED_TRACE((utf8 ? "UTF-8, shift " : "code page 437, shift ") +
                         std::to_string(shift));
            std::string head = repeated('x', block - shift);
            write_file("big", head + (utf8 ? "\xC3\xA4" : "\x84") + "\r\nB\r\n");
            // The width is twice the buffer so that the long first line, at most one block of
            // characters, is not cut.
            std::vector<std::string> lines = read_all_lines("BIG", 2 * block);
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0], head + "\x84");
            EXPECT_EQ(lines[1], "B");
        }
    }
    std::string many;
    // Lines of 4 to 10 bytes, about 280000 bytes in all, put line ends and two-byte characters at
    // many different offsets within the buffer.
    for (int i = 0; i < 40000; ++i)
        many += "\xC3\xA4" + repeated('y', i % 7) + "\r\n";
    write_file("many", many);
    std::vector<std::string> lines = read_all_lines("many", 255);
    // The size is asserted before the lines are indexed, and the loop asserts too, so that one
    // slip does not report thousands of failures.
    ASSERT_EQ(lines.size(), 40000u);
    for (int i = 0; i < 40000; ++i)
        ASSERT_EQ(lines[i], "\x84" + repeated('y', i % 7)) << "line " << i;
    EXPECT_EQ(count_lines("MANY"), 40000);
}

TEST_F(CatalogueTest, CharactersAreReadOneByOne) {
    write_file("CFG", "+\xC3\xA4\r\n");
    static TextFile f;
    open_text_file(f, "cfg");
    EXPECT_EQ(peek_text_char(f), '+');
    EXPECT_EQ(read_text_char(f), '+');
    // The two bytes C3 A4 come back as the one code page character, and as the positive number
    // 0x84, not as a negative char.
    EXPECT_EQ(read_text_char(f), 0x84);
    EXPECT_EQ(read_text_char(f), '\r');
    // Reading by character does not join CR and LF as reading by line does, so the LF is still to
    // come here.
    EXPECT_FALSE(text_file_at_end(f));
    EXPECT_EQ(read_text_char(f), '\n');
    EXPECT_TRUE(text_file_at_end(f));
    // Past the end each read or peek gives 26, the code of Ctrl-Z, and holds no error.
    EXPECT_EQ(read_text_char(f), 26);
    EXPECT_EQ(peek_text_char(f), 26);
    close_text_file(f);

    // A Ctrl-Z within the file is the end as well: reading it does not step over it, so B is never
    // reached.
    write_file("CFG",
               "A\x1A"
               "B");
    open_text_file(f, "CFG");
    EXPECT_EQ(read_text_char(f), 'A');
    EXPECT_EQ(read_text_char(f), 26);
    EXPECT_EQ(read_text_char(f), 26);
    EXPECT_TRUE(text_file_at_end(f));
    close_text_file(f);
    EXPECT_EQ(held_error(), 0);
}

TEST_F(CatalogueTest, NamesAreFoundRegardlessOfCase) {
    make_dir("a");
    write_file("a/azlista", "");
    // S beside s, and names in them that differ only in case, need a file system that tells case
    // apart.
    make_dir("S");
    make_dir("s");
    write_file("S/SBALL", "");
    write_file("s/SBALL", "");
    write_file("s/sball", "");
    make_dir("t");
    write_file("t/Ab", "");
    write_file("t/aB", "");
    write_file("CFG", "");
    struct Case {
        const char* dos_path;
        bool for_create;
        std::string path;  // relative to the fixture; empty when an error is expected
        int error;
    };
    // An exact name wins over one that differs in case, and this is settled directory by
    // directory: S\sball stays in S and finds SBALL there, although s/sball exists. When neither
    // is exact, as with T\AB, the expected file is Ab, which comes before aB in byte order.
    // Creating keeps the spelling of a file that exists and takes the given one for a new file,
    // but makes no directory. A missing last name is file not found; a missing or non-directory
    // name before it is path not found.
    const Case cases[] = {
        {"a\\azlista", false, "a/azlista", 0},
        {"A\\AZLISTA", false, "a/azlista", 0},
        {"A\\AzLiStA", true, "a/azlista", 0},
        {"S\\SBALL", false, "S/SBALL", 0},
        {"s\\SBALL", false, "s/SBALL", 0},
        {"s\\sball", false, "s/sball", 0},
        {"S\\sball", false, "S/SBALL", 0},
        {"T\\AB", false, "t/Ab", 0},
        {"cfg", false, "CFG", 0},
        {"a\\NEW", true, "a/NEW", 0},
        {"a\\NEW", false, "", error_file_not_found},
        {"q\\azlista", false, "", error_path_not_found},
        {"q\\new", true, "", error_path_not_found},
        {"CFG\\x", false, "", error_path_not_found},
        {"a\\azlista\\x", true, "", error_path_not_found},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dos_path);
        ResolvedPath r = resolve_catalogue_path(c.dos_path, c.for_create);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.path, c.path.empty() ? "" : root + "/" + c.path);
    }
}

// Names in the file system are UTF-8; an older catalogue's names in code page 437 bytes are
// found too, and either form matches without regard to the case of ä, ö, å and A-Z.
TEST_F(CatalogueTest, NamesOnDiskAreUtf8AndCodePage437NamesStillOpen) {
    make_dir("p");
    write_file("p/p\xC3\xA4\xC3\xA4k", "");  // pääk in UTF-8
    write_file("p/\x84\x94", "");            // äö in code page 437 bytes
    write_file("p/\xE2\x82\xAC", "");        // a euro sign, which the code page lacks
    struct Case {
        const char* dos_path;
        bool for_create;
        std::string path;
        int error;
    };
    // 8E is the capital of 84, so P\P 8E 8E K finds the UTF-8 name in small letters. A new name is
    // made in UTF-8 with its case kept: n 84 becomes n C3 A4. Reading text turns a character that
    // the code page lacks into a question mark, but in names a question mark must not match the
    // euro sign.
    const Case cases[] = {
        {"p\\p\x84\x84k", false, "p/p\xC3\xA4\xC3\xA4k", 0},
        {"P\\P\x8E\x8EK", false, "p/p\xC3\xA4\xC3\xA4k", 0},
        {"p\\\x84\x94", false, "p/\x84\x94", 0},
        {"p\\\x8E\x99", false, "p/\x84\x94", 0},
        {"p\\n\x84", true, "p/n\xC3\xA4", 0},
        {"p\\N\x8E", true, "p/N\xC3\x84", 0},
        {"p\\?", false, "", error_file_not_found},
        {"p\\p\x8E\x8EKX", false, "", error_file_not_found},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dos_path);
        ResolvedPath r = resolve_catalogue_path(c.dos_path, c.for_create);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.path, c.path.empty() ? "" : root + "/" + c.path);
    }
}

TEST_F(CatalogueTest, PathsOutsideTheProgramDirectoryNameNoFile) {
    make_dir("a/b");
    // A file x exists both above and within a, so the refusals below do not come merely from a
    // missing target.
    write_file("x", "");
    write_file("a/x", "");
    const std::string own_file = root + "/x";
    struct Case {
        std::string dos_path;
        int error;
    };
    // Only the backslash parts names, so a/x and even a full path with slashes are one name that
    // no file has. A refused or empty name in the last place is file not found, and before a
    // backslash path not found. The string with a zero byte is given its length, since otherwise
    // it would end at x and name a real file.
    const Case cases[] = {
        {"..\\x", error_path_not_found},
        {"a\\..\\x", error_path_not_found},
        {"a\\b\\..\\..\\x", error_path_not_found},
        {"a\\..", error_file_not_found},
        {"/etc/passwd", error_file_not_found},
        {"a/x", error_file_not_found},
        {own_file, error_file_not_found},
        {"\\etc\\passwd", error_path_not_found},
        {"C:\\x", error_path_not_found},
        {"c:x", error_file_not_found},
        {"a\\\\x", error_path_not_found},
        {"a\\", error_file_not_found},
        {"", error_file_not_found},
        {std::string("x\0y", 3), error_file_not_found},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dos_path);
        // Asking to create must be refused in the same way, or such a path could make a file
        // outside the catalogue.
        for (bool for_create : {false, true}) {
            ResolvedPath r = resolve_catalogue_path(c.dos_path, for_create);
            EXPECT_EQ(r.error, c.error);
            EXPECT_EQ(r.path, "");
        }
    }
    // A single dot is accepted as a directory name, unlike two dots.
    EXPECT_EQ(resolve_catalogue_path("a\\.\\x").error, 0);
}

TEST_F(CatalogueTest, FullPathsBeginWithTheProgramDirectory) {
    // The program directory's own name may hold a backslash; only its length marks its end.
    std::string odd = root + "/odd \\ dir";
    fs::create_directories(odd + "/a");
    std::ofstream(odd + "/a/azlista", std::ios::binary) << "PONG\r\n";
    // Only the setting changes; root stays the outer directory, so TearDown still removes
    // everything.
    Catalogue.program_dir = odd;
    ResolvedPath r = resolve_catalogue_path(odd + "\\A\\AZLISTA");
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.path, odd + "/a/azlista");
    EXPECT_EQ(read_all_lines(odd + "\\a\\AZLISTA", 78), std::vector<std::string>{"PONG"});
    EXPECT_EQ(resolve_catalogue_path(odd + "\\CFG", true).path, odd + "/CFG");
    // The directory's name must be followed by a backslash: with 2 after it the text begins alike
    // but names another directory. The directory's name alone names no file either.
    EXPECT_EQ(resolve_catalogue_path(odd + "2\\a\\azlista").error, error_path_not_found);
    EXPECT_EQ(resolve_catalogue_path(odd).error, error_path_not_found);
}

TEST_F(CatalogueTest, FailedOpenHoldsItsError) {
    make_dir("a");
    write_file("a/azlista", "PONG\r\n");
    struct Case {
        const char* dos_path;
        int error;
    };
    // The last case finds the directory a by its capital name; opening a directory as a text file
    // is access denied, not a missing file.
    const Case cases[] = {
        {"a\\missing", error_file_not_found},
        {"q\\azlista", error_path_not_found},
        {"A", error_access_denied},
    };
    static TextFile f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dos_path);
        clear_failure();
        open_text_file(f, c.dos_path);
        EXPECT_EQ(held_error(), c.error);
        EXPECT_FALSE(f.is_open);
        // A file that failed to open counts as at its end, so a loop that reads till the end stops
        // at once, and reading it leaves the first error as it was.
        EXPECT_TRUE(text_file_at_end(f));
        EXPECT_EQ(read_text_line(f, 78), "");
        EXPECT_EQ(read_text_char(f), 26);
        EXPECT_EQ(held_error(), c.error);
        // Closing the file whose open failed turns the error into 103.
        close_text_file(f);
        EXPECT_EQ(held_error(), error_file_not_open);
        // A later open is not tried while an error is held, and closing it keeps the error.
        clear_failure();
        hold_error(c.error);
        open_text_file(f, "a\\azlista");
        EXPECT_FALSE(f.is_open);
        close_text_file(f);
        EXPECT_EQ(held_error(), c.error);
    }
}

TEST_F(CatalogueTest, HeldErrorStopsReadingAnOpenFile) {
    write_file("CFG", "A\r\nB\r\n");
    static TextFile f;
    open_text_file(f, "CFG");
    ASSERT_TRUE(f.is_open);
    EXPECT_EQ(read_text_line(f, 78), "A");
    // An error held from anything else makes the open file look finished although line B is
    // unread. Closing still closes it and keeps that error.
    hold_error(error_invalid_number);
    EXPECT_TRUE(text_file_at_end(f));
    EXPECT_EQ(read_text_line(f, 78), "");
    EXPECT_EQ(peek_text_char(f), 26);
    close_text_file(f);
    EXPECT_FALSE(f.is_open);
    EXPECT_EQ(held_error(), error_invalid_number);

    // With the error cleared, the closed file raises one of its own: reading or closing it gives
    // error_file_not_open.
    clear_failure();
    EXPECT_EQ(read_text_line(f, 78), "");
    EXPECT_EQ(held_error(), error_file_not_open);
    clear_failure();
    close_text_file(f);
    EXPECT_EQ(held_error(), error_file_not_open);
}

TEST_F(CatalogueTest, OpeningAFileWithoutPermissionIsAccessDenied) {
    write_file("CFG", "A\r\n");
    // The lookup still finds the name, as the directory stays readable; it is the open that is
    // refused. The error number comes back as the child's exit status when the tests run as root.
    chmod((root + "/CFG").c_str(), 0);
    int held = run_unprivileged([] {
        static TextFile f;
        open_text_file(f, "CFG");
        return held_error();
    });
    EXPECT_EQ(held, error_access_denied);
}

TEST_F(CatalogueTest, ReplacementWritesTheNewContent) {
    // The mask can be read only by setting it, so it is set to 0 and put back at once. A new
    // file's expected mode depends on it: a mask of 077 turns 0644 into 0600.
    mode_t mask = umask(0);
    umask(mask);
    make_dir("a");
    EXPECT_EQ(replace_file_atomically(root + "/a/NEW", "X\r\n"), 0);
    EXPECT_EQ(file_content(root + "/a/NEW"), "X\r\n");
    EXPECT_EQ(fs::status(root + "/a/NEW").permissions(), static_cast<fs::perms>(0644 & ~mask));

    write_file("a/azlista", "OLD CONTENT THAT IS LONGER\r\n");
    // A mode unlike the one given to new files shows that a replacement keeps the old file's
    // permissions.
    chmod((root + "/a/azlista").c_str(), 0640);
    std::string big = repeated('\xDB', 3 << 20);
    EXPECT_EQ(replace_file_atomically(root + "/a/azlista", big), 0);
    EXPECT_EQ(file_content(root + "/a/azlista"), big);
    EXPECT_EQ(fs::status(root + "/a/azlista").permissions(), static_cast<fs::perms>(0640));
    EXPECT_EQ(replace_file_atomically(root + "/a/azlista", ""), 0);
    EXPECT_EQ(file_content(root + "/a/azlista"), "");
    EXPECT_EQ(names_in("a"), (std::set<std::string>{"NEW", "azlista"}));
}

TEST_F(CatalogueTest, ReplacementThroughALinkReplacesTheFileItLeadsTo) {
    make_dir("elsewhere");
    write_file("elsewhere/settings", "OLD\r\n");
    // The link's target is relative to the directory that holds the link, so it leads to the
    // settings file whatever the current directory is.
    fs::create_symlink("elsewhere/settings", root + "/CFG");
    EXPECT_EQ(replace_file_atomically(root + "/CFG", "NEW\r\n"), 0);
    // Replacing the link itself would leave a plain file here and the old content in elsewhere.
    EXPECT_TRUE(fs::is_symlink(root + "/CFG"));
    EXPECT_EQ(file_content(root + "/elsewhere/settings"), "NEW\r\n");
    EXPECT_EQ(names_in("elsewhere"), std::set<std::string>{"settings"});
}

TEST_F(CatalogueTest, FailedReplacementLeavesTheOldFile) {
    make_dir("t");
    write_file("t/tiednim", "OLD\r\n");
    const std::string target = root + "/t/tiednim";

    // A full disk, made by a limit on the file size.
    rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    // Only the soft limit is lowered, because an unprivileged process may raise that again up to
    // the hard one.
    rlimit small = old_limit;
    small.rlim_cur = 4096;
    // Writing past the limit sends SIGXFSZ, which by default ends the process; ignored, it lets
    // the write fail with an error instead. So it is ignored before the limit is set and put back
    // after the limit is lifted.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    int full = replace_file_atomically(target, repeated('N', 10000));
    // The limit goes before any check is made, as it would hold for the test program's own output
    // files too.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(full, error_disk_write);
    EXPECT_EQ(file_content(target), "OLD\r\n");
    EXPECT_EQ(names_in("t"), std::set<std::string>{"tiednim"});

    // A directory that the user may not write.
    chmod((root + "/t").c_str(), 0555);
    // The file itself is writable by all, so the refusal can come only from the directory, where a
    // replacement needs to make and rename entries.
    chmod(target.c_str(), 0666);
    int denied = run_unprivileged([&] { return replace_file_atomically(target, "NEW\r\n"); });
    EXPECT_EQ(denied, error_access_denied);
    EXPECT_EQ(file_content(target), "OLD\r\n");
    EXPECT_EQ(names_in("t"), std::set<std::string>{"tiednim"});
    chmod((root + "/t").c_str(), 0755);

    // A directory in the place of the file.
    make_dir("t/sub/inner");
    // The directory is not empty, and it must survive with its content.
    EXPECT_EQ(replace_file_atomically(root + "/t/sub", "NEW\r\n"), error_access_denied);
    EXPECT_TRUE(fs::is_directory(root + "/t/sub/inner"));
    EXPECT_EQ(names_in("t"), (std::set<std::string>{"sub", "tiednim"}));

    EXPECT_EQ(replace_file_atomically(root + "/missing/CFG", "NEW\r\n"), error_path_not_found);
}

// A file written in place when the disk fills (a limit on the file size here) keeps its old
// content: the new bytes beyond it go first, and the length is cut last.
TEST_F(CatalogueTest, AFailedWriteInPlaceLeavesTheOldFile) {
    // The old 3000 bytes lie below the limit of 4096 and the new 10000 above it, so the write
    // fails only after the file could have grown. The old length must then be back as well as the
    // old bytes.
    const std::string old_content = repeated('O', 3000);
    write_file("CFG", old_content);
    rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    small.rlim_cur = 4096;
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    int full = overwrite_file_in_place(root + "/CFG", repeated('N', 10000));
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(full, error_disk_write);
    EXPECT_EQ(file_content(root + "/CFG"), old_content);

    // Without the limit, going from 3000 bytes to 5 shows that the old tail is cut off, and then
    // from 5 to 5000 that the file grows.
    EXPECT_EQ(overwrite_file_in_place(root + "/CFG", "NEW\r\n"), 0);
    EXPECT_EQ(file_content(root + "/CFG"), "NEW\r\n");
    EXPECT_EQ(overwrite_file_in_place(root + "/CFG", repeated('L', 5000)), 0);
    EXPECT_EQ(file_content(root + "/CFG"), repeated('L', 5000));
}

// With no descriptor left to the process, opening a file to read or to write is error 4, too
// many open files, as every file operation reports it.
TEST_F(CatalogueTest, NoDescriptorLeftIsTooManyOpenFiles) {
    write_file("CFG", "OLD\r\n");
    struct Case {
        const char* name;
        std::function<int()> body;  // the run-time error number it gives
    };
    const std::string cfg = root + "/CFG";
    const Case cases[] = {
        {"a text file opened for reading",
         [] {
             static TextFile f;
             open_text_file(f, "CFG");
             return held_error();
         }},
        {"a text file found without regard to case",
         [] {
             static TextFile f;
             // No file has exactly this name, so the directory must be searched, which takes a
             // descriptor itself. Failing there must not be reported as a missing file.
             open_text_file(f, "cfg");
             return held_error();
         }},
        {"a file read whole",
         [&] {
             std::string content;
             return read_whole_file(cfg, content);
         }},
        {"a file replaced", [&] { return replace_file_atomically(cfg, "NEW\r\n"); }},
        {"a file written in place", [&] { return overwrite_file_in_place(cfg, "NEW\r\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a child of its own, so that the lowered limit does not reach the test
        // program or the next case.
        pid_t pid = fork();
        if (pid == 0) {
            // The lowest free descriptor as the limit leaves none free.
            int lowest = open("/dev/null", O_RDONLY);
            close(lowest);
            rlimit limit;
            getrlimit(RLIMIT_NOFILE, &limit);
            // Descriptors must be below the limit: if 0 to 2 are in use, lowest is 3, and a limit
            // of 3 allows just those three. Files already open stay usable.
            limit.rlim_cur = static_cast<rlim_t>(lowest);
            setrlimit(RLIMIT_NOFILE, &limit);
            _exit(c.body());
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), error_too_many_open_files);
        // The parent, which still has descriptors, checks that the failed operations changed no
        // content and left no temporary file.
        EXPECT_EQ(file_content(cfg), "OLD\r\n");
        EXPECT_EQ(names_in(""), std::set<std::string>{"CFG"});
    }
}

}  // namespace
