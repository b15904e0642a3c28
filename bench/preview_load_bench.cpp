// The desktop's preview load of a 24 MP JPEG photograph against a plain decode of the same file by
// the library: colour and gray, with and without the outline search a rotation asks for. The two
// sides run in turn, on one processor, and the ratio is that of their sums.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "bench_support.h"
#include "child_process.h"
#include "image/jpeg_codec.h"
#include "ui/preview_load.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench::secondsSince;

constexpr int32_t kWidth = 6000, kHeight = 4000;

// The photograph, written once: a sheet in perspective, as the pipeline benchmark's, at 24 MP.
const fs::path& photoFile() {
  static const fs::path path = [] {
    OwnedDibImage image(bench::makeSyntheticPhoto(kWidth, kHeight, 5, 0.06));
    const fs::path target = bench::benchFolder() / "preview-24mp.jpg";
    if (image.empty() || writeJpegFile(target, image.get()) != 1) return fs::path();
    return target;
  }();
  return path;
}

struct QuietPort : PreviewPort {
  void setListEnabled(bool) override {}
  void imageInstalled(PreviewState&, const PageEntry*) override {}
  void postLoadEnded(uint64_t) override {}
};

// state.range(0): gray preview; state.range(1): the search after a rotation.
void BM_PreviewLoadVsDecode(benchmark::State& state) {
  if (photoFile().empty()) return state.SkipWithError("no input");
  const bench::OneProcessor pin;
  MainWindowState window;
  window.settings = bench::a4Settings(state.range(0) != 0 ? 1 : 0, 0);
  window.preview.filePath = photoFile();
  window.preview.entryIndex = 0;
  if (!window.folder.addRow(0, photoFile().filename().string())) {
    return state.SkipWithError("no row");
  }
  window.folder.setEntry(0, initialPageEntry(kWidth, kHeight));
  QuietPort port;
  double decodeSeconds = 0, loadSeconds = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    bench::decodeJpegFloor(photoFile());
    decodeSeconds += secondsSince(start);
    window.reanalyseOnLoad = state.range(1) != 0 ? 1 : 0;
    start = Clock::now();
    runPreviewLoad(window, previewRequest(window), port, 1);
    const double seconds = secondsSince(start);
    loadSeconds += seconds;
    state.SetIterationTime(seconds);
    if (!window.preview.holdsImage()) return state.SkipWithError("nothing loaded");
    window.preview.image.reset();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["decode_ms"] = 1000 * decodeSeconds / n;
  state.counters["load_ms"] = 1000 * loadSeconds / n;
  state.counters["ratio"] = loadSeconds / decodeSeconds;
}

BENCHMARK(BM_PreviewLoadVsDecode)
    ->ArgNames({"gray", "search"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
}  // namespace folivant
