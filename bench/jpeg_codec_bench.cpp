// The JPEG reader and writer against their floors: the same library decoding the same file into
// one reused row buffer, and encoding the same picture from its rows with the same settings into
// a plain file in the same folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "bench_support.h"
#include "image/jpeg_codec.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;

using bench::a4Page;
using bench::kPageHeight;
using bench::kPageWidth;
using bench::kPhotoHeight;
using bench::kPhotoWidth;

// A 12 MP photograph written once by the product's writer.
const fs::path& photoFile() {
  static const fs::path path = bench::writePhoto("photo_12mp.jpg", writeJpegFile);
  return path;
}

void BM_ReadJpegFile(benchmark::State& state) {
  const fs::path& path = photoFile();
  if (path.empty()) return state.SkipWithError("could not write the input");
  for (auto _ : state) {
    DibImage image;
    if (readJpegFile(image, path) != 1) return state.SkipWithError("read failed");
    benchmark::DoNotOptimize(image.pixels);
    freeDibImage(image);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kPhotoWidth} * kPhotoHeight);
}

void BM_ReadJpegFloor(benchmark::State& state) {
  const fs::path& path = photoFile();
  if (path.empty()) return state.SkipWithError("could not write the input");
  for (auto _ : state) bench::decodeJpegFloor(path);
  state.SetItemsProcessed(state.iterations() * int64_t{kPhotoWidth} * kPhotoHeight);
}

void BM_WriteJpegFile(benchmark::State& state) {
  const DibImage& page = a4Page();
  const fs::path target = bench::benchFolder() / "page_a4.jpg";
  for (auto _ : state) {
    if (writeJpegFile(target, page) != 1) return state.SkipWithError("write failed");
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kPageWidth} * kPageHeight);
}

void BM_WriteJpegFloor(benchmark::State& state) {
  const DibImage& page = a4Page();
  const fs::path target = bench::benchFolder() / "page_a4_floor.jpg";
  for (auto _ : state) bench::encodeJpegFloor(page, target);
  state.SetItemsProcessed(state.iterations() * int64_t{kPageWidth} * kPageHeight);
}

BENCHMARK(BM_ReadJpegFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadJpegFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteJpegFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteJpegFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace folivant
