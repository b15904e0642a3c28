// One repaint of the preview pane during a handle drag, at the window's initial size, beside the
// smooth scaling of the whole 24-megapixel photograph into the fit rectangle that the pane's
// scaled copy saves at every pointer move. The goal: a repaint costs at most 5% of the scaling.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <memory>
#include <mutex>

#include "bench_support.h"
#include "platform/qt/preview_pane.h"
#include "ui/preview_mapping.h"
#include "ui/window_layout.h"

namespace folivant {
namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;  // 24 megapixels

struct Scene {
  std::unique_ptr<QApplication> app;
  MainWindowState state;
  std::unique_ptr<PreviewPane> pane;
  QImage target;
};

Scene& scene() {
  static Scene* made = [] {
    static int argc = 1;
    static char name[] = "pane_repaint_bench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* s = new Scene;
    s->app = std::make_unique<QApplication>(argc, argv);
    s->state.folder.addRow(0, "photo.jpg");
    s->state.folder.setEntry(0, initialPageEntry(kWidth, kHeight));
    s->state.preview.entryIndex = 0;
    const WindowLayout layout =
        layoutWindow(kWindowWidth, kWindowHeight, kInitialListWidth, kSplitterWidth);
    s->pane = std::make_unique<PreviewPane>(s->state);
    s->pane->resize(layout.pane.width, layout.pane.height);
    {
      std::lock_guard<std::mutex> lock(s->state.preview.lock);
      s->state.preview.clientWidth = s->pane->contentsRect().width();
      s->state.preview.clientHeight = s->pane->contentsRect().height();
      s->state.preview.image.reset(bench::makeSyntheticPhoto(kWidth, kHeight, 7, 0.05));
      recomputeHandles(s->state.preview, s->state.folder.entry(0));
      s->pane->imageChangedLocked();
    }
    s->target = QImage(s->pane->size(), QImage::Format_RGB32);
    return s;
  }();
  return *made;
}

void BM_SmoothScaleWholePhoto(benchmark::State& run) {
  Scene& s = scene();
  const PreviewState& preview = s.state.preview;
  for (auto _ : run) {
    QImage scaled = scaledPreviewImage(preview.image.get(), preview.fitWidth, preview.fitHeight);
    benchmark::DoNotOptimize(scaled.constBits());
  }
  run.SetLabel(std::to_string(preview.fitWidth) + " x " + std::to_string(preview.fitHeight));
}
BENCHMARK(BM_SmoothScaleWholePhoto)->Unit(benchmark::kMillisecond);

void BM_PaneRepaintDuringDrag(benchmark::State& run) {
  Scene& s = scene();
  PreviewState& preview = s.state.preview;
  Point grip;
  {
    std::lock_guard<std::mutex> lock(preview.lock);
    grip = preview.handles[0];
    grip = {grip.x + 20, grip.y + 20};
    preview.handles[0] = grip;
  }
  int step = 0;
  for (auto _ : run) {
    // The pointer moves a pixel with the button held, then the pane repaints.
    const int32_t dx = (step++ & 1) != 0 ? 1 : -1;
    {
      std::lock_guard<std::mutex> lock(preview.lock);
      grip = preview.handles[0];
      movePanePointer(preview, s.state.folder.entry(0), 1, grip.x + dx, grip.y, true);
    }
    s.pane->render(&s.target);
  }
  run.SetLabel(std::to_string(s.pane->width()) + " x " + std::to_string(s.pane->height()) +
               " pane");
}
BENCHMARK(BM_PaneRepaintDuringDrag)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace folivant
