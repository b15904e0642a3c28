#include "ui/preview_load.h"

#include "geometry/outline_locate.h"
#include "geometry/rotation.h"
#include "jobs/outline_finder.h"
#include "jobs/photo_reading.h"

namespace folivant {

PreviewRequest previewRequest(const MainWindowState& state) {
  PreviewRequest request;
  request.path = state.preview.filePath;
  request.row = state.preview.entryIndex;
  if (const PageEntry* entry = state.folder.entry(request.row)) request.entry = *entry;
  request.gray = state.settings.grayscale != 0;
  request.pageSplit = state.settings.pageSplit;
  // The module is loaded by now when the edge finder was chosen; the threshold search otherwise.
  std::string problem;
  if (const OutlineLocator locate = outlineLocator(state.options.finder, problem)) {
    request.locate = locate;
  }
  return request;
}

void runPreviewLoad(MainWindowState& state, const PreviewRequest& request, PreviewPort& port,
                    uint64_t generation) {
  PreviewState& preview = state.preview;
  std::optional<PageEntry> entry = request.entry;
  Expected<TurnedPhoto, ImageError> read =
      readTurnedPhoto(request.path, entry ? entry->rotation : 0);
  if (read) {
    OwnedDibImage photo = std::move(read->image);
    // The colours are not shown: the gray picture is made over them.
    if (request.gray) makeGrayPreviewInPlace(photo.get());
    // The search sees the picture exactly as it is shown: turned, and gray when gray is chosen.
    bool searched = false;
    if (state.reanalyseOnLoad.load() != 0 && entry) {
      (void)request.locate(photo.get(), request.pageSplit, *entry);
      state.reanalyseOnLoad.store(0);
      searched = true;
    }
    std::lock_guard<std::mutex> paneLock(preview.lock);
    preview.image = std::move(photo);
    if (searched) preview.searched = PreviewSearch{request.row, *entry};
    port.imageInstalled(preview, entry ? &*entry : nullptr);
  }
  state.selectionActive.store(1);
  port.postLoadEnded(generation);
}

PageEntry* paneEntry(MainWindowState& state) {
  PreviewState& preview = state.preview;
  if (preview.searched) {
    state.folder.setEntry(preview.searched->row, preview.searched->entry);
    preview.searched.reset();
  }
  return state.folder.entry(preview.entryIndex);
}

PreviewLoader::~PreviewLoader() { wait(); }

void PreviewLoader::start(MainWindowState& state, PreviewPort& port) {
  wait();
  port.setListEnabled(false);
  state.selectionActive.store(0);
  {
    std::lock_guard<std::mutex> paneLock(state.preview.lock);
    state.preview.image.reset();
  }
  state_ = &state;
  const uint64_t generation = ++generation_;
  // The load is not stopped midway: a newer one waits for it, and the window's end too.
  job_ = std::make_unique<BackgroundJob>(
      1, 1,
      [&state, &port, generation, request = previewRequest(state)](int32_t, std::stop_token) {
        runPreviewLoad(state, request, port, generation);
      },
      quiet_);
}

void PreviewLoader::wait() {
  if (!job_) return;
  job_->join();
  if (state_ != nullptr) {
    std::lock_guard<std::mutex> paneLock(state_->preview.lock);
    (void)paneEntry(*state_);
  }
}

bool PreviewLoader::loadEnded(uint64_t generation, PreviewPort& port) {
  if (state_ != nullptr) {
    std::lock_guard<std::mutex> paneLock(state_->preview.lock);
    (void)paneEntry(*state_);
  }
  if (closing_ || generation != generation_) return false;
  port.setListEnabled(true);
  return true;
}

}  // namespace folivant
