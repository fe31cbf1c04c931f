// The browser's records start each run afresh, whatever an earlier run in the same process left
// in them, and a text file's descriptor goes with its record.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>

#include <string>

#include "browser/browser_state.h"
#include "browser/printer_channel.h"
#include "browser/settings.h"
#include "browser/tip_lines.h"
#include "catalogue/catalogue_path.h"
#include "catalogue/text_file.h"
#include "console/failure.h"
#include "support/test_catalogue.h"

namespace {

// Whether `fd` names an open descriptor of this process.
bool is_open_descriptor(int fd) {
    return fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

TEST(BrowserRecords, ResetLeavesNothingOfAnEarlierRun) {
    TempCatalogue dir;
    setenv("PELIKONSTI_PRINTER", (dir.path + "/PRINTER").c_str(), 1);
    open_printer_channel();
    unsetenv("PELIKONSTI_PRINTER");
    int printer_fd = PrinterChannel.fd;
    ASSERT_TRUE(is_open_descriptor(printer_fd));
    Browser.last_game_index = 40;
    Browser.end_word = "LOPPU";
    List.selected_index = 12;
    List.search_text = "aarre";
    Viewer.tip_full_path = "x\\G\\G0001";
    Viewer.top_line = 30;
    Settings.selector_mode = '-';
    Settings.border_color = 4;
    // A long tip's lines far down the buffer, and a gap of empty lines between them.
    set_tip_line(0, "GAME 0001");
    set_tip_line(785, "GAME 0786");
    set_tip_line(tip_line_capacity - 1, "the last line");

    reset_browser_state();

    EXPECT_EQ(Browser.last_game_index, BrowserState{}.last_game_index);
    EXPECT_EQ(Browser.end_word, "");
    EXPECT_EQ(List.selected_index, 0);
    EXPECT_EQ(List.search_text, "");
    EXPECT_EQ(Viewer.tip_full_path, "");
    EXPECT_EQ(Viewer.top_line, 0);
    EXPECT_TRUE(Settings == SettingsRecord{});
    EXPECT_EQ(PrinterChannel.kind, PrinterChannelState::spooler);
    EXPECT_EQ(PrinterChannel.fd, -1);
    EXPECT_FALSE(is_open_descriptor(printer_fd));
    int left = 0;
    for (int i = 0; i < tip_line_capacity; ++i)
        left += tip_line(i).empty() ? 0 : 1;
    EXPECT_EQ(left, 0);
}

TEST(BrowserRecords, ATextFileIsClosedWithItsRecord) {
    TempCatalogue dir;
    dir.write("A/AZLISTA", "PELI\r\n");
    Catalogue.program_dir = dir.path;
    clear_failure();
    int fd = -1;
    {
        TextFile f;
        open_text_file(f, game_list_path);
        ASSERT_TRUE(f.is_open);
        fd = f.fd;
        ASSERT_TRUE(is_open_descriptor(fd));
    }
    EXPECT_FALSE(is_open_descriptor(fd));
}

}  // namespace
