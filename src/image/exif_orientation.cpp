#include "image/exif_orientation.h"

#include <libexif/exif-data.h>

namespace folivant {

namespace {

// Frees the parsed block when the scope ends.
struct ExifDataCloser {
  ExifData* data;
  ~ExifDataCloser() {
    if (data != nullptr) exif_data_unref(data);
  }
};

}  // namespace

int32_t exifRotation(const std::filesystem::path& path) noexcept {
  // The loader reads markers up to the EXIF block only, and refuses what it cannot parse.
  const ExifDataCloser exif{exif_data_new_from_file(path.c_str())};
  if (exif.data == nullptr) return 0;
  ExifEntry* entry = exif_content_get_entry(exif.data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 ||
      entry->data == nullptr || entry->size < 2) {
    return 0;
  }
  switch (exif_get_short(entry->data, exif_data_get_byte_order(exif.data))) {
    case 3:
    case 4: return 180;
    case 6:
    case 7: return 90;
    case 8:
    case 5: return 270;
    default: return 0;
  }
}

}  // namespace folivant
