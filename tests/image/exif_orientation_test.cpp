// The camera's Orientation tag as the turn that makes a photograph upright, and the files that
// must give no turn at all: no EXIF block, a damaged one, not a JPEG, no file.
#include "image/exif_orientation.h"

#include <gtest/gtest.h>

#include "sheet_photo.h"
#include "test_support.h"

namespace folivant {
namespace {

TEST(ExifOrientationTest, EveryOrientationGivesItsTurn) {
  test::TempDir dir;
  OwnedDibImage image(test::makeSheetPhoto(24, 16, 3, 3, 20, 12));
  struct Case {
    uint16_t orientation;
    int32_t rotation;
  };
  const Case cases[] = {{1, 0},   {2, 0},  {3, 180}, {4, 180}, {5, 270},
                        {6, 90},  {7, 90}, {8, 270}, {0, 0},   {9, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    const auto path = dir / ("o" + std::to_string(c.orientation) + ".jpg");
    ASSERT_TRUE(test::writeJpegWithOrientation(path, image.get(), c.orientation));
    EXPECT_EQ(exifRotation(path), c.rotation);
  }
}

TEST(ExifOrientationTest, FilesWithoutAUsableTagAreNotTurned) {
  test::TempDir dir;
  OwnedDibImage image(test::makeSheetPhoto(24, 16, 3, 3, 20, 12));
  ASSERT_TRUE(test::writeJpegWithOrientation(dir / "damaged.jpg", image.get(), 6, true));
  ASSERT_TRUE(test::writeSheetPhoto(dir / "plain.jpg", 24, 16));
  ASSERT_TRUE(test::writeSheetPhoto(dir / "picture.png", 24, 16));
  test::writeBytes(dir / "cut.jpg", {0xFF, 0xD8, 0xFF, 0xE1, 0x00});
  for (const char* name : {"damaged.jpg", "plain.jpg", "picture.png", "cut.jpg", "missing.jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(exifRotation(dir / name), 0);
  }
}

}  // namespace
}  // namespace folivant
