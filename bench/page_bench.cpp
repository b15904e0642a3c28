// Cutting an A4 page at 300 DPI (2480 x 3507) out of a 12-megapixel photograph along a slanted
// outline, in colour, in gray and in gray with the "Documentation" treatment; the treatment alone;
// and, as the yardstick the page work is measured against, writing that gray page as a JPEG file.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_support.h"
#include "geometry/document_enhance.h"
#include "geometry/page_geometry.h"
#include "image/jpeg_codec.h"

namespace folivant {
namespace {

// A sheet whose edges lean a little, as a hand-held photograph gives them.
constexpr OutlinePoints kOutline = {560, 310, 610, 2760, 3430, 2700, 3380, 250, 0, 0, 0, 0};

using bench::a4Settings;
using bench::photo;

void freePages(ImageSlots& slots) {
  freeDibImage(slots.rotated);
  freeDibImage(slots.loaded);
}

void runResample(benchmark::State& state, int32_t grayscale, int32_t documentation) {
  if (photo().pixels == nullptr) {
    state.SkipWithError("no memory for the photograph");
    return;
  }
  const OutputSettings settings = a4Settings(grayscale, documentation);
  for (auto _ : state) {
    ImageSlots pages;
    if (resamplePages(photo(), kOutline, settings, pages) != 1) {
      state.SkipWithError("resampling failed");
      return;
    }
    benchmark::DoNotOptimize(pages.rotated.pixels);
    state.PauseTiming();  // freeing 26 MB is not the page work
    freePages(pages);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{bench::kPageWidth} * bench::kPageHeight);
}

void BM_ResampleColour(benchmark::State& state) { runResample(state, 0, 0); }
void BM_ResampleGray(benchmark::State& state) { runResample(state, 1, 0); }
void BM_ResampleGrayDocumentation(benchmark::State& state) { runResample(state, 1, 1); }

// The gray A4 page, as the transform worker hands it to the writer.
const DibImage& grayPage() {
  static const DibImage page = [] {
    ImageSlots pages;
    resamplePages(photo(), kOutline, a4Settings(1, 0), pages);
    return pages.rotated;
  }();
  return page;
}

void BM_EnhanceDocument(benchmark::State& state) {
  const DibImage& source = grayPage();
  if (source.pixels == nullptr) {
    state.SkipWithError("no gray page");
    return;
  }
  const size_t bytes = source.header->biSizeImage;
  OwnedDibImage work(allocateDibImage(dibWidth(source), dibHeight(source), false));
  if (work.get().pixels == nullptr) {
    state.SkipWithError("no memory for the page copy");
    return;
  }
  const auto stride = static_cast<int32_t>(dibStride(source));
  for (auto _ : state) {
    state.PauseTiming();  // every run enhances the unenhanced page
    std::memcpy(work.get().pixels, source.pixels, bytes);
    state.ResumeTiming();
    if (enhanceDocument(dibWidth(source), dibHeight(source), stride, work.get().pixels) != 1) {
      state.SkipWithError("enhancement failed");
      return;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{bench::kPageWidth} * bench::kPageHeight);
}

void BM_WriteJpegA4Gray(benchmark::State& state) {
  const DibImage& page = grayPage();
  if (page.pixels == nullptr) {
    state.SkipWithError("no gray page");
    return;
  }
  const auto path = bench::benchFolder() / "page_a4_gray.jpg";
  for (auto _ : state) {
    if (writeJpegFile(path, page) != 1) {
      state.SkipWithError("the JPEG writer wrote nothing");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t{bench::kPageWidth} * bench::kPageHeight);
}

BENCHMARK(BM_ResampleColour)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResampleGray)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResampleGrayDocumentation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EnhanceDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteJpegA4Gray)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace folivant
