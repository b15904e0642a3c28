// What a re-run over a collection costs when it is done: folivant-batch process with --files-from
// (NUL-separated), --skip-existing and --report over N photographs whose pages are all there, in
// a process of its own. Reported per photograph (time, the whole run included) and as the run's
// peak resident memory, for 10 000 and 40 000 photographs, so that the growth with the size of the
// list shows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "child_process.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;

// N photographs of an archive with long, varied names, each with its page already made (one page
// per photograph: the run is --no-split). A run that skips a photograph never reads it, so the
// photographs themselves are not made: the setup stays short. The list's path.
fs::path doneCollection(int count) {
  const fs::path folder = bench::benchFolder() / ("done-" + std::to_string(count));
  const fs::path list = folder / "photos.list";
  if (fs::exists(list)) return list;
  std::string names;
  for (int i = 0; i < count; ++i) {
    const fs::path box = folder / ("box " + std::to_string(i / 1000));
    fs::create_directories(box / "documents");
    const std::string stem =
        "IMG_" + std::to_string(100000 + i) + " scan of page " + std::to_string(i % 997);
    const fs::path photo = box / (stem + ".jpg");
    std::ofstream(box / "documents" / (stem + "_01a.jpg")).put('\0');
    names += photo.string();
    names += '\0';
  }
  std::ofstream(list, std::ios::binary) << names;
  return list;
}

void BM_RerunOverDoneCollection(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const fs::path list = doneCollection(count);
  const fs::path report = list.parent_path() / "run.jsonl";
  long peakKb = 0;
  double seconds = 0;
  for (auto _ : state) {
    fs::remove(report);
    std::vector<std::string> args = {FOLIVANT_BATCH_EXE, "process",  "--files-from",
                                     list.string(),      "-0",       "--skip-existing",
                                     "--no-split",       "--report", report.string()};
    const std::optional<bench::ChildRun> child = bench::runQuietChild(args);
    if (!child) return state.SkipWithError("cannot run folivant-batch");
    if (!child->succeeded()) return state.SkipWithError("folivant-batch failed");
    const double run = child->seconds;
    const long childPeakKb = child->peakKb;
    seconds += run;
    state.SetIterationTime(run);
    peakKb = std::max(peakKb, childPeakKb);
  }
  state.counters["us_per_photo"] = 1e6 * seconds / static_cast<double>(state.iterations()) / count;
  state.counters["peak_rss_MB"] = static_cast<double>(peakKb) / 1024.0;
}

BENCHMARK(BM_RerunOverDoneCollection)
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
}  // namespace folivant
