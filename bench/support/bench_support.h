// Inputs for the benchmarks, made in the run so that no large file has to be kept: a synthetic
// photograph of a sheet on a textured table, and a scratch folder for the files the codec
// benchmarks write and read.
#pragma once

#include <cstdint>
#include <filesystem>

#include "image/dib_image.h"

namespace folivant::bench {

// A width x height photograph: a dark, noisy table with a bright, slightly tilted sheet covering
// most of it, carrying lines of dark "text". Deterministic for a given seed. Caller frees it.
DibImage makeSyntheticPhoto(int32_t width, int32_t height, uint32_t seed = 1);

// A scratch folder under the temporary folder, created on first use and kept for the process.
const std::filesystem::path& benchFolder();

}  // namespace folivant::bench
