// Inputs for the benchmarks, made in the run so that no large file has to be kept: a synthetic
// photograph of a sheet on a textured table, and a scratch folder for the files the codec
// benchmarks write and read.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "geometry/output_settings.h"
#include "image/dib_image.h"
#include "image/image_error.h"

namespace folivant::bench {

// Wall-clock seconds from `start` until now.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A width x height photograph: a dark, noisy table with a bright, slightly tilted sheet covering
// most of it, carrying lines of dark "text". With `perspective` > 0 the sheet's top edge is that
// fraction of the width shorter on each side than its bottom edge, as a sheet photographed at a
// slant. Deterministic for a given seed. Caller frees it.
DibImage makeSyntheticPhoto(int32_t width, int32_t height, uint32_t seed = 1,
                            double perspective = 0.0);

// A scratch folder under the temporary folder, created on first use and removed with everything
// in it when the process ends.
const std::filesystem::path& benchFolder();

// The sizes every benchmark works at: a 12-megapixel photograph and an A4 page at 300 DPI.
inline constexpr int32_t kPhotoWidth = 4000, kPhotoHeight = 3000;
inline constexpr int32_t kPageWidth = 2480, kPageHeight = 3507;

// makeSyntheticPhoto at those sizes (seeds 1 and 2), made once and kept for the process; the
// pair is empty when memory was short.
const DibImage& photo();
// One portrait A4 page at 300 DPI, not split, gray and enhanced as asked.
OutputSettings a4Settings(int32_t grayscale, int32_t documentation);
const DibImage& a4Page();

// Writes photo() as benchFolder() / name with `writer`; the file's path, or an empty path when it
// could not be written.
std::filesystem::path writePhoto(const std::string& name,
                                 int32_t (*writer)(const std::filesystem::path&, const DibImage&,
                                                   ImageError*));

// The codec floor: the library alone decoding a JPEG file into one reused row buffer, and
// encoding a picture's rows with the writer's settings (baseline, 4:4:4, quality 85) into a plain
// file. A fatal library error ends the process, which a benchmark may do.
void decodeJpegFloor(const std::filesystem::path& path);
void encodeJpegFloor(const DibImage& image, const std::filesystem::path& path);

}  // namespace folivant::bench
