// The one-call outline search, on the photograph or on its brightness plane, must find exactly the
// points of the mask, the erosion and the search run one after the other, on real photographs, on
// made-up two-page spreads and on the pictures where shortcuts go wrong: tiny ones, one-pixel
// lines, speckle, inverted polarity, nothing to find.
#include "geometry/outline_locate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "book_spread.h"
#include "geometry/document_mask.h"
#include "geometry/outline_search.h"
#include "geometry/rotation.h"
#include "image/load_image.h"
#include "test_support.h"

namespace folivant {
namespace {

// The reference: the three steps on a whole mask image.
PageEntry searchedWithMask(const DibImage& image, int32_t split, const PageEntry& start) {
  PageEntry entry = start;
  OwnedDibImage mask(makeDocumentMask(image));
  EXPECT_FALSE(mask.empty());
  EXPECT_EQ(erodeDocumentMask(mask.get()), 1);
  findPageOutline(mask.get(), split, entry);
  return entry;
}

void expectSameOutline(const DibImage& image, const std::string& what) {
  // Stale points that no search gives, so that a point the search leaves alone shows too.
  PageEntry start;
  setOutlinePoints(start, {-5, -6, -7, 80000, 90000, 7, 11, 12, 13, 14, 15, 16});
  for (int32_t split : {0, 1}) {
    SCOPED_TRACE(what + (split != 0 ? " split" : " single"));
    PageEntry located = start;
    ASSERT_EQ(locatePageOutline(image, split, located), 1);
    const PageEntry expected = searchedWithMask(image, split, start);
    EXPECT_EQ(located, expected);
    PageEntry fromPlane = start;
    ASSERT_EQ(locatePageOutline(test::planeOf(image), split, fromPlane), 1);
    EXPECT_EQ(fromPlane, expected) << "from the brightness plane";
  }
}

// The photograph in `path` as the folder scan loads it, and turned a quarter.
void expectSameOutlineOfFile(const std::filesystem::path& path) {
  ImageSlots slots;
  ASSERT_EQ(loadImageFile(path, slots), 1) << path;
  OwnedDibImage photo = takeLoaded(slots);
  expectSameOutline(photo.get(), path.filename().string());
  ImageSlots turned;
  ASSERT_EQ(rotateImage(photo.get().header, turned, photo.get().pixels, 90), 1);
  OwnedDibImage turnedPhoto(turned.rotated);
  expectSameOutline(turnedPhoto.get(), path.filename().string() + " turned");
}

TEST(OutlineLocateTest, SameAsTheMaskOnRealPhotographs) {
  const auto photos = test::filesBelow(test::corpusDir() / "photos", ".jpg");
  ASSERT_FALSE(photos.empty());
  for (const auto& path : photos) expectSameOutlineOfFile(path);
}

// Two-page spreads on a dark and on a black ground, whose fold ends the split search walks to,
// the black one read from a one-component JPEG, so that its three bytes are always equal.
TEST(OutlineLocateTest, SameAsTheMaskOnBookSpreads) {
  test::TempDir dir;
  const std::pair<const char*, test::SpreadLook> spreads[] = {
      {"register-on-dark-cloth.jpg", test::SpreadLook::kDarkCloth},
      {"gray-register-on-black.jpg", test::SpreadLook::kGrayOnBlack}};
  for (const auto& [name, look] : spreads) {
    ASSERT_TRUE(test::writeBookSpreadJpeg(dir / name, look).has_value()) << name;
    expectSameOutlineOfFile(dir / name);
  }
}

TEST(OutlineLocateTest, SameAsTheMaskOnAwkwardPictures) {
  struct Case {
    const char* what;
    int32_t width, height;
    std::function<test::Bgr(int32_t, int32_t)> colour;
  };
  auto grey = [](uint8_t v) { return test::Bgr{v, v, v}; };
  const Case cases[] = {
      {"one pixel", 1, 1, [&](int32_t, int32_t) { return grey(200); }},
      {"one row", 9, 1, [&](int32_t x, int32_t) { return grey(x > 3 ? 220 : 20); }},
      {"one column", 1, 9, [&](int32_t, int32_t y) { return grey(y > 3 ? 220 : 20); }},
      {"uniform", 13, 7, [&](int32_t, int32_t) { return grey(128); }},
      {"thin line", 21, 17, [&](int32_t x, int32_t) { return grey(x == 10 ? 250 : 10); }},
      {"white background", 30, 20,
       [&](int32_t x, int32_t y) { return grey(x > 5 && x < 24 && y > 4 && y < 15 ? 30 : 240); }},
      {"speckle", 47, 33,
       [&](int32_t x, int32_t y) { return grey(static_cast<uint8_t>((x * 97 + y * 57) % 251)); }},
      {"sheet touching the right edge", 40, 30,
       [&](int32_t x, int32_t y) { return grey(x > 12 && y > 3 && y < 27 ? 230 : 25); }},
      {"tall sheet beyond the diagonals", 20, 90,
       [&](int32_t x, int32_t y) { return grey(y > 40 && x > 2 && x < 17 ? 230 : 25); }},
      // Unequal channels, whose sums fall between the gray levels on either side.
      {"colour noise", 45, 31,
       [&](int32_t x, int32_t y) {
         return test::Bgr{static_cast<uint8_t>(x * 37 + y * 11), static_cast<uint8_t>(x * y),
                          static_cast<uint8_t>(200 - x - 3 * y)};
       }},
  };
  for (const Case& c : cases) {
    OwnedDibImage image(test::makeImage(c.width, c.height, c.colour));
    expectSameOutline(image.get(), c.what);
  }
}

// Sheets of every slant on grounds of both polarities, in pictures of odd sizes around the
// search's band of 64 diagonals and its 16-pixel stretches, with speckle on sheet and ground, so
// that the nearest diagonal, ties along it and stretches cut at the picture's edges all occur.
TEST(OutlineLocateTest, SameAsTheMaskOnMadeUpSheets) {
  uint32_t state = 12345;
  const auto next = [&](uint32_t range) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int32_t>((state >> 8) % range);
  };
  for (int32_t i = 0; i < 40; ++i) {
    const int32_t width = 17 + next(190);
    const int32_t height = 15 + next(170);
    // The sheet: a quadrilateral from four corners anywhere in the picture, sometimes beyond it.
    const double cx[4] = {next(width / 2 + 8) - 4.0, width - 1.0 - next(width / 2 + 8) + 4,
                          width - 1.0 - next(width / 2 + 8) + 4, next(width / 2 + 8) - 4.0};
    const double cy[4] = {next(height / 2 + 8) - 4.0, next(height / 2 + 8) - 4.0,
                          height - 1.0 - next(height / 2 + 8) + 4,
                          height - 1.0 - next(height / 2 + 8) + 4};
    const bool lightGround = next(3) == 0;
    const int32_t speckle = next(4);
    const uint32_t seed = state;
    OwnedDibImage image(test::makeImage(width, height, [&](int32_t x, int32_t y) {
      bool inside = true;
      for (int32_t c = 0; c < 4; ++c) {
        const int32_t d = (c + 1) % 4;
        inside = inside && (cx[d] - cx[c]) * (y - cy[c]) - (cy[d] - cy[c]) * (x - cx[c]) >= 0;
      }
      const uint32_t noise = (static_cast<uint32_t>(x) * 2654435761u) ^
                             (static_cast<uint32_t>(y) * 40503u + seed);
      const bool flipped = speckle > 0 && (noise >> 7) % 97 < static_cast<uint32_t>(speckle);
      const bool light = (inside != lightGround) != flipped;
      const auto v = static_cast<uint8_t>((light ? 200 : 40) + (noise >> 3) % 29);
      return test::Bgr{v, static_cast<uint8_t>(v + (noise >> 13) % 3), v};
    }));
    expectSameOutline(image.get(), "sheet " + std::to_string(i) + " in " + std::to_string(width) +
                                        " x " + std::to_string(height));
  }
}

TEST(OutlineLocateTest, EmptyImageIsRefusedWithTheEntryUntouched) {
  PageEntry entry = initialPageEntry(5, 5);
  const PageEntry before = entry;
  EXPECT_EQ(locatePageOutline(DibImage{}, 1, entry), 0);
  EXPECT_EQ(entry, before);
  EXPECT_EQ(locatePageOutline(BrightnessPlane{}, 1, entry), 0);
  EXPECT_EQ(entry, before);
}

}  // namespace
}  // namespace folivant
