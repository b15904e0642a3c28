// Speed of the PNG reader and writer against their floors: libpng doing the same decoding or
// encoding with nothing of ours around it. The reader's floor decodes a 12 MP photograph with the
// same transformations into one reused row buffer, so the difference is the cost of filling a
// real image; the writer's floor encodes an A4 page at 300 DPI from rows already in red, green,
// blue order, so the difference is our handling of the DibImage rows and the output file.
#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <system_error>
#include <vector>

#include "bench_support.h"
#include "image/png_codec.h"

namespace folivant {
namespace {

using bench::kPageHeight;
using bench::kPageWidth;
using bench::kPhotoHeight;
using bench::kPhotoWidth;
const auto& pageImage = bench::a4Page;

// The photograph, written once: encoding 12 MP at zlib level 9 takes seconds.
const std::filesystem::path& photoFile() {
  static const std::filesystem::path path = bench::writePhoto("photo.png", writePngFile);
  return path;
}

// The page's rows top first in red, green, blue order, as the writer's floor takes them.
const std::vector<std::vector<png_byte>>& pageRgbRows() {
  static const std::vector<std::vector<png_byte>> rows = [] {
    std::vector<std::vector<png_byte>> out;
    const DibImage& page = pageImage();
    if (page.pixels == nullptr) return out;
    for (int32_t y = 0; y < kPageHeight; ++y) {
      const uint8_t* source = dibRow(page, y);
      std::vector<png_byte> row(3 * static_cast<size_t>(kPageWidth));
      for (int32_t x = 0; x < kPageWidth; ++x) {
        row[3 * x] = source[3 * x + 2];
        row[3 * x + 1] = source[3 * x + 1];
        row[3 * x + 2] = source[3 * x];
      }
      out.push_back(std::move(row));
    }
    return out;
  }();
  return rows;
}

int decodeIntoOneRow(png_structp png, png_infop info, FILE* file, std::vector<png_byte>* row) {
  if (setjmp(png_jmpbuf(png)) != 0) return 0;
  png_init_io(png, file);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
  if (bitDepth > 8) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  png_set_strip_alpha(png);
  png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  row->resize(png_get_rowbytes(png, info));
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row->data(), nullptr);
  }
  png_read_end(png, nullptr);
  return 1;
}

int encodeRgbRows(png_structp png, png_infop info, FILE* file, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return 0;
  png_init_io(png, file);
  png_set_IHDR(png, info, kPageWidth, kPageHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return 1;
}

void BM_ReadPngFile(benchmark::State& state) {
  const std::filesystem::path& file = photoFile();
  for (auto _ : state) {
    DibImage image;
    if (readPngFile(image, file) == 0) {
      state.SkipWithError("readPngFile failed");
      break;
    }
    benchmark::DoNotOptimize(image.pixels);
    freeDibImage(image);
  }
  state.SetItemsProcessed(state.iterations() * kPhotoWidth * kPhotoHeight);
}
BENCHMARK(BM_ReadPngFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadPngFloor(benchmark::State& state) {
  const std::filesystem::path& file = photoFile();
  std::vector<png_byte> row;
  for (auto _ : state) {
    FILE* stream = std::fopen(file.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const int ok = stream != nullptr && decodeIntoOneRow(png, info, stream, &row);
    png_destroy_read_struct(&png, &info, nullptr);
    if (stream != nullptr) std::fclose(stream);
    if (ok == 0) {
      state.SkipWithError("decoding failed");
      break;
    }
    benchmark::DoNotOptimize(row.data());
  }
  state.SetItemsProcessed(state.iterations() * kPhotoWidth * kPhotoHeight);
}
BENCHMARK(BM_ReadPngFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WritePngFile(benchmark::State& state) {
  const DibImage& page = pageImage();
  const std::filesystem::path file = bench::benchFolder() / "page.png";
  for (auto _ : state) {
    if (writePngFile(file, page) == 0) {
      state.SkipWithError("writePngFile failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kPageWidth * kPageHeight);
}
BENCHMARK(BM_WritePngFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WritePngFloor(benchmark::State& state) {
  const auto& prepared = pageRgbRows();
  std::vector<png_bytep> rows;
  for (const auto& row : prepared) rows.push_back(const_cast<png_bytep>(row.data()));
  const std::filesystem::path file = bench::benchFolder() / "floor.png";
  for (auto _ : state) {
    FILE* stream = std::fopen(file.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const int ok =
        stream != nullptr && !rows.empty() && encodeRgbRows(png, info, stream, rows.data());
    png_destroy_write_struct(&png, &info);
    const bool closed = stream != nullptr && std::fclose(stream) == 0;
    if (ok == 0 || !closed) {
      state.SkipWithError("encoding failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kPageWidth * kPageHeight);
}
BENCHMARK(BM_WritePngFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace folivant
