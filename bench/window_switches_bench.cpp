// What the window's switches cost on 12-megapixel photographs: the page view made again when a
// corner drag ends (meant to take at most 150 ms), and the re-analysis of a folder of fifteen
// photographs with the edge finder beside the threshold search (meant to take at most 1.3 times
// as long). The edge finder is reached through its module, as the window reaches it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "geometry/outline_locate.h"
#include "image/jpeg_codec.h"
#include "jobs/outline_finder.h"
#include "jobs/scan_job.h"
#include "ui/page_view.h"

namespace folivant {
namespace {

// The half of the preview pane the page view takes in the window at its first size.
constexpr int32_t kViewWidth = 280, kViewHeight = 480;

void BM_PageView(benchmark::State& state) {
  const DibImage& photo = bench::photo();
  if (photo.pixels == nullptr) return state.SkipWithError("no photograph");
  OutputSettings settings;  // A6, split, gray, "Documentation": the program's defaults
  settings.pageSplit = static_cast<int32_t>(state.range(0));
  const PageMapping mapping =
      state.range(1) != 0 ? PageMapping::kPerspective : PageMapping::kBilinear;
  PageEntry entry = initialPageEntry(bench::kPhotoWidth, bench::kPhotoHeight);
  if (locatePageOutline(photo, settings.pageSplit, entry) != 1) {
    return state.SkipWithError("no outline");
  }
  // 1: whitened, 2: dewarped and whitened.
  PageFlattening flattening;
  flattening.whiten = state.range(2) >= 1;
  flattening.dewarp = state.range(2) >= 2;
  static const char* const kFlattening[] = {"", ", whitened", ", dewarped and whitened"};
  state.SetLabel(std::string(settings.pageSplit != 0 ? "spread" : "page") +
                 (state.range(1) != 0 ? ", perspective" : ", bilinear") +
                 kFlattening[state.range(2)]);
  for (auto _ : state) {
    const PageViewImage view =
        renderPageView(photo, entry, settings, mapping, kViewWidth, kViewHeight, 128, flattening);
    benchmark::DoNotOptimize(view.bgr.data());
  }
}
BENCHMARK(BM_PageView)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The folder re-analysed: FOLIVANT_REANALYSE_FOLDER's image files when it is set (real
// photographs, to be reported apart from the made-up ones), else fifteen made-up 12-megapixel
// JPEG photographs, written once.
const std::filesystem::path& folder() {
  static const std::filesystem::path chosen = [] {
    const char* given = std::getenv("FOLIVANT_REANALYSE_FOLDER");
    return given != nullptr ? std::filesystem::path(given) : bench::benchFolder();
  }();
  return chosen;
}

const std::vector<RowToSearch>& folderRows() {
  static const std::vector<RowToSearch> rows = [] {
    std::vector<RowToSearch> made;
    if (std::getenv("FOLIVANT_REANALYSE_FOLDER") != nullptr) {
      for (const std::string& name : listImageFiles(folder()).names) {
        made.push_back({name, PageEntry{}});
      }
      return made;
    }
    for (uint32_t i = 0; i < 15; ++i) {
      const std::string name = "photo" + std::to_string(i) + ".jpg";
      OwnedDibImage photo(bench::makeSyntheticPhoto(bench::kPhotoWidth, bench::kPhotoHeight, 10 + i,
                                                    0.02 * (i % 4)));
      if (photo.empty() || writeJpegFile(bench::benchFolder() / name, photo.get()) != 1)
        return made;
      made.push_back({name, initialPageEntry(bench::kPhotoWidth, bench::kPhotoHeight)});
    }
    return made;
  }();
  return rows;
}

struct QuietScan : ScanPort {
  void reanalysisStarted() override {}
  void fileInWork(const std::filesystem::path&) override {}
  void stepInWork(ScanStep) override {}
  void addRow(int32_t, const std::string&) override {}
  void entryFound(int32_t, const PageEntry& entry) override { benchmark::DoNotOptimize(entry); }
  void rowMeasured(int32_t, const RowFacts&) override {}
  void finished() override {}
};

void BM_ReanalyseFolder(benchmark::State& state) {
  const std::vector<RowToSearch>& rows = folderRows();
  if (rows.empty()) return state.SkipWithError("no photographs");
  const auto finder = state.range(0) != 0 ? OutlineFinder::kEdges : OutlineFinder::kThreshold;
  std::string problem;
  const OutlineLocator locate = outlineLocator(finder, problem);
  if (locate == nullptr) return state.SkipWithError(problem.c_str());
  state.SetLabel(std::string(finder == OutlineFinder::kEdges ? "edge finder" : "threshold search") +
                 ", " + std::to_string(rows.size()) + " photographs");
  for (auto _ : state) {
    ScanJob job;
    job.folder = folder();
    job.mode = ScanMode::kReanalyse;
    job.rows = rows;
    job.locateOutline = locate;
    QuietScan port;
    reanalyseThread(job, port);
  }
}
BENCHMARK(BM_ReanalyseFolder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace folivant
