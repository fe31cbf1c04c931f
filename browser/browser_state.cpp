// The browser's shared state records, one of each for the run.
#include "browser/browser_state.h"

BrowserState Browser;
ListState List;
ViewerState Viewer;
