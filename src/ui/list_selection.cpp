#include "ui/list_selection.h"

#include <mutex>
#include <string>

#include "ui/commands.h"

namespace folivant {

bool rowStateChanged(MainWindowState& state, CommandPort& port, int32_t row, int32_t newState) {
  if (newState == 0 || newState == kRowSelected) return false;
  if (state.selectionActive.load() == 0) return false;
  if (port.selectedRows().size() != 1) return false;
  const std::string name = state.folder.name(row);
  if (name.empty()) return false;
  const std::filesystem::path path = state.folderPath / name;
  // The texts are compared as they are, not as paths that might name the same file.
  if (path.native() == state.preview.filePath.native()) return false;
  // A load still ending has read these long before it set `selectionActive` again; the start
  // waits for it before the next load reads them.
  state.preview.entryIndex = row;
  state.preview.filePath = path;
  port.startPreviewLoad();
  return true;
}

void selectAllNone(MainWindowState& state, CommandPort& port) {
  port.waitForPreviewLoad();
  state.selectionActive.store(0);
  const int32_t rows = state.folder.count();
  const bool allSelected = static_cast<int32_t>(port.selectedRows().size()) == rows;
  if (allSelected) {
    port.setAllRowsSelected(false);
  } else {
    port.setAllRowsSelected(true);
    if (rows > 0) port.scrollToRow(rows - 1);
  }
  releasePreviewImage(state, port, /*forgetRow=*/true);
  state.selectionActive.store(1);
  port.focusList();
}

}  // namespace folivant
