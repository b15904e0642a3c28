// GIF files through giflib 5: the first image of the file drawn onto a canvas the size of the
// logical screen (background colour, transparency and interlace honoured). There is no writer.
#pragma once

#include <cstdint>
#include <filesystem>

#include "image/dib_image.h"
#include "image/image_error.h"

namespace folivant {

// Fills the empty `image`; 1 on success, 0 with the pair empty on any failure. `*error`, when
// asked for, gets kNone or the reason.
int32_t readGifFile(DibImage& image, const std::filesystem::path& path,
                    ImageError* error = nullptr) noexcept;

}  // namespace folivant
