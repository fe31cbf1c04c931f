// The printing dialogs and the printer channel, run in-process on the test console: the bytes
// that reach a file printer or a command, the blinking prompt on the virtual clock, the number
// entry of the range dialog, the confirmation keys, and the failures that end the program.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browser/printer_channel.h"
#include "browser/printing.h"
#include "browser/settings.h"
#include "browser/tip_lines.h"
#include "browser/viewer.h"
#include "catalogue/catalogue_path.h"
#include "console/console.h"
#include "console/failure.h"
#include "support/test_catalogue.h"

namespace {

// The four colours differ from one another, so a cell painted with the wrong one of them fails its
// colour check. In make_attr and colours_are the foreground comes before the background.
constexpr int menu = 5, menu_text = 14, viewer_bg = 2, viewer_text = 11;
// The text is 79 characters long with its six blanks at either end, so the first visible letter
// stands in column 7. The bytes 8E are the code page 437 form of Ä, the form in which screen_text
// returns a row.
const std::string prompt_text =
    "      LAITA KIRJOITIN P\x8E\x8ELLE JA VARMISTA, ETT\x8E KIRJOITTIMESSA ON PAPERIA.      ";

// The two dialogs as program bodies, on the 80x25 screen as the viewer leaves it.
void run_whole() {
    set_color_mode();
    print_whole_tip();
}
void run_range() {
    set_color_mode();
    print_tip_range();
}
// Two jobs within one program run, so that a test can tell a channel that is set up once from what
// is done for each job; the script has to confirm both dialogs.
void run_whole_twice() {
    set_color_mode();
    print_whole_tip();
    print_whole_tip();
}

// A tip file T/TIP of the given bytes with the viewer state that the dialogs read, and a file
// printer PRINTER in the same directory, unless the test sets another channel.
struct PrintRun {
    // The directory must stay the first member: printer_file is initialised from dir.path, and
    // members are initialised in the order of their declaration.
    TempCatalogue dir;
    TestBackend backend;
    std::string printer_file = dir.path + "/PRINTER";
    int exit_code = 0;

    // The line count is passed in and not derived from the tip, as the dialogs take it from the
    // viewer's record. A test must therefore give the count that matches its text; the allowed
    // range and the number of printed lines rest on it.
    PrintRun(std::string_view tip, int line_count) {
        dir.write("T/TIP", tip);
        set_printer(printer_file);
        Settings = SettingsRecord{};
        Settings.viewer_menu_color = menu;
        Settings.viewer_menu_text_color = menu_text;
        Settings.viewer_background = viewer_bg;
        Settings.viewer_text_color = viewer_text;
        Catalogue.program_dir = dir.path;
        Viewer = ViewerState{};
        Viewer.tip_full_path = dir.path + "\\T\\TIP";
        // The viewer's count is a 16-bit field, hence the cast; counts up to 32767 fit.
        Viewer.tip_line_count = static_cast<int16_t>(line_count);
        // What the buffer held before must not be what is printed: the file is read again.
        for (int i = 0; i < 1000; ++i)
            set_tip_line(i, "STALE");
    }
    // The variable belongs to the whole process, so it is removed here lest a later test inherit a
    // printer in a directory that is no longer its own.
    ~PrintRun() { unsetenv("PELIKONSTI_PRINTER"); }

    // This changes the environment and nothing else. The setting takes effect when
    // open_printer_channel is next called, so a test calls it before run.
    void set_printer(const std::string& setting) {
        setenv("PELIKONSTI_PRINTER", setting.c_str(), 1);
    }
    // The channel is opened before the body, since the dialogs print to whatever channel is open
    // by then. The exit code is also kept in the record, so that a test can run inside an
    // OutputCapture block and check the code after the block has ended.
    int run(void (*body)()) {
        open_printer_channel();
        exit_code = run_console_program(backend, body);
        return exit_code;
    }
    std::string printed() const { return dir.read("PRINTER"); }
};

// Lines "RIVI 1" to "RIVI n", each ended by CR LF.
std::string numbered_lines(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i)
        text += "RIVI " + std::to_string(i) + "\r\n";
    return text;
}

// The job for lines first to last of numbered_lines, with the two empty lines after them.
std::string job_of_lines(int first, int last) {
    std::string job;
    for (int i = first; i <= last; ++i)
        job += "RIVI " + std::to_string(i) + "\r\n";
    return job + "\r\n\r\n";
}

// The foreground is left out of the comparison, because on blank cells it cannot be seen and the
// dialogs may leave either colour there.
bool backgrounds_are(const Screen& s, int x, int y, int length, int bg) {
    for (int i = 0; i < length; ++i)
        if (cell_background(cell_at(s, x + i, y).attr) != bg) return false;
    return true;
}

// The tip counts as five lines, not six: the bare LF after "lf" does not end a line and stays
// inside the third one, which also goes to the printer unchanged. The empty fourth line is printed
// as a bare CR LF, and the last line gets the CR LF that it lacks in the file.
TEST(Printing, WholeTipAppendsEachLineWithCrLfThenTwoEmptyLines) {
    // One hundred letters, running through the alphabet again and again; the 78 that are printed
    // are three whole alphabets, so a cut one character off would show.
    std::string long_line;
    for (int i = 0; i < 100; ++i)
        long_line += static_cast<char>('A' + i % 26);
    PrintRun r("Pelityyppi: seikkailu\r\n" + long_line +
                   "\r\n\x84\x94\x8E lf\nsis\x84ll\x84\r\n\r\n" + "viimeinen ilman rivinvaihtoa",
               5);
    // Text already in the printer file must survive, which shows that a job is appended and the
    // file is not truncated on opening.
    r.dir.write("PRINTER", "EARLIER JOB\r\n");
    r.backend.keys("t");
    EXPECT_EQ(r.run(run_whole), 0);
    EXPECT_EQ(r.printed(), "EARLIER JOB\r\nPelityyppi: seikkailu\r\n" + long_line.substr(0, 78) +
                               "\r\n\x84\x94\x8E lf\nsis\x84ll\x84\r\n\r\nviimeinen ilman "
                               "rivinvaihtoa\r\n\r\n\r\n");
    // The buffer holds the line whole; the PC printer gets its first 78 characters.
    EXPECT_EQ(tip_line(1), long_line);
    // Index 5 is the first one past the tip. It held STALE before the run, so an empty string here
    // shows that reading the file also cleared what lay beyond its end.
    EXPECT_EQ(tip_line(5), "");

    const Screen& s = Console.screen;
    EXPECT_EQ(screen_text(s, 1, 1, 80), prompt_text + "\xDB");
    EXPECT_TRUE(colours_are(s, 1, 1, 79, menu_text, menu)) << dump_screen(s);
    // The block in column 80 is drawn in the bar's colour as foreground on the text area's
    // background. It fills its cell, so the bar looks 80 columns wide although the prompt itself
    // has 79.
    EXPECT_TRUE(colours_are(s, 80, 1, 1, menu, viewer_bg));
    EXPECT_EQ(screen_row(s, 4), " T = TULOSTA");
    EXPECT_EQ(screen_row(s, 5), " P = PERUUTA");
    EXPECT_TRUE(colours_are(s, 1, 4, 12, viewer_text, viewer_bg));
    EXPECT_TRUE(colours_are(s, 1, 5, 12, viewer_text, viewer_bg));
    for (int row : {2, 3, 6, 25})
        EXPECT_EQ(screen_row(s, row), "") << row;
    EXPECT_TRUE(backgrounds_are(s, 1, 25, 80, viewer_bg));
    // The cursor rests on the full block of column 80, a cell where the renderer does not show it.
    EXPECT_EQ(s.cursor_x, 80);
    EXPECT_EQ(s.cursor_y, 1);
}

TEST(Printing, PromptBlinksThreeTimesForTwelveSecondsAndKeysTypedMeanwhileWait) {
    PrintRun r(numbered_lines(2), 2);
    // The recorder takes the place of r.backend, so the test opens the channel itself and does not
    // go through r.run. The key arrives at 5000 ms, in the middle of the blinking, and must wait
    // until the prompt has ended.
    FrameRecorder backend;
    backend.pause(5000).keys("T");
    open_printer_channel();
    EXPECT_EQ(run_console_program(backend, run_whole), 0);
    EXPECT_EQ(backend.monotonic_ms(), 12000);  // printed as soon as the prompt had ended
    EXPECT_EQ(r.printed(), job_of_lines(1, 2));

    // While hidden, the prompt is drawn in the bar's own colour. Its characters are still in the
    // cells, which is why the text comparison below holds for each frame and only the attribute
    // tells the two states apart.
    const uint8_t hidden = make_attr(menu, menu), shown = make_attr(menu_text, menu);
    // Three rounds of hidden and shown at 2000 ms a state make six frames, from 0 to 10000 ms; the
    // seventh comes at 12000 ms when the prompt is over. An assertion, as the loop would otherwise
    // report on a wrong number of frames.
    ASSERT_EQ(backend.frames.size(), 7u);
    for (size_t i = 0; i < backend.frames.size(); ++i) {
        SCOPED_TRACE(i);
        const FrameRecorder::Frame& f = backend.frames[i];
        EXPECT_EQ(f.ms, static_cast<int64_t>(i) * 2000);
        EXPECT_EQ(screen_text(f.screen, 1, 1, 80), prompt_text + "\xDB");
        // Column 7 holds the L of LAITA, the first letter of the prompt. Frames 0, 2 and 4 are
        // hidden; frame 6 is even too but must be shown, since the prompt stays visible after the
        // last blink.
        EXPECT_EQ(cell_at(f.screen, 7, 1).attr, i % 2 == 0 && i < 6 ? hidden : shown);
    }
}

TEST(Printing, EmptyTip) {
    {
        SCOPED_TRACE("whole");
        PrintRun r("", 0);
        r.backend.keys("T");
        EXPECT_EQ(r.run(run_whole), 0);
        EXPECT_EQ(r.printed(), "\r\n\r\n");
    }
    // With no lines the allowed range 1 - 0 is empty, so each first number cancels: 1 and 32767
    // are above the count, -1 is below 1, and 65536 has 0 in its low 16 bits.
    for (const char* first : {"1", "0", "-1", "65536", "32767"}) {
        SCOPED_TRACE(first);
        PrintRun r("", 0);
        r.backend.keys(std::string(first) + "\r");
        // The script holds one entry and no confirmation. Had the dialog asked for more, the run
        // would have ended with script_ended_exit_code and not with 0.
        EXPECT_EQ(r.run(run_range), 0);  // no second question
        EXPECT_EQ(screen_row(Console.screen, 4), " TULOSTA (SALLITUT ARVOT 1 - 0)");
        EXPECT_EQ(r.printed(), "");
    }
}

struct RangeCase {
    const char* name;
    const char* typed;  // the number entry; a printing case then gets "T"
    int first, last;    // lines printed; 0 when the dialog cancels
};

TEST(Printing, RangeEntry) {
    // Numbers are read as signed 32-bit values and then cut to signed 16 bits. So 65538 is 65536 +
    // 2 and counts as 2, 2147418114 is hexadecimal 7FFF0002 and counts as 2, and 65535 becomes -1;
    // 2147483648 is one too large for the first step and cancels. The entry with backspace is
    // written as several literals because a hexadecimal escape would otherwise swallow the digit
    // after it.
    const RangeCase cases[] = {
        {"two lines", "2\r4\r", 2, 4},
        {"first equal to second", "3\r3\r", 3, 3},
        {"every line", "1\r5\r", 1, 5},
        {"two numbers on one line", "2 4\r", 2, 4},
        {"a third number on the line is dropped", "2 4 5\r", 2, 4},
        {"empty entries before the numbers", "\r  \r 2\r\r4\r", 2, 4},
        {"signs", "+2\r+4\r", 2, 4},
        {"65536 higher counts as the line", "65538\r65540\r", 2, 4},
        {"a 32-bit number by its low 16 bits", "2147418114\r4\r", 2, 4},
        {"backspace and escape edit the entry",
         "5\x08"
         "2\r77\x1b"
         "4\r",
         2, 4},
        {"ctrl-f brings back the previous entry", "3\r\x06\r", 3, 3},
        {"first 0", "0\r", 0, 0},
        {"first negative", "-2\r", 0, 0},
        {"first above the count", "6\r", 0, 0},
        {"second below the first", "4\r3\r", 0, 0},
        {"second above the count", "2\r6\r", 0, 0},
        {"65535 counts as -1", "2\r65535\r", 0, 0},
        {"letters after the digits", "2x\r", 0, 0},
        {"letters", "kaksi\r", 0, 0},
        {"a sign alone", "+\r", 0, 0},
        {"beyond 32 bits", "2147483648\r", 0, 0},
        {"beyond 32 bits, 2 in its low bits", "4294967298\r4\r", 0, 0},
        {"more digits than 64 bits hold", "1234567890123456789012345\r", 0, 0},
        {"junk second number", "2\r4.\r", 0, 0},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        PrintRun r(numbered_lines(5), 5);
        r.backend.keys(c.typed);
        // The cancelling cases get no further key, so their exit code of 0 also shows that the
        // dialog did not go on to ask for a confirmation.
        if (c.first != 0) r.backend.keys("T");
        EXPECT_EQ(r.run(run_range), 0);
        EXPECT_EQ(r.printed(), c.first != 0 ? job_of_lines(c.first, c.last) : "");
    }
}

TEST(Printing, RangeDialogScreen) {
    PrintRun r(numbered_lines(5), 5);
    r.backend.keys("2\r4\r");
    // The script ends on purpose before the confirmation. That stops the program while it waits,
    // with the complete dialog still on the screen to be examined.
    EXPECT_EQ(r.run(run_range), script_ended_exit_code);  // waiting for the confirmation
    const Screen& s = Console.screen;
    // The comparison starts at column 2, because the first cell of the bar now holds the character
    // under the cursor and no longer the prompt's first blank.
    EXPECT_EQ(screen_text(s, 2, 1, 79), prompt_text.substr(1) + "\xDB") << dump_screen(s);
    EXPECT_TRUE(colours_are(s, 2, 1, 78, menu_text, menu));
    EXPECT_EQ(screen_row(s, 4), " TULOSTA (SALLITUT ARVOT 1 - 5)");
    EXPECT_TRUE(colours_are(s, 1, 4, 31, viewer_text, viewer_bg));
    EXPECT_EQ(screen_text(s, 1, 6, 10), " RIVILT\x8E 2");
    EXPECT_TRUE(colours_are(s, 1, 6, 9, viewer_text, viewer_bg));
    // Both labels take nine cells with their blanks, so the typed numbers begin in column 10; they
    // appear in colour 15 and not in the viewer's text colour.
    EXPECT_TRUE(colours_are(s, 10, 6, 1, 15, viewer_bg));
    EXPECT_EQ(screen_row(s, 7), " RIVILLE 4");
    EXPECT_TRUE(colours_are(s, 10, 7, 1, 15, viewer_bg));
    EXPECT_EQ(screen_row(s, 10), " T = TULOSTA");
    EXPECT_EQ(screen_row(s, 11), " P = PERUUTA");
    EXPECT_TRUE(colours_are(s, 1, 11, 12, viewer_text, viewer_bg));
    for (int row : {2, 3, 5, 8, 9, 12})
        EXPECT_EQ(screen_row(s, row), "") << row;
    // The cursor waits on an "f" drawn in the bar's colour on the bar's colour.
    EXPECT_EQ(cell_at(s, 1, 1).ch, U'f');
    EXPECT_TRUE(colours_are(s, 1, 1, 1, menu, menu));
    EXPECT_EQ(s.cursor_x, 1);
    EXPECT_EQ(s.cursor_y, 1);
}

// A first number of 0 ends the dialog before the prompt is drawn: the bar is there but blank, and
// both labels stand on the screen although the second number was not asked for.
TEST(Printing, RangeCancelledAtOnceLeavesTheBarAndTheQuestions) {
    PrintRun r(numbered_lines(5), 5);
    r.backend.keys("0\r");
    EXPECT_EQ(r.run(run_range), 0);
    const Screen& s = Console.screen;
    EXPECT_EQ(screen_text(s, 1, 1, 80), std::string(80, ' '));
    EXPECT_TRUE(backgrounds_are(s, 1, 1, 80, menu));
    // screen_row returns UTF-8, so Ä is the two bytes C3 84 here, while screen_text gives the same
    // letter as the single byte 8E.
    EXPECT_EQ(screen_row(s, 6), " RIVILT\xC3\x84 0");
    EXPECT_EQ(screen_row(s, 7), " RIVILLE");
    EXPECT_EQ(screen_row(s, 10), "");
}

struct ConfirmCase {
    const char* name;
    void (*dialog)();
    std::vector<int> keys;  // after the range entry; 0x100 + n is the extended key n
    int exit_code;          // script_ended_exit_code: still waiting for a confirmation
    bool prints;
};

TEST(Printing, ConfirmationKeys) {
    // An extended key arrives as a 0 followed by its scan code. The code of Down is 80, the letter
    // P, and that of Up is 72, the letter H; a dialog that reads the second byte as an ordinary
    // key therefore takes Down for a cancellation and finds nothing it knows in Up.
    const int down = 0x100 + 80, up = 0x100 + 72;
    const ConfirmCase cases[] = {
        {"whole: T", run_whole, {'T'}, 0, true},
        {"whole: p", run_whole, {'p'}, 0, false},
        {"whole: Enter is ignored", run_whole, {13}, script_ended_exit_code, false},
        {"whole: Enter, Escape and other letters are ignored",
         run_whole,
         {13, 27, 'x', 't'},
         0,
         true},
        {"whole: Down is a 0 and a P", run_whole, {down}, 0, false},
        {"whole: Up is a 0 and an H", run_whole, {up}, script_ended_exit_code, false},
        {"range: t", run_range, {'t'}, 0, true},
        {"range: P", run_range, {'P'}, 0, false},
        {"range: Enter cancels", run_range, {13}, 0, false},
        {"range: Escape is ignored", run_range, {27, 'T'}, 0, true},
        {"range: Down cancels", run_range, {down}, 0, false},
        {"range: Up is ignored", run_range, {up, 'T'}, 0, true},
    };
    for (const ConfirmCase& c : cases) {
        SCOPED_TRACE(c.name);
        PrintRun r(numbered_lines(3), 3);
        if (c.dialog == run_range) r.backend.keys("1\r3\r");
        for (int k : c.keys) {
            if (k > 0xFF)
                r.backend.extended(static_cast<uint8_t>(k - 0x100));
            else
                r.backend.key(static_cast<uint8_t>(k));
        }
        EXPECT_EQ(r.run(c.dialog), c.exit_code);
        EXPECT_EQ(r.printed(), c.prints ? job_of_lines(1, 3) : "");
    }
}

TEST(Printing, TipOfMoreThan786LinesPrintsWhole) {
    {
        SCOPED_TRACE("whole");
        // PrintRun fills the first 1000 buffer lines with STALE, so each line of this tip has to
        // be read from the file again to be printed right.
        PrintRun r(numbered_lines(1000), 1000);
        r.backend.keys("T");
        EXPECT_EQ(r.run(run_whole), 0);
        EXPECT_EQ(r.printed(), job_of_lines(1, 1000));
    }
    {
        SCOPED_TRACE("range");
        PrintRun r(numbered_lines(1000), 1000);
        r.backend.keys("990 1000\rT");
        EXPECT_EQ(r.run(run_range), 0);
        EXPECT_EQ(r.printed(), job_of_lines(990, 1000));
    }
}

TEST(Printing, Utf8TipReachesAPcPrinterInItsNearestCodePage437Form) {
    struct Case {
        const char* name;
        std::string line;
        std::string printed;
    };
    // The cut to 78 characters comes after the conversion: 76 letters and an ellipsis that becomes
    // three dots make 79 before "yz", so two of the dots are left. A character without any near
    // form becomes one question mark, even when it is two columns wide.
    const Case cases[] = {
        {"Finnish letters", "Hyv\u00e4\u00e4 p\u00e4iv\u00e4\u00e4, \u00c5s\u00f6",
         "Hyv\x84\x84 p\x84iv\x84\x84, \x8Fs\x94"},
        {"punctuation", "\u201cLainaus\u201d \u2014 \u2018x\u2019 \u2013 odota\u2026",
         "\"Lainaus\" - 'x' - odota..."},
        {"euro", "Hinta 5 \u20ac", "Hinta 5 EUR"},
        {"composed and decomposed", "caf\u00e9 cafe\u0301", "caf\x82 caf\x82"},
        {"a letter the code page lacks, its mark dropped", "Erd\u0151s", "Erdos"},
        {"wide characters and emoji", "\u65e5\u672c \U0001F600!", "?? ?!"},
        {"a tab stays", "a\tb", "a\tb"},
        {"cut after 78 characters", std::string(76, 'x') + "\u2026yz", std::string(76, 'x') + ".."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintRun r("Otsikko \u00e4\r\n" + c.line + "\r\n", 2);
        r.backend.keys("T");
        EXPECT_EQ(r.run(run_whole), 0);
        EXPECT_EQ(r.printed(), "Otsikko \x84\r\n" + c.printed + "\r\n\r\n\r\n");
    }
}

// Standard output and standard error of this process, sent to a file while it lives.
class OutputCapture {
  public:
    // The streams are flushed first, so that text buffered before the capture goes to the old
    // output and not into the file. Duplicates of descriptors 1 and 2 are kept for the destructor;
    // once dup2 has copied fd, fd itself is no longer needed.
    explicit OutputCapture(const std::string& path) {
        fflush(stdout);
        fflush(stderr);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        saved_out_ = dup(1);
        saved_err_ = dup(2);
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
    }
    // The flush has to come before the descriptors are put back, or text still in the buffers
    // would escape to the real output. A test reads the captured file, and reports its own
    // failures, after this has run.
    ~OutputCapture() {
        fflush(stdout);
        fflush(stderr);
        dup2(saved_out_, 1);
        dup2(saved_err_, 2);
        close(saved_out_);
        close(saved_err_);
    }

  private:
    int saved_out_, saved_err_;
};

TEST(Printing, CommandRunsOncePerJobWithTheJobOnItsInputAndItsOutputHidden) {
    PrintRun r(numbered_lines(2), 2);
    r.set_printer("|echo noise; echo noise >&2; cat >> JOBS; echo run >> RUNS");
    r.backend.keys("TT");
    {
        OutputCapture capture(r.dir.path + "/OUTPUT");
        std::string old = std::filesystem::current_path();
        // The command names JOBS and RUNS without a directory and inherits the working directory
        // of this process, so that is moved to the test's directory for the run and moved back
        // afterwards.
        std::filesystem::current_path(r.dir.path);
        r.run(run_whole_twice);
        std::filesystem::current_path(old);
    }
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.dir.read("JOBS"), job_of_lines(1, 2) + job_of_lines(1, 2));
    // Two lines here mean that the command was started anew for each of the two jobs, with its
    // input closed in between.
    EXPECT_EQ(r.dir.read("RUNS"), "run\nrun\n");
    EXPECT_EQ(r.dir.read("OUTPUT"), "");
}

TEST(Printing, FilePrinterUnreachableAtStartIsOpenedWhenTheJobIsSent) {
    PrintRun r(numbered_lines(2), 2);
    r.set_printer(r.dir.path + "/LATER/PRINTER");
    r.backend.keys("T");
    // The channel is opened while the directory is still missing and the directory is made before
    // the body runs. r.run would do both steps at once and leave no room for that.
    open_printer_channel();
    std::filesystem::create_directory(r.dir.path + "/LATER");
    EXPECT_EQ(run_console_program(r.backend, run_whole), 0);
    EXPECT_EQ(r.dir.read("LATER/PRINTER"), job_of_lines(1, 2));
}

struct FailureCase {
    const char* name;
    std::string printer;  // PELIKONSTI_PRINTER; relative to the catalogue
    void (*dialog)();
    int code;
    const char* report;
    std::string detail;  // what the report's second line says before the hint
};

// How to choose a printer: the end of every printing failure's second line.
const std::string printer_hint =
    " Tulostimen voi valita: PELIKONSTI_PRINTER (laite, tiedosto tai |komento) tai lpoptions -d "
    "TULOSTIN.";

TEST(Printing, FailedJobEndsTheProgramWithItsRuntimeError) {
    // The details are compared by their end. For the missing command this matters most: the shell
    // words the start of its message in its own way, so the table asks for no more than the
    // command's name and "not found."
    const FailureCase cases[] = {
        {"a path in a missing directory", "MISSING/PRINTER", run_whole, 3,
         "Runtime error 3 at print_whole_tip.", std::string(": ") + std::strerror(ENOENT) + "."},
        {"a directory", "T", run_range, 5, "Runtime error 5 at print_tip_range.",
         std::string(": ") + std::strerror(EISDIR) + "."},
        {"a command that exits 1 and says why", "|cat > /dev/null; echo ei paperia >&2; exit 1",
         run_range, 101, "Runtime error 101 at print_tip_range.",
         "Tulostuskomento cat > /dev/null; echo ei paperia >&2; exit 1 päättyi koodiin 1: ei "
         "paperia."},
        {"a command killed by a signal", "|kill -9 $$", run_whole, 101,
         "Runtime error 101 at print_whole_tip.",
         "Tulostuskomento kill -9 $$ päättyi signaaliin 9."},
        {"a command that does not exist", "|no-such-printer-command-here", run_whole, 101,
         "Runtime error 101 at print_whole_tip.", "no-such-printer-command-here: not found."},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        PrintRun r(numbered_lines(3), 3);
        // A setting that begins with a bar is a command and is passed on as it stands; any other
        // is a path, put under the test's own directory.
        r.set_printer(c.printer[0] == '|' ? c.printer : r.dir.path + "/" + c.printer);
        if (c.dialog == run_range) r.backend.keys("1\r3\r");
        r.backend.keys("T");
        {
            OutputCapture capture(r.dir.path + "/OUTPUT");
            r.run(c.dialog);
        }
        EXPECT_EQ(r.exit_code, c.code);
        EXPECT_EQ(failure_report(), c.report);
        EXPECT_TRUE(failure_detail().ends_with(c.detail + printer_hint)) << failure_detail();
    }
}

TEST(Printing, SpoolerThatCannotBeStartedEndsTheProgram) {
    PrintRun r(numbered_lines(1), 1);
    unsetenv("PELIKONSTI_PRINTER");
    // The old value is copied into a string, as the pointer from getenv need not stay valid once
    // setenv has changed the variable.
    std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "";
    setenv("PATH", r.dir.path.c_str(), 1);  // no lp there
    r.backend.keys("T");
    {
        OutputCapture capture(r.dir.path + "/OUTPUT");
        // With the printer variable removed the channel goes to the print spooler. Opening it
        // raises no error, although lp cannot be found; the failure belongs to the dialog that
        // sends the job.
        open_printer_channel();
        r.exit_code = run_console_program(r.backend, run_whole);
    }
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(failure_report(), "Runtime error 2 at print_whole_tip.");
    EXPECT_EQ(failure_detail(), "Tulostusjonon komento lp ei käynnisty: " +
                                    std::string(std::strerror(ENOENT)) + "." + printer_hint);
}

TEST(Printing, BrowserStartsWithAnUnreachablePrinterAndFailsWhenTheJobIsSent) {
    TempCatalogue catalogue;
    catalogue.write_lists(numbered_games(2), numbered_tips(2));
    catalogue.write("G/G0001", numbered_lines(3));
    catalogue.write_default_cfg();
    setenv("PELIKONSTI_PRINTER", (catalogue.path + "/MISSING/PRINTER").c_str(), 1);
    TestBackend backend;
    // Enter opens the first game's tip, the first T starts the printing dialog from the viewer,
    // and the second T confirms it.
    backend.key(13).keys("TT");
    int code;
    {
        OutputCapture capture(catalogue.path + "/OUTPUT");
        code = run_browser_in(catalogue.path, backend);
    }
    unsetenv("PELIKONSTI_PRINTER");
    EXPECT_EQ(code, 3);
    EXPECT_EQ(failure_report(), "Runtime error 3 at print_whole_tip.");
    EXPECT_EQ(Viewer.tip_line_count, 3);  // the viewer was open
}

TEST(Printing, TipFileGoneBeforePrintingEndsTheProgram) {
    PrintRun r(numbered_lines(3), 3);
    r.backend.keys("T");
    // The constructor has already written the tip, so it is removed here, between the viewer's
    // state being set and the dialog reading the file again. Nothing may reach the printer in that
    // case, not even the closing empty lines.
    std::filesystem::remove(r.dir.path + "/T/TIP");
    {
        OutputCapture capture(r.dir.path + "/OUTPUT");
        r.run(run_whole);
    }
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(failure_report(), "Runtime error 2 at print_whole_tip.");
    EXPECT_EQ(failure_detail(),
              "T/TIP: " + std::string(std::strerror(ENOENT)) + " (luettelo " + r.dir.path + ")");
    EXPECT_EQ(r.printed(), "");
}

}  // namespace
