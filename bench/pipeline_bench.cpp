// The whole per-file work against what it cannot go below, on a generated 12 MP JPEG photograph
// of a sheet in perspective:
//   1. processing it (read, outline search, an A4 300 DPI gray page with the "Documentation"
//      treatment, JPEG written and published) as a ratio to the codec floor: the library decoding
//      the photograph and encoding that page, nothing else; both on the same processor;
//   2. the folder scan's work on it (read, mask, erosion, search) as a ratio to decoding it;
//   3. eight such photographs with two workers against one;
//   4. the peak resident memory of folivant-batch processing it, in a process of its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "child_process.h"
#include "geometry/outline_locate.h"
#include "geometry/page_geometry.h"
#include "image/jpeg_codec.h"
#include "image/load_image.h"
#include "jobs/transform_job.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench::secondsSince;

// The photograph, written once: the sheet's top edge 6% of the width shorter on each side.
const fs::path& photoFile() {
  static const fs::path path = [] {
    const fs::path folder = bench::benchFolder() / "photos";
    fs::create_directories(folder);
    OwnedDibImage image(
        bench::makeSyntheticPhoto(bench::kPhotoWidth, bench::kPhotoHeight, 3, 0.06));
    const fs::path target = folder / "perspective.jpg";
    if (image.empty() || writeJpegFile(target, image.get()) != 1) return fs::path();
    return target;
  }();
  return path;
}

// The page processing makes of the photograph, for the encoding floor.
const DibImage& processedPage() {
  static const OwnedDibImage page = [] {
    ImageSlots slots;
    if (photoFile().empty() || loadImageFile(photoFile(), slots) == 0) return OwnedDibImage();
    OwnedDibImage photo = takeLoaded(slots);
    PageEntry entry = initialPageEntry(dibWidth(photo.get()), dibHeight(photo.get()));
    locatePageOutline(photo.get(), 0, entry);
    ImageSlots pages;
    if (resamplePages(photo.get(), outlinePoints(entry), bench::a4Settings(1, 1), pages) == 0) {
      return OwnedDibImage();
    }
    return OwnedDibImage(pages.rotated);
  }();
  return page.get();
}

struct SilentPort : TransformPort {
  void threadCount(int32_t) override {}
  void startedPath(const fs::path&) override {}
  void finished(int32_t) override {}
};

// Processes `paths` with `workers` threads per batch into a fresh folder; false on any failure.
bool processPhotos(const std::vector<fs::path>& paths, int32_t workers, const fs::path& out) {
  fs::remove_all(out);
  fs::create_directories(out);
  TransformJob job(bench::a4Settings(1, 1));
  job.outputFolder = out;
  job.locateOutline = locatePageOutline;
  job.workers = workers;
  for (const fs::path& path : paths) {
    job.paths.push_back(path);
    job.entries.push_back(PageEntry{});
  }
  SilentPort port;
  runTransformJob(job, port);
  for (const FileOutcome& outcome : job.outcomes) {
    if (outcome.status != FileStatus::kDone) return false;
  }
  return true;
}

void BM_ProcessVsCodecFloor(benchmark::State& state) {
  if (photoFile().empty() || processedPage().pixels == nullptr) {
    return state.SkipWithError("no input");
  }
  // One worker: the run and the floor share a processor.
  const bench::OneProcessor pin;
  const fs::path out = bench::benchFolder() / "process-out";
  const fs::path floorPage = bench::benchFolder() / "floor-page.jpg";
  double floorSeconds = 0, processSeconds = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    bench::decodeJpegFloor(photoFile());
    bench::encodeJpegFloor(processedPage(), floorPage);
    floorSeconds += secondsSince(start);
    start = Clock::now();
    if (!processPhotos({photoFile()}, 1, out)) return state.SkipWithError("processing failed");
    const double seconds = secondsSince(start);
    processSeconds += seconds;
    state.SetIterationTime(seconds);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = 1000 * floorSeconds / n;
  state.counters["process_ms"] = 1000 * processSeconds / n;
  state.counters["ratio"] = processSeconds / floorSeconds;
}

void BM_ScanVsDecode(benchmark::State& state) {
  if (photoFile().empty()) return state.SkipWithError("no input");
  double decodeSeconds = 0, scanSeconds = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    bench::decodeJpegFloor(photoFile());
    decodeSeconds += secondsSince(start);
    start = Clock::now();
    ImageSlots slots;
    if (loadImageFile(photoFile(), slots) == 0) return state.SkipWithError("read failed");
    OwnedDibImage photo = takeLoaded(slots);
    PageEntry entry = initialPageEntry(dibWidth(photo.get()), dibHeight(photo.get()));
    if (locatePageOutline(photo.get(), 1, entry) == 0) return state.SkipWithError("no memory");
    photo.reset();
    const double seconds = secondsSince(start);
    scanSeconds += seconds;
    state.SetIterationTime(seconds);
    benchmark::DoNotOptimize(entry);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["decode_ms"] = 1000 * decodeSeconds / n;
  state.counters["scan_ms"] = 1000 * scanSeconds / n;
  state.counters["ratio"] = scanSeconds / decodeSeconds;
}

void BM_EightPhotosTwoWorkersVsOne(benchmark::State& state) {
  if (photoFile().empty()) return state.SkipWithError("no input");
  std::vector<fs::path> photos;
  for (int i = 0; i < 8; ++i) {
    const fs::path copy = bench::benchFolder() / "photos" / ("copy" + std::to_string(i) + ".jpg");
    if (!fs::exists(copy)) fs::copy_file(photoFile(), copy);
    photos.push_back(copy);
  }
  const fs::path out = bench::benchFolder() / "eight-out";
  double oneSeconds = 0, twoSeconds = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    if (!processPhotos(photos, 1, out)) return state.SkipWithError("processing failed");
    oneSeconds += secondsSince(start);
    start = Clock::now();
    if (!processPhotos(photos, 2, out)) return state.SkipWithError("processing failed");
    const double seconds = secondsSince(start);
    twoSeconds += seconds;
    state.SetIterationTime(seconds);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["one_worker_ms"] = 1000 * oneSeconds / n;
  state.counters["two_workers_ms"] = 1000 * twoSeconds / n;
  state.counters["speedup"] = oneSeconds / twoSeconds;
}

// Peak resident memory of `folivant-batch process` on the photograph.
void peakMemory(benchmark::State& state, std::vector<std::string> options) {
  if (photoFile().empty()) return state.SkipWithError("no input");
  const fs::path out = bench::benchFolder() / "rss-out";
  long peakKb = 0;
  for (auto _ : state) {
    fs::remove_all(out);
    std::vector<std::string> args = {
        FOLIVANT_BATCH_EXE, "process", "--size", "A4",        "--dpi", "300",
        "--jobs",           "1",       "--out",  out.string()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(photoFile().string());
    const std::optional<bench::ChildRun> run = bench::runQuietChild(args);
    if (!run) return state.SkipWithError("cannot run folivant-batch");
    if (!run->succeeded()) return state.SkipWithError("folivant-batch failed");
    peakKb = std::max(peakKb, run->peakKb);
  }
  state.counters["peak_rss_MB"] = static_cast<double>(peakKb) / 1024.0;
}

void BM_PeakMemoryOnePage(benchmark::State& state) { peakMemory(state, {"--no-split"}); }
void BM_PeakMemorySpread(benchmark::State& state) { peakMemory(state, {}); }

BENCHMARK(BM_ProcessVsCodecFloor)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ScanVsDecode)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_EightPhotosTwoWorkersVsOne)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PeakMemoryOnePage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeakMemorySpread)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace folivant
