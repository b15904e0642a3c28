// The desktop's preview load of a 24 MP JPEG photograph against a plain decode of the same file by
// the library: colour and gray, with and without the outline search a rotation asks for. The two
// sides run in turn, on one processor, and the ratio is that of their sums.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <filesystem>

#include "bench_support.h"
#include "image/jpeg_codec.h"
#include "ui/preview_load.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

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

// Keeps the calling thread on the processor it runs on until the end of the scope, so that both
// sides of the ratio run on the same one.
class OneProcessor {
 public:
  OneProcessor() {
    pinned_ = ::sched_getaffinity(0, sizeof saved_, &saved_) == 0;
    const int cpu = ::sched_getcpu();
    if (!pinned_ || cpu < 0) {
      pinned_ = false;
      return;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pinned_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
  }
  OneProcessor(const OneProcessor&) = delete;
  OneProcessor& operator=(const OneProcessor&) = delete;
  ~OneProcessor() {
    if (pinned_) ::sched_setaffinity(0, sizeof saved_, &saved_);
  }

 private:
  cpu_set_t saved_{};
  bool pinned_ = false;
};

// state.range(0): gray preview; state.range(1): the search after a rotation.
void BM_PreviewLoadVsDecode(benchmark::State& state) {
  if (photoFile().empty()) return state.SkipWithError("no input");
  const OneProcessor pin;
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
