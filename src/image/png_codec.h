// PNG files through libpng 1.6: the reader decodes every colour type and depth into a 24-bit
// DibImage (transparency dropped, 16-bit samples cut to their high byte); the writer stores a
// DibImage as an unfiltered 8-bit RGB PNG at zlib level 9, for the pages of PNG inputs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "image/dib_image.h"
#include "image/image_error.h"

namespace folivant {

// Fills the empty `image`; 1 on success, 0 with the pair empty on any failure. `*error`, when
// asked for, gets kNone or the reason.
int32_t readPngFile(DibImage& image, const std::filesystem::path& path,
                    ImageError* error = nullptr) noexcept;

// Writes `image` (not changed or freed) to `path`, replacing a file there only once the whole
// file was written. 1 = written, 0 = failed and no file left behind; `*error` as for reading.
// Writes `image` as a PNG file into the open stream (left open, unflushed). 1, or 0 with the
// reason; the stream then holds part of a file.
int32_t writePngStream(FILE* stream, const DibImage& image, ImageError* error = nullptr) noexcept;

int32_t writePngFile(const std::filesystem::path& path, const DibImage& image,
                     ImageError* error = nullptr) noexcept;

}  // namespace folivant
