#include "image/load_image.h"

#include <gtest/gtest.h>

#include "image/bmp_codec.h"
#include "test_support.h"

namespace folivant {
namespace {

TEST(LoadImageTest, ReaderIsChosenByExtensionIgnoringCase) {
  struct Case {
    const char* extension;
    ImageFormat format;
  };
  const Case cases[] = {
      {".JPG", ImageFormat::kJpeg},  {".Jpeg", ImageFormat::kJpeg}, {".jpg", ImageFormat::kJpeg},
      {".BMP", ImageFormat::kBmp},   {".gif", ImageFormat::kGif},   {".pNg", ImageFormat::kPng},
      {".tif", ImageFormat::kNone},  {"", ImageFormat::kNone},      {".", ImageFormat::kNone},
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
  struct Case {
    const char* name;
    ImageError reason;
  };
  const Case cases[] = {
      {"noextension", ImageError::kUnsupportedFormat},
      {"photo.tif", ImageError::kUnsupportedFormat},
      {"png.jpg", ImageError::kUnsupportedFormat},
      {"jpeg.png", ImageError::kUnsupportedFormat},
      {"empty.bmp", ImageError::kEmptyFile},
      {"missing.gif", ImageError::kNotFound},
      {"folder.png", ImageError::kNotRegularFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageSlots slots;
    ImageError reason = ImageError::kNone;
    EXPECT_EQ(loadImageFile(dir / c.name, slots, &reason), 0);
    EXPECT_EQ(reason, c.reason) << imageErrorText(reason);
    EXPECT_EQ(slots.loaded.pixels, nullptr);
    EXPECT_EQ(slots.loaded.header, nullptr);
    EXPECT_EQ(slots.rotated.pixels, nullptr);
  }
}

TEST(LoadImageTest, WhatTheLoadedSlotHeldIsFreedWhateverTheOutcome) {
  test::TempDir dir;
  OwnedDibImage page(test::makeImage(3, 2, [](int32_t x, int32_t y) {
    return test::Bgr{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7};
  }));
  ASSERT_EQ(writeBmpFile(dir / "page.bmp", page.get()), 1);
  test::writeBytes(dir / "damaged.png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0});
  struct Case {
    const char* name;
    int32_t result;
  };
  const Case cases[] = {
      {"page.bmp", 1}, {"missing.bmp", 0}, {"damaged.png", 0}, {"noextension", 0}, {"page.tif", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageSlots slots;
    // An older picture of another size: it must neither survive a failure nor leak on success
    // (a sanitizer build reports the leak).
    slots.loaded = allocateDibImage(5, 5, true);
    ASSERT_NE(slots.loaded.pixels, nullptr);
    EXPECT_EQ(loadImageFile(dir / c.name, slots), c.result);
    if (c.result == 1) {
      ASSERT_NE(slots.loaded.pixels, nullptr);
      EXPECT_TRUE(test::samePixels(slots.loaded, page.get()));
    } else {
      EXPECT_EQ(slots.loaded.pixels, nullptr);
      EXPECT_EQ(slots.loaded.header, nullptr);
    }
    freeDibImage(slots.loaded);
  }
}

}  // namespace
}  // namespace folivant
