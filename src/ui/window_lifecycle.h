// The main window's start and end as far as the settings go: load them and put them onto the
// toolbar by sending the toggle commands, as a click would; at the end, wait for the preview load,
// release the table and save them. The window widget calls these around its own set-up and
// teardown.
#pragma once

#include <filesystem>
#include <vector>

#include "ui/command_port.h"
#include "ui/main_window_state.h"

namespace folivant {

// Puts `state.settings` onto the toolbar: the two lists' items, the orientation button, then for
// the page split, gray and "Documentation" in this order the flag is negated and its command run,
// whose toggle turns it back and sets the button. Every flag thus ends 0 or 1 with its button
// showing it, and a record with landscape comes up without page split. Run while the list is empty
// and the pane holds no image, so the commands' follow-up work does nothing.
void applySettingsToToolbar(MainWindowState& state, CommandPort& port);

// Creation: loads the settings from the first of `candidates` that holds them (defaults
// otherwise), applies them to the toolbar, and resets the folder, the flags and the gap.
void startMainWindow(MainWindowState& state, CommandPort& port,
                     const std::vector<std::filesystem::path>& candidates);

// End: waits for the preview load, empties the table, saves the settings into the candidates (see
// saveOutputSettings). The result of the save is returned for the curious; nobody is told.
bool endMainWindow(MainWindowState& state, CommandPort& port,
                   const std::vector<std::filesystem::path>& candidates);

}  // namespace folivant
