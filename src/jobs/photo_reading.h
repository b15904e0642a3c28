// The first steps every job takes with a photograph: read it and turn it by its entry's rotation,
// as a 24-bit picture or, for a job that needs no more, as its brightness plane. A turn that
// cannot be made (no memory for the copy) leaves the picture as it was read, as the jobs have
// always gone on with the image they have.
#pragma once

#include <cstdint>
#include <filesystem>

#include "image/brightness_plane.h"
#include "image/dib_image.h"
#include "image/image_error.h"

namespace folivant {

// Turns `photo` clockwise by `rotation` (90, 180, 270; 0 does nothing).
void turnPhoto(OwnedDibImage& photo, int32_t rotation);

// Reads the file and turns it. Empty, with `error` set when asked for, when the file cannot be
// read; `widthAsRead` and `heightAsRead`, when asked for, get the size before the turn.
OwnedDibImage readTurnedPhoto(const std::filesystem::path& path, int32_t rotation,
                              ImageError* error = nullptr, int32_t* widthAsRead = nullptr,
                              int32_t* heightAsRead = nullptr);

// Reads a JPEG file straight into `plane`, without ever holding its 24-bit picture, and turns the
// plane. 1 on success; 0, with `plane` empty and `error` set when asked for, when the file cannot
// be read (also when it is no JPEG file, whatever its name). Sizes as for readTurnedPhoto.
int32_t readTurnedJpegBrightness(const std::filesystem::path& path, int32_t rotation,
                                 BrightnessPlane& plane, ImageError* error = nullptr,
                                 int32_t* widthAsRead = nullptr, int32_t* heightAsRead = nullptr);

}  // namespace folivant
