// Flattening an A4 page at 300 DPI (2480 x 3507) photographed at a clear slant (its far edge 60% of
// its near edge) onto a 12-megapixel photograph: for the bilinear and the perspective mapping, the
// time to cut the gray page, and how far the page puts the crossings of a grid printed every 50
// pixels from their places on the flat page (max_error_px, mean_error_px; the perspective mapping
// aims at 1 pixel at most).
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "geometry/page_geometry.h"
#include "slanted_page.h"

namespace folivant {
namespace {

constexpr int32_t kSpacing = 50, kMargin = 40;
constexpr int32_t kPhotoWidth = 3000, kPhotoHeight = 4000;  // portrait, as the sheet stands
// The sheet seen from its bottom edge, a little turned: top edge 1570 pixels, bottom edge 2620.
constexpr OutlinePoints kOutline = {720, 700, 190, 3790, 2810, 3760, 2290, 680, 0, 0, 0, 0};

// The slanted photograph of the grid page, made once; empty when memory was short.
const DibImage& slantedPhoto() {
  static const DibImage photo = [] {
    const PixelSize size = pagePixelSize(2, 4, 0);
    OwnedDibImage grid(test::makeGridPage(size.width, size.height, kSpacing));
    DibImage made = test::makeTablePhoto(kPhotoWidth, kPhotoHeight);
    if (grid.get().pixels == nullptr || made.pixels == nullptr) return made;
    auto at = [](int i) {
      return test::PointD{static_cast<double>(kOutline[2 * i]),
                          static_cast<double>(kOutline[2 * i + 1])};
    };
    test::photographPage(made, grid.get(), {at(0), at(1), at(2), at(3)});
    return made;
  }();
  return photo;
}

void runFlattening(benchmark::State& state, PageMapping mapping) {
  if (slantedPhoto().pixels == nullptr) {
    state.SkipWithError("no memory for the photograph");
    return;
  }
  ImageSlots pages;
  for (auto _ : state) {
    freeDibImage(pages.rotated);
    if (resamplePages(slantedPhoto(), kOutline, bench::a4Settings(1, 0), pages, mapping) != 1) {
      state.SkipWithError("resampling failed");
      return;
    }
    benchmark::DoNotOptimize(pages.rotated.pixels);
  }
  const test::GridErrors errors = test::measureGridErrors(pages.rotated, kSpacing, kMargin);
  freeDibImage(pages.rotated);
  state.counters["max_error_px"] = errors.largest;
  state.counters["mean_error_px"] = errors.mean;
  state.counters["crossings"] = errors.measured;
  state.counters["missing"] = errors.missing;
  const PixelSize size = pagePixelSize(2, 4, 0);
  state.SetItemsProcessed(state.iterations() * int64_t{size.width} * size.height);
}

void BM_FlattenSlantedA4Bilinear(benchmark::State& state) {
  runFlattening(state, PageMapping::kBilinear);
}
void BM_FlattenSlantedA4Perspective(benchmark::State& state) {
  runFlattening(state, PageMapping::kPerspective);
}

BENCHMARK(BM_FlattenSlantedA4Bilinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlattenSlantedA4Perspective)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace folivant
