// Reading any supported image file into the `loaded` slot: the reader is chosen by the file's
// extension alone, and each reader then checks the file's own signature. Used by every job that
// opens a photograph (transform worker, folder scan, re-analysis, preview load).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "image/dib_image.h"
#include "image/image_error.h"

namespace folivant {

// The readers by extension, compared ignoring case.
enum class ImageFormat { kNone, kBmp, kGif, kJpeg, kPng };
ImageFormat imageFormatForExtension(std::string_view extension);

// Reads the file into `slots.loaded`, freeing whatever `loaded` held first. 1 when `loaded` now
// holds a valid image owned by the caller; 0 otherwise (a path without an extension included),
// with `loaded` empty and nothing to free. The other slots are not touched. `*error`, when asked
// for, gets kNone or the reader's reason; an extension no reader takes is kUnsupportedFormat.
int32_t loadImageFile(const std::filesystem::path& path, ImageSlots& slots,
                      ImageError* error = nullptr) noexcept;

}  // namespace folivant
