// Reading any supported image file into the `loaded` slot: the reader is chosen by the file's
// first bytes, whatever its name says; the extension only decides which files a folder listing
// offers and which format a page is written in. Used by every job that
// opens a photograph (transform worker, folder scan, re-analysis, preview load).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "image/dib_image.h"
#include "image/image_error.h"

namespace folivant {

// The readers by extension, compared ignoring case: the one list of the extensions a folder
// listing offers as photographs.
enum class ImageFormat { kNone, kBmp, kGif, kJpeg, kPng };
ImageFormat imageFormatForExtension(std::string_view extension);

// The reader for a file that starts with `head` (its first 8 bytes are enough); kNone when no
// reader knows the signature.
ImageFormat imageFormatForSignature(std::span<const uint8_t> head);

// The reader for the file at `path`, from its first bytes. kNone, with the reason (kNotFound,
// kEmptyFile, kUnsupportedFormat, ...) in `*error` when asked for, when there is none.
ImageFormat sniffImageFormat(const std::filesystem::path& path, ImageError* error = nullptr);

// Reads the file into `slots.loaded`, freeing whatever `loaded` held first. 1 when `loaded` now
// holds a valid image owned by the caller; 0 otherwise (a path without an extension included),
// with `loaded` empty and nothing to free. The other slots are not touched. `*error`, when asked
// for, gets kNone or the reader's reason; content no reader knows is kUnsupportedFormat, and a
// JPEG file that ends before its last row is kDamaged.
int32_t loadImageFile(const std::filesystem::path& path, ImageSlots& slots,
                      ImageError* error = nullptr) noexcept;

}  // namespace folivant
