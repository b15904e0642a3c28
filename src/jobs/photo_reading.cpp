#include "jobs/photo_reading.h"

#include "geometry/rotation.h"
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

}  // namespace folivant
