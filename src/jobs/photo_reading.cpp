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
  photo.widthAsRead = dibWidth(photo.image.get());
  photo.heightAsRead = dibHeight(photo.image.get());
  turnPhoto(photo.image, rotation);
  return photo;
}

Expected<SizeAsRead, ImageError> readTurnedJpegBrightness(const std::filesystem::path& path,
                                                          int32_t rotation,
                                                          BrightnessPlane& plane) {
  BgrRowReceiver receiver;
  receiver.start = [&plane](int32_t width, int32_t height) {
    return plane.allocate(width, height);
  };
  receiver.row = [&plane](int32_t y, const uint8_t* bgr) { plane.setRow(y, bgr); };
  ImageError error = ImageError::kNone;
  if (readJpegFileRows(path, receiver, &error, CutJpeg::kRefuse) == 0) {
    plane.reset();
    return unexpected(error);
  }
  const SizeAsRead size{plane.width(), plane.height()};
  (void)plane.turn(rotation);
  return size;
}

}  // namespace folivant
