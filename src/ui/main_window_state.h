// The one record of the user interface: the folder model, the output settings, the opened folder,
// the preview pane's state with the displayed image, the splitter and the flags that the preview
// load job shares with the user interface thread. The desktop program keeps one; the jobs are
// handed copies of what they work on.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

#include "geometry/output_settings.h"
#include "geometry/page_entry.h"
#include "image/dib_image.h"
#include "ui/folder_model.h"
#include "ui/window_options.h"

namespace folivant {

// The row index of a pane that remembers no row: no table entry has it, so a rotation finds none.
inline constexpr int32_t kNoPreviewRow = -1;

// The preview pane: the displayed image (owned here), the row and file it belongs to, the six
// handles in pane coordinates and the rectangle the image is drawn into. `lock` is the pane's
// lock: painting, pointer handling and every recomputation of the handles take it, and the preview
// load job holds it while it hands over a new image.
// `clientWidth` and `clientHeight` are the pane's size as last laid out: the widget writes them
// (under the lock) so that the job thread can recompute the handles without asking the widget.
// `searched` is an outline the preview load found for a row and left here, under the lock, for
// the window's thread to store in the folder model (the load never writes the model itself).
struct PreviewSearch {
  int32_t row = kNoPreviewRow;
  PageEntry entry;
};
struct PreviewState {
  OwnedDibImage image;
  int32_t entryIndex = 0;  // kNoPreviewRow once the pane has forgotten its row
  std::filesystem::path filePath;
  std::array<Point, 6> handles{};
  int32_t fitLeft = 0, fitTop = 0, fitWidth = 0, fitHeight = 0;
  int32_t clientWidth = 0, clientHeight = 0;
  std::optional<PreviewSearch> searched;
  std::mutex lock;

  bool holdsImage() const { return !image.empty(); }
};

struct MainWindowState {
  FolderModel folder;  // the rows of the file list; only the window's thread touches it
  OutputSettings settings;  // pageSizeIndex may also be Letter or Legal
  WindowOptions options;
  std::filesystem::path folderPath;  // the folder opened last; empty until a scan has finished
  PreviewState preview;
  int32_t splitterWidth = 2;
  int32_t listWidth = 425;
  int32_t overSplitter = 0;
  int32_t draggingSplitter = 0;
  // Written by the user interface thread and the preview load job.
  std::atomic<int32_t> reanalyseOnLoad{0};
  std::atomic<int32_t> selectionActive{0};
};

}  // namespace folivant
