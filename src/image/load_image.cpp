/*
 * Finds out which reader fits an image file and runs it. loadImageFile empties the slot, has
 * sniffImageFormat judge the first eight bytes through imageFormatForSignature, then gives the
 * matching reader the path rather than the open file. One local error reason passes through both
 * steps and reaches the caller only on failure. The lookup by extension takes no part in loading.
 */
#include "image/load_image.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "base/file_names.h"
#include "image/bmp_codec.h"
#include "image/file_io.h"
#include "image/gif_reader.h"
#include "image/jpeg_codec.h"
#include "image/png_codec.h"

namespace folivant {

ImageFormat imageFormatForExtension(std::string_view extension) {
  // The dot is part of the comparison: ".JPG" gives kJpeg, "jpg" gives kNone.
  if (equalsIgnoringCase(extension, ".bmp")) return ImageFormat::kBmp;
  if (equalsIgnoringCase(extension, ".gif")) return ImageFormat::kGif;
  if (equalsIgnoringCase(extension, ".jpg") || equalsIgnoringCase(extension, ".jpeg")) {
    return ImageFormat::kJpeg;
  }
  if (equalsIgnoringCase(extension, ".png")) return ImageFormat::kPng;
  return ImageFormat::kNone;
}

ImageFormat imageFormatForSignature(std::span<const uint8_t> head) {
  auto startsWith = [&head](std::initializer_list<uint8_t> prefix) {
    // The size test comes first because std::equal would otherwise read past the end of a short
    // head.
    return head.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), head.begin());
  };
  if (startsWith({'B', 'M'})) return ImageFormat::kBmp;
  // Four bytes cover both "GIF87a" and "GIF89a".
  if (startsWith({'G', 'I', 'F', '8'})) return ImageFormat::kGif;
  if (startsWith({0xFF, 0xD8, 0xFF})) return ImageFormat::kJpeg;
  if (startsWith({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return ImageFormat::kPng;
  return ImageFormat::kNone;
}

ImageFormat sniffImageFormat(const std::filesystem::path& path, ImageError* error) {
  ImageError reason = ImageError::kNone;
  if (readableFileSize(path, &reason) == 0) {
    fail(error, reason);
    return ImageFormat::kNone;
  }
  FileCloser file(openForReading(path, &reason));
  if (file.get() == nullptr) {
    fail(error, reason);
    return ImageFormat::kNone;
  }
  std::array<uint8_t, 8> head{};
  const size_t read = std::fread(head.data(), 1, head.size(), file.get());
  // A short read alone is no error: a five-byte file is judged by those five bytes, without the
  // array's zero filling.
  if (read < head.size() && std::ferror(file.get()) != 0) {
    fail(error, ImageError::kReadFailed);
    return ImageFormat::kNone;
  }
  const ImageFormat format = imageFormatForSignature(std::span(head.data(), read));
  if (format == ImageFormat::kNone) {
    fail(error, ImageError::kUnsupportedFormat);
  } else {
    succeed(error);
  }
  return format;
}

int32_t loadImageFile(const std::filesystem::path& path, ImageSlots& slots,
                      ImageError* error) noexcept {
  // Whatever the slot held goes first: the result is the new picture or nothing, never the old one.
  freeDibImage(slots.loaded);
  ImageError reason = ImageError::kUnsupportedFormat;
  int32_t result = 0;
  // The content decides the reader: a JPEG saved under a ".png" name is still a JPEG.
  switch (sniffImageFormat(path, &reason)) {
    case ImageFormat::kBmp:
      result = readBmpFile(slots.loaded, path, &reason);
      break;
    case ImageFormat::kGif:
      result = readGifFile(slots.loaded, path, &reason);
      break;
    case ImageFormat::kJpeg:
      result = readJpegFile(slots.loaded, path, &reason, CutJpeg::kRefuse);
      break;
    case ImageFormat::kPng:
      result = readPngFile(slots.loaded, path, &reason);
      break;
    // The reason sniffImageFormat stored stays as it is and goes to the caller.
    case ImageFormat::kNone:
      break;
  }
  if (result != 0 && slots.loaded.header != nullptr && slots.loaded.pixels != nullptr) {
    return succeed(error);
  }
  // Also covers a reader that returned 1 with only one of the two pointers set.
  freeDibImage(slots.loaded);
  return fail(error, reason);
}

}  // namespace folivant
