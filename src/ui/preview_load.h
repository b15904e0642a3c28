// Loading the image the preview pane shows, as a one-file job of the job runner on a thread of its
// own: read the row's file, turn it, make it gray when gray output is chosen, search the outline
// again when a rotation asked for it, and hand the result to the pane under the pane's lock. The
// job works from a copy of the row's entry and never touches the folder model: an outline it found
// waits in the pane's state until the window's thread takes it over. One load at a time: a new
// start first waits for the previous load. The job never waits for the user interface thread; it
// posts its "load ended" request, which the user interface thread carries out only for the newest
// load.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "geometry/outline_locate.h"
#include "jobs/job_runner.h"
#include "ui/main_window_state.h"

namespace folivant {

class PreviewPort {
 public:
  virtual ~PreviewPort() = default;
  // User interface thread: enable or disable the file list.
  virtual void setListEnabled(bool enabled) = 0;
  // Job thread, with the pane's lock held, right after the image was installed: recompute the
  // handles from `entry` (the row's entry as the pane now shows it; null without a row) and ask
  // for a repaint, without waiting for it.
  virtual void imageInstalled(PreviewState& preview, const PageEntry* entry) = 0;
  // Job thread, last step: have the user interface thread call PreviewLoader::loadEnded with
  // `generation` (posted, never waited for).
  virtual void postLoadEnded(uint64_t generation) = 0;
};

// What one load works from, copied on the user interface thread when it starts.
struct PreviewRequest {
  std::filesystem::path path;
  int32_t row = kNoPreviewRow;
  std::optional<PageEntry> entry;  // the row's entry; none when the row is gone
  bool gray = false;
  int32_t pageSplit = 0;
  OutlineLocator locate = locatePageOutline;  // the window's chosen search
};
PreviewRequest previewRequest(const MainWindowState& state);

class PreviewLoader {
 public:
  PreviewLoader() = default;
  PreviewLoader(const PreviewLoader&) = delete;
  PreviewLoader& operator=(const PreviewLoader&) = delete;
  ~PreviewLoader();

  // User interface thread. Waits for the previous load, disables the list, clears
  // `selectionActive`, drops the pane's image and starts the job on a copy of the pane's row
  // (`state.preview.filePath` / `entryIndex`). `state` and `port` must outlive the load.
  void start(MainWindowState& state, PreviewPort& port);
  // User interface thread: waits for the load started last, if any, and takes over the outline it
  // found (before a command touches the pane's image, the rows or starts another job, and at the
  // end of the main window).
  void wait();
  // User interface thread, on the posted request: enables the list when `generation` is that of
  // the newest load and the window has not begun its end. True when it did.
  bool loadEnded(uint64_t generation, PreviewPort& port);
  // The main window has begun its end: requests arriving from now on are dropped.
  void closing() { closing_ = true; }

 private:
  JobProgressPort quiet_;
  std::unique_ptr<BackgroundJob> job_;
  MainWindowState* state_ = nullptr;
  uint64_t generation_ = 0;
  bool closing_ = false;
};

// The job's body (exposed for tests): runs on the calling thread.
void runPreviewLoad(MainWindowState& state, const PreviewRequest& request, PreviewPort& port,
                    uint64_t generation);

// User interface thread, with the pane's lock held: the folder model's entry of the pane's row,
// after storing there an outline the preview load left for that row. Null when the pane remembers
// no row or the row is gone.
PageEntry* paneEntry(MainWindowState& state);

}  // namespace folivant
