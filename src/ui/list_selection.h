// The file list's selection rules: which (row, state) notifications start a preview load of the
// row's file, which are ignored, and "Select all/none". The list widget translates its current-row
// and selection changes into these notifications; the rules here decide.
#pragma once

#include <cstdint>

#include "ui/command_port.h"
#include "ui/main_window_state.h"

namespace folivant {

// A row's state flags after a change; a row can have both.
inline constexpr int32_t kRowFocused = 1;
inline constexpr int32_t kRowSelected = 2;

// Row `row` changed to `newState`. A preview load of the row's file starts only when the row has
// the focus (a row that merely lost its states, or became selected without the focus, is ignored),
// `selectionActive` is set, exactly one row is selected, the row has a name, and folder plus name
// differs from the pane's `filePath` (the file already shown or loading). The notified row is
// loaded, not a search for the selected one, so moving the focus with the keyboard loads the
// focused row. True when a load was started.
bool rowStateChanged(MainWindowState& state, CommandPort& port, int32_t row, int32_t newState);

// Every row selected when some are not, else none; the many notifications that follow start no
// load, the last row is scrolled into view after selecting all, the pane is emptied and forgets
// its row and path, and the list gets the focus. The caller has checked that the list has rows.
void selectAllNone(MainWindowState& state, CommandPort& port);

}  // namespace folivant
