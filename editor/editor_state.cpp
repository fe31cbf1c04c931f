// The editor's state record, one for the run.
#include "editor/editor_state.h"

EditorState Editor;
