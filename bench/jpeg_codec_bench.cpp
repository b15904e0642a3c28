// The JPEG reader and writer against their floors: the same library decoding the same file into
// one reused row buffer, and encoding the same picture from its rows with the same settings into
// a plain file in the same folder. A fatal library error in a floor ends the process (the
// library's default), which a benchmark may do.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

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
  for (auto _ : state) {
    FILE* in = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, in);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                cinfo.output_width * 3, 1);
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, row, 1);
    benchmark::DoNotOptimize(row[0][0]);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(in);
  }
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
  for (auto _ : state) {
    FILE* out = std::fopen(target.c_str(), "wb");
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = kPageWidth;
    cinfo.image_height = kPageHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    cinfo.write_JFIF_header = FALSE;
    for (int c = 0; c < 3; ++c) {
      cinfo.comp_info[c].h_samp_factor = 1;
      cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row = dibRow(page, static_cast<int32_t>(cinfo.next_scanline));
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(out);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kPageWidth} * kPageHeight);
}

BENCHMARK(BM_ReadJpegFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadJpegFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteJpegFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteJpegFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace folivant
