// Every record of the browser, one of each for the run, and the reset that gives a run a fresh
// start: the program's, the list's and the viewer's state, the settings, the search in every
// tip, the line buffer and the printer channel.
#include "browser/browser_state.h"

#include "browser/printer_channel.h"
#include "browser/settings.h"
#include "browser/tip_lines.h"
#include "browser/tip_search_state.h"

BrowserState Browser;
ListState List;
ViewerState Viewer;
SettingsRecord Settings;
TipLineBuffer TipLines;
PrinterChannelState PrinterChannel;
TipSearchState TipSearch;

void reset_browser_state() {
    Browser = BrowserState{};
    List = ListState{};
    Viewer = ViewerState{};
    Settings = SettingsRecord{};
    TipSearch = TipSearchState{};
    clear_tip_lines();
    close_printer_channel();
}
