// The browser and an update of the catalogue that the editor committed but did not finish: the
// files that the journal holds are read from it, so the browser shows the new catalogue and
// never the lists out of step; a torn journal is no commitment and changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/list_screen.h"
#include "catalogue/journal.h"
#include "console/console.h"
#include "support/test_catalogue.h"

namespace {

struct Pending {
    TempCatalogue catalogue;
    std::string journal;

    Pending() {
        catalogue.write_lists({"ALPHA", "GAMMA"}, {"A\\ALPHA", "G\\GAMMA"});
        catalogue.write("A/ALPHA", "alpha\r\n");
        catalogue.write("G/GAMMA", "gamma\r\n");
        catalogue.write_default_cfg();
        std::vector<UpdateStep> steps = {
            {UpdateStep::write_file, "B/BETA", "\r\n\r\nbeta tips\r\n", ""},
            {UpdateStep::write_file, "A/AZLISTA", "ALPHA\r\nBETA\r\nGAMMA\r\n", ""},
            {UpdateStep::write_file, "T/TIEDNIM", "A\\ALPHA\r\nB\\BETA\r\nG\\GAMMA\r\n", ""},
        };
        journal = journal_text(steps);
        // Stopped after the first two renames: the game list is new, the tip list still old,
        // and the new tip list waits beside it.
        catalogue.write("B/BETA", "\r\n\r\nbeta tips\r\n");
        catalogue.write("A/AZLISTA", "ALPHA\r\nBETA\r\nGAMMA\r\n");
        catalogue.write("T/.TIEDNIM" + std::string(new_file_suffix), "A\\ALPHA\r\n");
    }
};

TEST(PendingUpdate, BrowserReadsTheCommittedCatalogue) {
    Pending p;
    p.catalogue.write(journal_file_name, p.journal);
    TestBackend list;
    list.extended(80);
    run_browser_in(p.catalogue.path, list);
    EXPECT_EQ(screen_text(Console.screen, 57, 6, 5), " 2/3 ");
    EXPECT_EQ(screen_text(Console.screen, 16, 7, 4), "BETA");
    TestBackend viewer;
    viewer.extended(80).key(13);
    run_browser_in(p.catalogue.path, viewer);
    EXPECT_EQ(screen_text(Console.screen, 2, 4, 9), "beta tips") << dump_screen(Console.screen);
    EXPECT_EQ(p.catalogue.read("T/TIEDNIM"), "A\\ALPHA\r\nG\\GAMMA\r\n");  // nothing written
}

TEST(PendingUpdate, TornJournalIsNoCommitment) {
    Pending p;
    p.catalogue.write("A/AZLISTA", "ALPHA\r\nGAMMA\r\n");
    p.catalogue.write(journal_file_name, p.journal.substr(0, p.journal.size() - 5));
    TestBackend backend;
    backend.extended(80).key(13);
    run_browser_in(p.catalogue.path, backend);
    EXPECT_EQ(screen_text(Console.screen, 2, 2, 5), "gamma") << dump_screen(Console.screen);
}

}  // namespace
