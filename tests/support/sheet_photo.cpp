/*
 * Builds test photographs in memory and puts them on disk. The sheet painter feeds the
 * extension-driven writer, which holds the image in an owning wrapper so that it is released on
 * each return path. The orientation writer lets the codec write a plain JPEG, reads the bytes
 * back, splices in an EXIF segment made by hand and writes the file again.
 */
#include "sheet_photo.h"

#include <vector>

#include "base/file_names.h"
#include "image/bmp_codec.h"
#include "image/jpeg_codec.h"
#include "image/png_codec.h"
#include "test_support.h"

namespace folivant::test {

DibImage makeSheetPhoto(int32_t width, int32_t height, int32_t left, int32_t top, int32_t right,
                        int32_t bottom) {
  return makeImage(width, height, [&](int32_t x, int32_t y) {
    const bool sheet = x >= left && x <= right && y >= top && y <= bottom;
    // Both bases leave room for the ripple added below: the brightest value is 220 + 6 = 226, so
    // the sums fit a byte without wrapping.
    const auto base = static_cast<uint8_t>(sheet ? 220 : 40);
    return Bgr{static_cast<uint8_t>(base + x % 7), static_cast<uint8_t>(base + y % 5), base};
  });
}

bool writeSheetPhoto(const std::filesystem::path& path, int32_t width, int32_t height) {
  OwnedDibImage photo(makeSheetPhoto(width, height, width / 10, height / 10, width - width / 10,
                                     height - height / 10));
  const std::string extension = lowerAscii(fileExtension(path));
  if (extension == ".bmp") return writeBmpFile(path, photo.get()) == 1;
  if (extension == ".png") return writePngFile(path, photo.get()) == 1;
  if (extension == ".jpg" || extension == ".jpeg") return writeJpegFile(path, photo.get()) == 1;
  return false;
}

bool writeJpegWithOrientation(const std::filesystem::path& path, const DibImage& image,
                              uint16_t orientation, bool damaged) {
  if (writeJpegFile(path, image) != 1) return false;
  std::vector<uint8_t> jpeg = readBytes(path);
  // "Exif\0\0", then a TIFF header and one directory with one SHORT entry: tag 0x0112.
  std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                               0, 1,                    // one entry
                               0x01, 0x12, 0, 3, 0, 0, 0, 1,  // Orientation, SHORT, count 1
                               static_cast<uint8_t>(orientation >> 8),
                               static_cast<uint8_t>(orientation), 0, 0,
                               0, 0, 0, 0};  // no next directory
  if (damaged) {
    // Byte 15 is the low byte of the directory's entry count. The cut at 20 then leaves only the
    // entry's tag and type.
    exif[15] = 200;  // two hundred entries in a block that holds one
    exif.resize(20);
  }
  // A JPEG segment's length counts its own two bytes but not the marker: 32 bytes of intact EXIF
  // give 34, the damaged 20 give 22.
  const size_t length = exif.size() + 2;
  std::vector<uint8_t> segment = {0xFF, 0xE1, static_cast<uint8_t>(length >> 8),
                                  static_cast<uint8_t>(length)};
  segment.insert(segment.end(), exif.begin(), exif.end());
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());  // right after the start marker
  writeBytes(path, jpeg);
  return true;
}

}  // namespace folivant::test
