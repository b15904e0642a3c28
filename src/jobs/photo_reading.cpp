/*
 * Offers two routes from a file to a turned photograph: readTurnedPhoto loads the whole picture
 * and then turns it through a second copy, while readTurnedJpegBrightness gives the plane its turn
 * up front and feeds it row by row. Both report the size from before the turn.
 */
#include "jobs/photo_reading.h"

#include "geometry/rotation.h"
#include "image/jpeg_codec.h"
#include "image/load_image.h"

namespace folivant {

void turnPhoto(OwnedDibImage& photo, int32_t rotation) {
  if (rotation == 0 || photo.empty()) return;
  ImageSlots turn;
  if (rotateImage(photo.get().header, turn, photo.get().pixels, rotation) != 0) {
    photo.reset(turn.rotated);
  }
}

Expected<TurnedPhoto, ImageError> readTurnedPhoto(const std::filesystem::path& path,
                                                  int32_t rotation) {
  ImageSlots slots;
  ImageError error = ImageError::kNone;
  if (loadImageFile(path, slots, &error) == 0) return unexpected(error);
  TurnedPhoto photo;
  photo.image = takeLoaded(slots);
  // Taken before the turn, which swaps the sides at 90 and 270: a 4000 x 3000 file turned by 90
  // still reports 4000 x 3000.
  photo.widthAsRead = dibWidth(photo.image.get());
  photo.heightAsRead = dibHeight(photo.image.get());
  turnPhoto(photo.image, rotation);
  return photo;
}

Expected<SizeAsRead, ImageError> readTurnedJpegBrightness(const std::filesystem::path& path,
                                                          int32_t rotation,
                                                          BrightnessPlane& plane) {
  // Angles no photograph is turned by leave the plane as read, as turnPhoto leaves a picture.
  const int32_t turn = rotation == 90 || rotation == 180 || rotation == 270 ? rotation : 0;
  SizeAsRead size;
  BgrRowReceiver receiver;
  // The plane must be allocated with its turn before rows arrive; the result of allocate goes back
  // to the reader.
  receiver.start = [&plane, &size, turn](int32_t width, int32_t height) {
    size = SizeAsRead{width, height};
    return plane.allocate(width, height, turn);
  };
  receiver.row = [&plane](int32_t y, const uint8_t* bgr) { plane.setRow(y, bgr); };
  ImageError error = ImageError::kNone;
  if (readJpegFileRows(path, receiver, &error, CutJpeg::kRefuse) == 0) {
    // Rows may already have been stored when the reading fails, so the partly filled plane is
    // emptied.
    plane.reset();
    return unexpected(error);
  }
  return size;
}

}  // namespace folivant
