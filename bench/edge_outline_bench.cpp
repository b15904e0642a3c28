// The edge finder on the 12-megapixel phone photographs of the corpus, beside the threshold search
// and, as the yardstick, decoding the same photograph from its JPEG file: finding the outline is
// meant to cost at most half a decode. The corpus is tests/corpus in the source tree, or
// FOLIVANT_CORPUS.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "geometry/edge_outline.h"
#include "geometry/outline_locate.h"
#include "image/jpeg_codec.h"

namespace folivant {
namespace {

// Sheets and a notebook, each 3024 x 4032 or 4000 x 3000 pixels.
const char* const kPhotos[] = {"sheet-on-wood-page01.jpg", "sheet-far-on-table-page10.jpg",
                               "notebook-open-cover-page08.jpg", "sheet-on-dark-bg-text3.jpg"};

std::filesystem::path photoPath(int64_t index) {
  const char* corpus = std::getenv("FOLIVANT_CORPUS");
  const std::filesystem::path folder = corpus != nullptr
                                           ? std::filesystem::path(corpus)
                                           : std::filesystem::path(FOLIVANT_CORPUS_DIR);
  return folder / "photos" / kPhotos[index];
}

// The decoded photographs, each read once for all benchmarks.
const DibImage& decoded(int64_t index) {
  static std::vector<OwnedDibImage> photos = [] {
    std::vector<OwnedDibImage> all;
    for (int64_t i = 0; i < static_cast<int64_t>(std::size(kPhotos)); ++i) {
      DibImage image;
      readJpegFile(image, photoPath(i));
      all.emplace_back(image);
    }
    return all;
  }();
  return photos[static_cast<size_t>(index)].get();
}

void BM_ReadJpeg(benchmark::State& state) {
  const std::filesystem::path path = photoPath(state.range(0));
  state.SetLabel(kPhotos[state.range(0)]);
  for (auto _ : state) {
    DibImage image;
    if (readJpegFile(image, path) != 1) return state.SkipWithError("cannot read the photograph");
    benchmark::DoNotOptimize(image.pixels);
    freeDibImage(image);
  }
}
BENCHMARK(BM_ReadJpeg)->DenseRange(0, std::size(kPhotos) - 1)->Unit(benchmark::kMillisecond);

void BM_EdgeOutline(benchmark::State& state) {
  const DibImage& photo = decoded(state.range(0));
  if (photo.pixels == nullptr) return state.SkipWithError("cannot read the photograph");
  state.SetLabel(kPhotos[state.range(0)]);
  for (auto _ : state) {
    PageEntry entry = initialPageEntry(dibWidth(photo), dibHeight(photo));
    EdgeOutlineReport report;
    locatePageOutlineByEdges(photo, 1, entry, report);
    if (report.source != OutlineSource::kEdges) {
      state.SetLabel(std::string(kPhotos[state.range(0)]) + " (not from edges)");
    }
    benchmark::DoNotOptimize(entry);
  }
}
BENCHMARK(BM_EdgeOutline)->DenseRange(0, std::size(kPhotos) - 1)->Unit(benchmark::kMillisecond);

void BM_ThresholdOutline(benchmark::State& state) {
  const DibImage& photo = decoded(state.range(0));
  if (photo.pixels == nullptr) return state.SkipWithError("cannot read the photograph");
  state.SetLabel(kPhotos[state.range(0)]);
  for (auto _ : state) {
    PageEntry entry = initialPageEntry(dibWidth(photo), dibHeight(photo));
    locatePageOutline(photo, 1, entry);
    benchmark::DoNotOptimize(entry);
  }
}
BENCHMARK(BM_ThresholdOutline)
    ->DenseRange(0, std::size(kPhotos) - 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace folivant
