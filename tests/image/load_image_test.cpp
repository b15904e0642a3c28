#include "image/load_image.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace folivant {
namespace {

TEST(LoadImageTest, ReaderIsChosenByExtensionIgnoringCase) {
  struct Case {
    const char* extension;
    ImageFormat format;
  };
  const Case cases[] = {
      {".JPG", ImageFormat::kJpeg}, {".Jpeg", ImageFormat::kJpeg}, {".jpg", ImageFormat::kJpeg},
      {".BMP", ImageFormat::kBmp},  {".gif", ImageFormat::kGif},   {".pNg", ImageFormat::kPng},
      {".tif", ImageFormat::kNone}, {"", ImageFormat::kNone},      {".", ImageFormat::kNone},
      {".jpgx", ImageFormat::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    EXPECT_EQ(imageFormatForExtension(c.extension), c.format);
  }
}

TEST(LoadImageTest, RefusesWithoutTouchingTheSlots) {
  test::TempDir dir;
  test::writeBytes(dir / "noextension", {'B', 'M', 0, 0});
  test::writeBytes(dir / "photo.tif", {'I', 'I', 42, 0});
  // A PNG signature in a file named .jpg, and a JPEG start in a file named .png.
  test::writeBytes(dir / "png.jpg", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0});
  test::writeBytes(dir / "jpeg.png", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10});
  test::writeBytes(dir / "empty.bmp", {});
  std::filesystem::create_directory(dir / "folder.png");
  const char* names[] = {"noextension", "photo.tif", "png.jpg",  "jpeg.png",
                         "empty.bmp",   "missing.gif", "folder.png"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ImageSlots slots;
    EXPECT_EQ(loadImageFile(dir / name, slots), 0);
    EXPECT_EQ(slots.loaded.pixels, nullptr);
    EXPECT_EQ(slots.loaded.header, nullptr);
    EXPECT_EQ(slots.rotated.pixels, nullptr);
  }
}

}  // namespace
}  // namespace folivant
