// The BMP reader and writer against their floors. Reading: one fread of the whole file into a
// reused buffer and a copy of the rows into a reused, warm destination, which any BMP reader has
// to do at least. Writing: fopen/fwrite/fclose of the same bytes in the same folder. A third
// reading variant shows what a fresh whole-file buffer plus a fresh destination costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bench_support.h"
#include "image/bmp_codec.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;

using bench::a4Page;
using bench::kPageHeight;
using bench::kPageWidth;
using bench::kPhotoHeight;
using bench::kPhotoWidth;

constexpr size_t kHeaderBytes = 54;

// A 12 MP photograph written once by the product's writer.
const fs::path& photoFile() {
  static const fs::path path = bench::writePhoto("photo_12mp.bmp", writeBmpFile);
  return path;
}

void BM_ReadBmpFile(benchmark::State& state) {
  const fs::path& path = photoFile();
  if (path.empty()) return state.SkipWithError("could not write the input");
  for (auto _ : state) {
    DibImage image;
    if (readBmpFile(image, path) != 1) return state.SkipWithError("read failed");
    benchmark::DoNotOptimize(image.pixels);
    freeDibImage(image);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
}

void BM_ReadBmpFloor(benchmark::State& state) {
  const fs::path& path = photoFile();
  if (path.empty()) return state.SkipWithError("could not write the input");
  const size_t fileBytes = fs::file_size(path);
  const size_t pixelBytes = fileBytes - kHeaderBytes;
  std::vector<uint8_t> buffer(fileBytes, 1);
  std::vector<uint8_t> destination(pixelBytes + 44, 1);
  const size_t stride = pixelBytes / kPhotoHeight;
  for (auto _ : state) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr || std::fread(buffer.data(), 1, fileBytes, in) != fileBytes) {
      return state.SkipWithError("read failed");
    }
    std::fclose(in);
    for (int32_t r = 0; r < kPhotoHeight; ++r) {
      std::memcpy(destination.data() + r * stride, buffer.data() + kHeaderBytes + r * stride,
                  stride);
    }
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fileBytes));
}

// The same floor with a freshly allocated file buffer and destination in every round: the cost
// of a reader that keeps a whole-file buffer next to the new image.
void BM_ReadBmpFreshBuffers(benchmark::State& state) {
  const fs::path& path = photoFile();
  if (path.empty()) return state.SkipWithError("could not write the input");
  const size_t fileBytes = fs::file_size(path);
  const size_t stride = (fileBytes - kHeaderBytes) / kPhotoHeight;
  for (auto _ : state) {
    DibImage image = allocateDibImage(kPhotoWidth, kPhotoHeight, false);
    auto* buffer = static_cast<uint8_t*>(std::malloc(fileBytes));
    FILE* in = std::fopen(path.c_str(), "rb");
    if (image.pixels == nullptr || buffer == nullptr || in == nullptr ||
        std::fread(buffer, 1, fileBytes, in) != fileBytes) {
      return state.SkipWithError("read failed");
    }
    std::fclose(in);
    for (int32_t r = 0; r < kPhotoHeight; ++r) {
      std::memcpy(image.pixels + r * stride, buffer + kHeaderBytes + r * stride, stride);
    }
    benchmark::DoNotOptimize(image.pixels);
    std::free(buffer);
    freeDibImage(image);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fileBytes));
}

void BM_WriteBmpFile(benchmark::State& state) {
  const DibImage& page = a4Page();
  if (page.pixels == nullptr) return state.SkipWithError("no page");
  const fs::path target = bench::benchFolder() / "page_a4.bmp";
  for (auto _ : state) {
    if (writeBmpFile(target, page) != 1) return state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(kHeaderBytes + page.header->biSizeImage));
}

void BM_WriteBmpFloor(benchmark::State& state) {
  const DibImage& page = a4Page();
  if (page.pixels == nullptr) return state.SkipWithError("no page");
  const fs::path target = bench::benchFolder() / "page_a4_floor.bmp";
  uint8_t fileHeader[14] = {'B', 'M'};
  const size_t pixelBytes = page.header->biSizeImage;
  for (auto _ : state) {
    FILE* out = std::fopen(target.c_str(), "wb");
    if (out == nullptr || std::fwrite(fileHeader, 1, 14, out) != 14 ||
        std::fwrite(page.header, 1, 40, out) != 40 ||
        std::fwrite(page.pixels, 1, pixelBytes, out) != pixelBytes) {
      return state.SkipWithError("write failed");
    }
    std::fclose(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kHeaderBytes + pixelBytes));
}

BENCHMARK(BM_ReadBmpFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBmpFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBmpFreshBuffers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteBmpFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteBmpFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace folivant
