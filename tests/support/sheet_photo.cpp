#include "sheet_photo.h"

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

}  // namespace folivant::test
