// Printing through the system's print spooler, as the browser prints when PELIKONSTI_PRINTER is
// unset: a private CUPS scheduler of the test's own (tests/cups/private_cupsd.sh), reached only
// through its Unix socket, with a raw default queue whose jobs land in a file, and a queue of a
// printer that takes PDF, for which CUPS's own filters lay a text job out. The jobs go in through
// the printer channel in-process, and from the real browser in a pseudo-terminal.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "browser/printer_channel.h"
#include "browser/printing.h"
#include "console/failure.h"
#include "support/pty_session.h"
#include "support/test_catalogue.h"

namespace fs = std::filesystem;

namespace {

// Runs `command` through the shell; returns its exit status and appends its output to `out`.
int run_command(const std::string& command, std::string& out) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return -1;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    return pclose(p);
}

// A private CUPS scheduler in a temporary directory, stopped and removed at the end.
class PrivateSpooler {
  public:
    PrivateSpooler() {
        std::string pattern = (fs::temp_directory_path() / "pk-cups-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    }
    ~PrivateSpooler() {
        stop();
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    PrivateSpooler(const PrivateSpooler&) = delete;
    PrivateSpooler& operator=(const PrivateSpooler&) = delete;

    testing::AssertionResult start() {
        if (dir_.empty()) return testing::AssertionFailure() << "no temporary directory";
        std::string out;
        int status = run_command(script("start"), out);
        if (status != 0)
            return testing::AssertionFailure() << "private cupsd did not start: " << out;
        return testing::AssertionSuccess();
    }
    void stop() {
        std::string out;
        if (!dir_.empty()) run_command(script("stop"), out);
    }
    std::string socket() const { return dir_ + "/cups.sock"; }

    // What the queue has printed once it holds `size` bytes, or after 60 seconds.
    std::string printed(size_t size) const {
        std::string bytes;
        for (int i = 0; i < 600; ++i) {
            bytes = read_bytes(dir_ + "/printed");
            if (bytes.size() >= size) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return bytes;
    }

    // The PDF that the queue "pdf" has made once it is whole, or what it holds after 60 seconds.
    std::string printed_pdf() const {
        std::string bytes;
        for (int i = 0; i < 600; ++i) {
            bytes = read_bytes(dir_ + "/printed.pdf");
            if (bytes.find("%%EOF") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return bytes;
    }
    std::string pdf_path() const { return dir_ + "/printed.pdf"; }

    // The document of job `id` as the scheduler took it from lp, before any filter.
    std::string received(int id) const {
        char name[32];
        snprintf(name, sizeof name, "/spool/d%05d-001", id);
        return read_bytes(dir_ + name);
    }

  private:
    std::string script(const char* action) const {
        return std::string("'") + PK_PRIVATE_CUPSD + "' " + action + " '" + dir_ + "'";
    }
    std::string dir_;
};

// The spooler as the printer channel, with the private scheduler as the system's.
class SpoolerChannel : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(spooler.start());
        setenv("CUPS_SERVER", spooler.socket().c_str(), 1);
        unsetenv("PELIKONSTI_PRINTER");
        open_printer_channel();
        ASSERT_EQ(PrinterChannel.kind, PrinterChannelState::spooler);
    }
    void TearDown() override { unsetenv("CUPS_SERVER"); }
    PrivateSpooler spooler;
};

TEST_F(SpoolerChannel, RawJobArrivesByteForByte) {
    std::string job;
    for (int i = 0; i < 256; ++i)
        job += static_cast<char>(i);
    job += "RIVI\r\n\x0C\x1B@\r\n\r\n";
    clear_failure();
    EXPECT_NO_THROW(send_printer_job(job, "print_whole_tip"));
    EXPECT_EQ(spooler.printed(job.size()), job);
}

TEST_F(SpoolerChannel, SpoolerThatCannotBeReachedEndsTheProgram) {
    spooler.stop();
    clear_failure();
    try {
        send_printer_job("RIVI\r\n\r\n\r\n", "print_tip_range");
        ADD_FAILURE() << "the job was taken as printed";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 101);
    }
    EXPECT_EQ(failure_report(), "Runtime error 101 at print_tip_range.");
    // lp's own words, which used to be thrown away, and how to choose a printer.
    EXPECT_EQ(failure_detail().rfind("Tulostusjonon komento lp päättyi koodiin ", 0), 0u)
        << failure_detail();
    EXPECT_NE(failure_detail().find(": lp: "), std::string::npos) << failure_detail();
    EXPECT_TRUE(failure_detail().ends_with("lpoptions -d TULOSTIN.")) << failure_detail();
}

// Rows 1 to 25 of the terminal, for comparing two screens in a failure message.
std::string screen_rows(const PtySession& pty) {
    std::string rows;
    for (int y = 1; y <= 25; ++y)
        rows += pty.screen().row_text(y) + "\n";
    return rows;
}

TEST(SpoolerPrinting, BrowserPrintsTheViewedTipThroughTheSpooler) {
    PrivateSpooler spooler;
    ASSERT_TRUE(spooler.start());
    TempCatalogue catalogue;
    catalogue.write_lists({"ALPHA", "BETA"}, {"A\\ALPHA", "B\\BETA"});
    catalogue.write_default_cfg();
    std::string tip;
    for (int i = 1; i <= 30; ++i)
        tip += "Rivi " + std::to_string(i) + " \x84\x94\r\n";
    catalogue.write("A/ALPHA", tip);

    PtySession pty;
    ASSERT_TRUE(pty.start(PtyOptions{.argv = {PK_PELIKONSTI_BIN},
                                     .cwd = catalogue.path,
                                     .env = {"CUPS_SERVER=" + spooler.socket()}}));
    ASSERT_TRUE(pty.wait_for_text("ALPHA"));
    pty.send("\r");
    ASSERT_TRUE(pty.wait_for_text("Rivi 24"));
    pty.send("\x1b[B");  // Down: the page starts at the second line
    ASSERT_TRUE(pty.wait_for_text("Rivi 25"));
    ASSERT_TRUE(pty.wait_for_settle());
    std::string page = screen_rows(pty);

    pty.send("T");
    ASSERT_TRUE(pty.wait_for_text("P = PERUUTA", 30000));
    pty.send("T");
    // The job is UTF-8 text with LF line ends.
    std::string text;
    for (int i = 1; i <= 30; ++i)
        text += "Rivi " + std::to_string(i) + " \u00e4\u00f6\n";
    EXPECT_EQ(spooler.printed(text.size() + 2), text + "\n\n");
    ASSERT_TRUE(pty.wait_for_text("Rivi 25"));
    ASSERT_TRUE(pty.wait_for_settle());
    EXPECT_EQ(screen_rows(pty), page);
    EXPECT_EQ(pty.all_output.find("request id"), std::string::npos);
    EXPECT_TRUE(pty.running());
    EXPECT_EQ(pty.all_stderr, "");
}

// A UTF-8 tip printed on a queue of a printer that takes PDF, as printers of today do: the queue
// takes the job as UTF-8 text, which CUPS's text filter lays out into a PDF page with a row for
// each line. The letters are checked on the job as the queue took it: the text filter embeds its
// font, whichever it is given, without a map from the glyphs back to the characters, so pdftotext
// (and any other reader) gets glyph numbers where the page shows ä, ö and €.
TEST(SpoolerPrinting, Utf8TipBecomesAPdfPageOnAQueueThatTakesPdf) {
    PrivateSpooler spooler;
    ASSERT_TRUE(spooler.start());
    TempCatalogue catalogue;
    catalogue.write_lists({"ALPHA", "BETA"}, {"A\\ALPHA", "B\\BETA"});
    catalogue.write_default_cfg();
    const std::vector<std::string> lines = {"Hyv\u00e4\u00e4 p\u00e4iv\u00e4\u00e4",
                                            "T\u00f6rm\u00e4ys \u2014 \u201clainaus\u201d",
                                            "Hinta 5 \u20ac", "Viimeinen rivi"};
    std::string tip;
    for (const std::string& line : lines)
        tip += line + "\r\n";
    catalogue.write("A/ALPHA", tip);

    PtySession pty;
    ASSERT_TRUE(pty.start(PtyOptions{.argv = {PK_PELIKONSTI_BIN},
                                     .cwd = catalogue.path,
                                     .env = {"CUPS_SERVER=" + spooler.socket(), "LPDEST=pdf"}}));
    ASSERT_TRUE(pty.wait_for_text("ALPHA"));
    pty.send("\r");
    ASSERT_TRUE(pty.wait_for_text("Viimeinen rivi"));
    pty.send("T");
    ASSERT_TRUE(pty.wait_for_text("P = PERUUTA", 30000));
    pty.send("T");
    std::string pdf = spooler.printed_pdf();
    ASSERT_TRUE(pdf.starts_with("%PDF-")) << pdf.substr(0, 200);
    std::string job;
    for (const std::string& line : lines)
        job += line + "\n";
    EXPECT_EQ(spooler.received(1), job + "\n\n");

    std::string info;
    ASSERT_EQ(run_command("pdfinfo '" + spooler.pdf_path() + "'", info), 0) << info;
    EXPECT_NE(info.find("Creator:         texttopdf"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    std::string text;
    ASSERT_EQ(run_command("pdftotext -layout '" + spooler.pdf_path() + "' -", text), 0) << text;
    int rows = 0;
    std::istringstream in(text);
    for (std::string row; std::getline(in, row);)
        if (row.find_first_not_of(" \f") != std::string::npos) ++rows;
    EXPECT_EQ(rows, static_cast<int>(lines.size())) << text;
    EXPECT_TRUE(pty.running());
    EXPECT_EQ(pty.all_stderr, "");
}

}  // namespace
