// The first steps every job takes with a photograph: read it and turn it by its entry's rotation,
// as a 24-bit picture or, for a job that needs no more, as its brightness plane. A turn that
// cannot be made (no memory for the copy) leaves the picture as it was read, as the jobs have
// always gone on with the image they have.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/expected.h"
#include "image/brightness_plane.h"
#include "image/dib_image.h"
#include "image/image_error.h"

namespace folivant {

// Turns `photo` clockwise by `rotation` (90, 180, 270; 0 does nothing).
void turnPhoto(OwnedDibImage& photo, int32_t rotation);

// A photograph as read and turned, with its size before the turn.
struct TurnedPhoto {
  OwnedDibImage image;
  int32_t widthAsRead = 0, heightAsRead = 0;
};

// Reads the file and turns it; the reason when it cannot be read.
Expected<TurnedPhoto, ImageError> readTurnedPhoto(const std::filesystem::path& path,
                                                  int32_t rotation);

// The size of a picture as read, before any turn.
struct SizeAsRead {
  int32_t width = 0, height = 0;
};

// Reads a JPEG file straight into `plane`, without ever holding its 24-bit picture, and turns the
// plane. The reason, with `plane` empty, when the file cannot be read (also when it is no JPEG
// file, whatever its name).
Expected<SizeAsRead, ImageError> readTurnedJpegBrightness(const std::filesystem::path& path,
                                                          int32_t rotation, BrightnessPlane& plane);

}  // namespace folivant
