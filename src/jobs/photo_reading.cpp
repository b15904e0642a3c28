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

OwnedDibImage readTurnedPhoto(const std::filesystem::path& path, int32_t rotation,
                              ImageError* error, int32_t* widthAsRead, int32_t* heightAsRead) {
  ImageSlots slots;
  if (loadImageFile(path, slots, error) == 0) return {};
  OwnedDibImage photo = takeLoaded(slots);
  if (widthAsRead != nullptr) *widthAsRead = dibWidth(photo.get());
  if (heightAsRead != nullptr) *heightAsRead = dibHeight(photo.get());
  turnPhoto(photo, rotation);
  return photo;
}

int32_t readTurnedJpegBrightness(const std::filesystem::path& path, int32_t rotation,
                                 BrightnessPlane& plane, ImageError* error, int32_t* widthAsRead,
                                 int32_t* heightAsRead) {
  BgrRowReceiver receiver;
  receiver.start = [&plane](int32_t width, int32_t height) {
    return plane.allocate(width, height);
  };
  receiver.row = [&plane](int32_t y, const uint8_t* bgr) { plane.setRow(y, bgr); };
  if (readJpegFileRows(path, receiver, error, CutJpeg::kRefuse) == 0) {
    plane.reset();
    return 0;
  }
  if (widthAsRead != nullptr) *widthAsRead = plane.width();
  if (heightAsRead != nullptr) *heightAsRead = plane.height();
  (void)plane.turn(rotation);
  return 1;
}

}  // namespace folivant
