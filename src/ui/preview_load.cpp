#include "ui/preview_load.h"

#include "geometry/outline_locate.h"
#include "geometry/rotation.h"
#include "jobs/photo_reading.h"

namespace folivant {

void runPreviewLoad(MainWindowState& state, PreviewPort& port, uint64_t generation) {
  PreviewState& preview = state.preview;
  PageEntry* entry = state.entries.entry(static_cast<size_t>(preview.entryIndex));
  OwnedDibImage photo = readTurnedPhoto(preview.filePath, entry != nullptr ? entry->rotation : 0);
  if (!photo.empty()) {
    if (state.settings.grayscale != 0) {
      ImageSlots gray;
      if (makeGrayPreview(photo.get().header, gray, photo.get().pixels) != 0) {
        photo.reset(gray.gray);
      }
    }
    // The search sees the picture exactly as it is shown: turned, and gray when gray is chosen.
    if (state.reanalyseOnLoad.load() != 0 && entry != nullptr) {
      (void)locatePageOutline(photo.get(), state.settings.pageSplit, *entry);
      state.reanalyseOnLoad.store(0);
    }
    std::lock_guard<std::mutex> paneLock(preview.lock);
    preview.image = std::move(photo);
    port.imageInstalled(preview);
  }
  state.selectionActive.store(1);
  port.postLoadEnded(generation);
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
  const uint64_t generation = ++generation_;
  // The load is not stopped midway: a newer one waits for it, and the window's end too.
  job_ = std::make_unique<BackgroundJob>(
      1, 1,
      [&state, &port, generation](int32_t, std::stop_token) {
        runPreviewLoad(state, port, generation);
      },
      quiet_);
}

void PreviewLoader::wait() {
  if (job_) job_->join();
}

bool PreviewLoader::loadEnded(uint64_t generation, PreviewPort& port) {
  if (closing_ || generation != generation_) return false;
  port.setListEnabled(true);
  return true;
}

}  // namespace folivant
