// Made-up photographs of an old register lying open, both pages in view, on a dark ground, with
// the true outline of the spread and its fold: the threshold search's two-page case. The pages'
// top and bottom edges run towards the binding, and the binding pulls them in a little further
// where the pages bend into it, as they do when a bound volume lies open; the fold is where the
// outline's top comes lowest and its bottom highest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "geometry/page_entry.h"
#include "image/dib_image.h"

namespace folivant::test {

enum class SpreadLook {
  // 1517 x 1043, cream pages ruled in columns and filled in brown ink, on a dark blue-grey cloth.
  kDarkCloth,
  // 1381 x 937, grey pages of handwriting on black, unevenly lit; every pixel's three bytes equal.
  kGrayOnBlack,
};

struct BookSpread {
  OwnedDibImage photo;  // empty when memory is short
  PageEntry outline;    // the spread's corners and fold ends, rotation 0
};

// Deterministic: the same look gives the same pixels.
BookSpread makeBookSpread(SpreadLook look);

// Writes `image`'s green bytes as a baseline one-component (greyscale) JPEG of quality 90 through
// the library itself, as greyscale cameras and scanners store their pictures; the program's own
// writer always stores three components. False when writing failed.
bool writeOneComponentJpeg(const std::filesystem::path& path, const DibImage& image);

// The spread of `look` written as such a camera would store it: kDarkCloth by the program's JPEG
// writer, kGrayOnBlack with one component. Its outline, or nothing when the file was not written.
std::optional<PageEntry> writeBookSpreadJpeg(const std::filesystem::path& path, SpreadLook look);

}  // namespace folivant::test
