// Windows bitmap files, read and written by our own code (no library): the reader takes
// uncompressed files with a 40-byte header at 1, 4, 8, 16, 24 or 32 bits per pixel and turns them
// into a 24-bit DibImage; the writer stores a 24-bit DibImage as a BMP page.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "image/dib_image.h"
#include "image/image_error.h"

namespace folivant {

// Fills the empty `image`; 1 on success, 0 with the pair empty on any failure. `*error`, when
// asked for, gets kNone or the reason.
int32_t readBmpFile(DibImage& image, const std::filesystem::path& path,
                    ImageError* error = nullptr) noexcept;

// Writes `image` (not changed or freed) to `path`, replacing a file there only once the whole
// file was written. 1 = written, 0 = failed and no file left behind; `*error` as for reading.
// Writes `image` as a BMP file into the open stream (left open, unflushed). 1, or 0 with the
// reason; the stream then holds part of a file.
int32_t writeBmpStream(FILE* stream, const DibImage& image, ImageError* error = nullptr) noexcept;

int32_t writeBmpFile(const std::filesystem::path& path, const DibImage& image,
                     ImageError* error = nullptr) noexcept;

}  // namespace folivant
