#include "image/load_image.h"

#include "base/file_names.h"
#include "image/bmp_codec.h"
#include "image/gif_reader.h"
#include "image/jpeg_codec.h"
#include "image/png_codec.h"

namespace folivant {

ImageFormat imageFormatForExtension(std::string_view extension) {
  if (equalsIgnoringCase(extension, ".bmp")) return ImageFormat::kBmp;
  if (equalsIgnoringCase(extension, ".gif")) return ImageFormat::kGif;
  if (equalsIgnoringCase(extension, ".jpg") || equalsIgnoringCase(extension, ".jpeg")) {
    return ImageFormat::kJpeg;
  }
  if (equalsIgnoringCase(extension, ".png")) return ImageFormat::kPng;
  return ImageFormat::kNone;
}

int32_t loadImageFile(const std::filesystem::path& path, ImageSlots& slots,
                      ImageError* error) noexcept {
  // Whatever the slot held goes first: the result is the new picture or nothing, never the old one.
  freeDibImage(slots.loaded);
  ImageError reason = ImageError::kUnsupportedFormat;
  int32_t result = 0;
  switch (imageFormatForExtension(fileExtension(path))) {
    case ImageFormat::kBmp:
      result = readBmpFile(slots.loaded, path, &reason);
      break;
    case ImageFormat::kGif:
      result = readGifFile(slots.loaded, path, &reason);
      break;
    case ImageFormat::kJpeg:
      result = readJpegFile(slots.loaded, path, &reason);
      break;
    case ImageFormat::kPng:
      result = readPngFile(slots.loaded, path, &reason);
      break;
    case ImageFormat::kNone:
      break;
  }
  if (result != 0 && slots.loaded.header != nullptr && slots.loaded.pixels != nullptr) {
    return succeed(error);
  }
  freeDibImage(slots.loaded);
  return fail(error, reason);
}

}  // namespace folivant
