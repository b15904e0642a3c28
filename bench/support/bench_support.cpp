/*
 * Draws test pictures pixel by pixel from a seeded generator and runs the JPEG library directly as
 * a baseline. The shared pictures and the scratch folder are function-local statics, so the first
 * call pays for making them and later calls return the same object. Writing the photograph to a
 * file goes through both, which makes a first call far slower than the next.
 */
#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace folivant::bench {

namespace {

// A xorshift step: it changes the caller's state in place, and a state of zero would stay zero for
// good.
uint32_t nextRandom(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

}  // namespace

DibImage makeSyntheticPhoto(int32_t width, int32_t height, uint32_t seed, double perspective) {
  DibImage image = allocateDibImage(width, height, false);
  if (image.pixels == nullptr) return image;
  // The added 1 gives seed 0 a usable, non-zero state.
  uint32_t state = seed * 2654435761u + 1;
  // The sheet: a quadrilateral with corners well inside the frame, edges slightly slanted.
  const double x0 = 0.12 * width, x1 = 0.88 * width, y0 = 0.08 * height, y1 = 0.93 * height;
  const double slant = 0.03 * width;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = dibRow(image, y);
    const double t = static_cast<double>(y) / height;
    // The inset shrinks linearly down the picture: with perspective 0.06 and width 4000 it is 240
    // pixels at the top row and close to 0 at the bottom.
    const double inset = perspective * width * (1 - t);
    const double left = x0 + slant * t + inset, right = x1 - slant * (1 - t) - inset;
    const bool inSheetRows = y >= y0 && y <= y1;
    // Twelve rows of text, then 24 blank ones.
    const bool textRow = (y / 12) % 3 == 0;
    for (int32_t x = 0; x < width; ++x) {
      // Drawn once for each pixel, on the sheet or off it, so the noise at a given place does not
      // depend on the perspective. With 0 to 31 added, text is 40 to 71, paper 200 to 231 and the
      // table 30 to 81.
      const uint32_t noise = nextRandom(state) & 31;
      uint8_t v;
      if (inSheetRows && x >= left && x <= right) {
        const bool text = textRow && ((x / 9) % 5 != 0) && x > left + 60 && x < right - 60;
        v = static_cast<uint8_t>(text ? 40 + noise : 200 + noise);
      } else {
        v = static_cast<uint8_t>(30 + noise + ((x / 37 + y / 23) % 2) * 20);
      }
      // Bytes go in blue, green, red order; less blue and more red give a warm tint.
      row[3 * x] = static_cast<uint8_t>(v * 0.9);
      row[3 * x + 1] = v;
      row[3 * x + 2] = static_cast<uint8_t>(std::min(255.0, v * 1.05));
    }
  }
  return image;
}

const std::filesystem::path& benchFolder() {
  // The photographs and pages written here are tens of megabytes each: nothing stays behind.
  struct ScratchFolder {
    std::filesystem::path path;
    // False when the path fell back to the shared temporary folder, which the destructor must then
    // leave alone.
    bool owned = false;
    ScratchFolder() {
      std::string pattern =
          (std::filesystem::temp_directory_path() / "folivant-bench-XXXXXX").string();
      // mkdtemp replaces the X's inside the string itself, so the path is built from it only
      // afterwards.
      owned = ::mkdtemp(pattern.data()) != nullptr;
      path = owned ? std::filesystem::path(pattern) : std::filesystem::temp_directory_path();
    }
    ~ScratchFolder() {
      std::error_code ignored;
      if (owned) std::filesystem::remove_all(path, ignored);
    }
  };
  static const ScratchFolder folder;
  return folder.path;
}

OutputSettings a4Settings(int32_t grayscale, int32_t documentation) {
  OutputSettings s;
  s.pageSizeIndex = 4;
  s.dpiIndex = 2;
  s.landscape = 0;
  s.pageSplit = 0;
  s.grayscale = grayscale;
  s.documentation = documentation;
  return s;
}

const DibImage& photo() {
  static const DibImage image = makeSyntheticPhoto(kPhotoWidth, kPhotoHeight, 1);
  return image;
}

const DibImage& a4Page() {
  static const DibImage image = makeSyntheticPhoto(kPageWidth, kPageHeight, 2);
  return image;
}

std::filesystem::path writePhoto(const std::string& name,
                                 int32_t (*writer)(const std::filesystem::path&, const DibImage&,
                                                   ImageError*)) {
  const std::filesystem::path target = benchFolder() / name;
  // The writer reports success as 1.
  if (photo().pixels == nullptr || writer(target, photo(), nullptr) != 1) return {};
  return target;
}

void decodeJpegFloor(const std::filesystem::path& path) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return;
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr error{};
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, in);
  jpeg_read_header(&cinfo, TRUE);
  // Reading the header sets a default output format, so this has to come after it and before
  // decompression starts.
  cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              cinfo.output_width * 3, 1);
  while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, row, 1);
  // Must precede the finish call, which releases the image pool that holds the row.
  benchmark::DoNotOptimize(row[0][0]);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(in);
}

void encodeJpegFloor(const DibImage& image, const std::filesystem::path& path) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr error{};
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = static_cast<JDIMENSION>(dibWidth(image));
  cinfo.image_height = static_cast<JDIMENSION>(dibHeight(image));
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  cinfo.write_JFIF_header = FALSE;
  // The defaults subsample chroma, so the factors are reset after them.
  for (int c = 0; c < 3; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  jpeg_set_quality(&cinfo, 85, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = dibRow(image, static_cast<int32_t>(cinfo.next_scanline));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Flushes the library's last buffered bytes, so the file is closed only later.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(out);
}

}  // namespace folivant::bench
