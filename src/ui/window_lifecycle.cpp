/*
 * Carries the settings from the stored file into the window state and the toolbar, and back again
 * at the end. The loaded record and options must be in the state before the toolbar is set, since
 * the buttons and the toggle commands read them from there. The closing save takes the same two
 * members, so it keeps what they hold by then.
 */
#include "ui/window_lifecycle.h"

#include "ui/commands.h"
#include "ui/settings_location.h"
#include "ui/toolbar_table.h"
#include "ui/window_layout.h"

namespace folivant {

void applySettingsToToolbar(MainWindowState& state, CommandPort& port) {
  OutputSettings& settings = state.settings;
  port.setListSelection(kCmdPageSize, settings.pageSizeIndex);
  port.setListSelection(kCmdPageDpi, settings.dpiIndex);
  port.setButtonChecked(settings.landscape != 0 ? kCmdLandscape : kCmdPortrait, true);
  // Any nonzero value counts as set: a stored 5 becomes 0 here, and the toggle makes it 1.
  settings.pageSplit = settings.pageSplit == 0 ? 1 : 0;
  runCommand(state, port, kCmdPageSplit);
  settings.grayscale = settings.grayscale == 0 ? 1 : 0;
  runCommand(state, port, kCmdGrayScale);
  settings.documentation = settings.documentation == 0 ? 1 : 0;
  runCommand(state, port, kCmdDocumentation);
  const WindowOptions& options = state.options;
  port.setButtonChecked(kCmdEdgeFinder, options.finder == OutlineFinder::kEdges);
  port.setButtonChecked(kCmdPerspective, options.mapping == PageMapping::kPerspective);
  port.setButtonChecked(kCmdCameraOrientation, options.cameraOrientation);
  port.setButtonChecked(kCmdMakePdf, options.makePdf);
  port.setButtonChecked(kCmdPageView, options.pageView);
  port.setButtonChecked(kCmdDewarp, options.flattening.dewarp);
  port.setButtonChecked(kCmdWhiten, options.flattening.whiten);
}

void startMainWindow(MainWindowState& state, CommandPort& port,
                     const std::vector<std::filesystem::path>& candidates) {
  const StoredSettings stored = loadStoredSettings(candidates);
  state.settings = stored.settings;
  state.options = stored.options;
  applySettingsToToolbar(state, port);
  state.folderPath.clear();
  state.overSplitter = 0;
  state.draggingSplitter = 0;
  state.reanalyseOnLoad.store(0);
  state.selectionActive.store(0);
  state.splitterWidth = kSplitterWidth;
  state.listWidth = kInitialListWidth;
}

bool endMainWindow(MainWindowState& state, CommandPort& port,
                   const std::vector<std::filesystem::path>& candidates) {
  // The wait comes first so that the table is not emptied while a preview load is still running.
  port.waitForPreviewLoad();
  state.folder.clear();
  return saveStoredSettings(state.settings, state.options, candidates);
}

}  // namespace folivant
