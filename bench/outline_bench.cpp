// The per-photograph analysis of the folder scan on a 12-megapixel photograph: mask and erosion,
// the outline search with the fold, the two in one call as the jobs run them, and, as the yardstick
// the analysis is held against, decoding the same photograph from a JPEG file.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_support.h"
#include "geometry/document_mask.h"
#include "geometry/outline_locate.h"
#include "geometry/outline_search.h"
#include "image/jpeg_codec.h"

namespace folivant {
namespace {

using bench::photo;
constexpr int32_t kWidth = bench::kPhotoWidth;
constexpr int32_t kHeight = bench::kPhotoHeight;

void BM_MaskAndErosion(benchmark::State& state) {
  if (photo().pixels == nullptr) {
    state.SkipWithError("cannot make the photograph");
    return;
  }
  for (auto _ : state) {
    DibImage mask = makeDocumentMask(photo());
    if (mask.pixels == nullptr || erodeDocumentMask(mask) != 1) {
      freeDibImage(mask);
      state.SkipWithError("mask failed");
      return;
    }
    benchmark::DoNotOptimize(mask.pixels);
    freeDibImage(mask);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_MaskAndErosion)->Unit(benchmark::kMillisecond);

void BM_OutlineSearchSplit(benchmark::State& state) {
  OwnedDibImage mask(makeDocumentMask(photo()));
  if (mask.get().pixels == nullptr || erodeDocumentMask(mask.get()) != 1) {
    state.SkipWithError("mask failed");
    return;
  }
  for (auto _ : state) {
    PageEntry entry = initialPageEntry(kWidth, kHeight);
    findPageOutline(mask.get(), 1, entry);
    benchmark::DoNotOptimize(entry);
  }
}
BENCHMARK(BM_OutlineSearchSplit)->Unit(benchmark::kMicrosecond);

// What the jobs run: the whole search without a mask image, the histogram pass included.
void BM_LocatePageOutlineSplit(benchmark::State& state) {
  if (photo().pixels == nullptr) return state.SkipWithError("cannot make the photograph");
  for (auto _ : state) {
    PageEntry entry = initialPageEntry(kWidth, kHeight);
    if (locatePageOutline(photo(), 1, entry) != 1) return state.SkipWithError("no memory");
    benchmark::DoNotOptimize(entry);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_LocatePageOutlineSplit)->Unit(benchmark::kMillisecond);

void BM_ReadJpegPhoto(benchmark::State& state) {
  static const std::filesystem::path path = bench::writePhoto("outline_photo.jpg", writeJpegFile);
  if (path.empty()) {
    state.SkipWithError("cannot write the JPEG photograph");
    return;
  }
  for (auto _ : state) {
    DibImage image;
    if (readJpegFile(image, path) != 1) {
      state.SkipWithError("cannot read the JPEG photograph");
      return;
    }
    benchmark::DoNotOptimize(image.pixels);
    freeDibImage(image);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_ReadJpegPhoto)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace folivant
