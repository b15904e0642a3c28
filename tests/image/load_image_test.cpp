#include "image/load_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/bmp_codec.h"
#include "image/jpeg_codec.h"
#include "image/png_codec.h"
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
  // The reader goes by the first bytes: each of these starts like its format and breaks off.
  test::writeBytes(dir / "noextension", {'B', 'M', 0, 0});
  test::writeBytes(dir / "png.jpg", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0});
  test::writeBytes(dir / "jpeg.png", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10});
  test::writeBytes(dir / "photo.tif", {'I', 'I', 42, 0});
  test::writeBytes(dir / "text.jpg", {'h', 'e', 'l', 'l', 'o'});
  test::writeBytes(dir / "empty.bmp", {});
  std::filesystem::create_directory(dir / "folder.png");
  struct Case {
    const char* name;
    ImageError reason;
  };
  const Case cases[] = {
      {"noextension", ImageError::kDamaged},        {"png.jpg", ImageError::kDamaged},
      {"jpeg.png", ImageError::kDamaged},           {"photo.tif", ImageError::kUnsupportedFormat},
      {"text.jpg", ImageError::kUnsupportedFormat}, {"empty.bmp", ImageError::kEmptyFile},
      {"missing.gif", ImageError::kNotFound},       {"folder.png", ImageError::kNotRegularFile},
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

// Phones and web downloads save JPEG files under other names; the content decides the reader, and
// every name of a supported format opens every supported content.
TEST(LoadImageTest, ContentDecidesTheReaderWhateverTheName) {
  test::TempDir dir;
  OwnedDibImage picture(test::makeImage(47, 33, [](int32_t x, int32_t y) {
    return test::Bgr{static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 7), 90};
  }));
  ASSERT_EQ(writeBmpFile(dir / "real.bmp", picture.get()), 1);
  ASSERT_EQ(writePngFile(dir / "real.png", picture.get()), 1);
  ASSERT_EQ(writeJpegFile(dir / "real.jpg", picture.get()), 1);
  for (const char* content : {"real.bmp", "real.png", "real.jpg"}) {
    for (const char* name : {"as.bmp", "as.png", "as.jpg", "as.JPEG", "as.gif", "noextension"}) {
      SCOPED_TRACE(std::string(content) + " named " + name);
      std::filesystem::copy_file(dir / content, dir / name,
                                 std::filesystem::copy_options::overwrite_existing);
      ImageSlots slots;
      ImageError reason = ImageError::kNone;
      ASSERT_EQ(loadImageFile(dir / name, slots, &reason), 1) << imageErrorText(reason);
      EXPECT_EQ(dibWidth(slots.loaded), 47);
      EXPECT_EQ(dibHeight(slots.loaded), 33);
      freeDibImage(slots.loaded);
    }
  }
}

// A JPEG cut short decodes with its missing rows filled in gray and a warning. As a picture to
// look at that may do; as a photograph to cut pages from it is damaged, and the jobs must say so
// instead of writing a gray page.
TEST(LoadImageTest, JpegCutShortIsDamagedForTheJobs) {
  test::TempDir dir;
  OwnedDibImage picture(test::makeImage(160, 120, [](int32_t x, int32_t y) {
    return test::Bgr{static_cast<uint8_t>(x), static_cast<uint8_t>(y * 2), 200};
  }));
  ASSERT_EQ(writeJpegFile(dir / "whole.jpg", picture.get()), 1);
  std::vector<uint8_t> bytes = test::readBytes(dir / "whole.jpg");
  bytes.resize(bytes.size() * 2 / 3);
  test::writeBytes(dir / "cut.jpg", bytes);

  ImageSlots slots;
  ImageError reason = ImageError::kNone;
  EXPECT_EQ(loadImageFile(dir / "cut.jpg", slots, &reason), 0);
  EXPECT_EQ(reason, ImageError::kDamaged);
  EXPECT_EQ(slots.loaded.pixels, nullptr);

  BgrRowReceiver receiver;
  int32_t rows = 0;
  receiver.start = [](int32_t, int32_t) { return true; };
  receiver.row = [&rows](int32_t, const uint8_t*) { ++rows; };
  EXPECT_EQ(readJpegFileRows(dir / "cut.jpg", receiver, &reason, CutJpeg::kRefuse), 0);
  EXPECT_EQ(reason, ImageError::kDamaged);
  EXPECT_LT(rows, 120);

  // The codec on its own still gives the whole-size picture when asked to accept it.
  DibImage accepted;
  EXPECT_EQ(readJpegFile(accepted, dir / "cut.jpg"), 1);
  OwnedDibImage guard(accepted);
  EXPECT_EQ(dibHeight(accepted), 120);
  EXPECT_EQ(loadImageFile(dir / "whole.jpg", slots), 1);
  freeDibImage(slots.loaded);
}

}  // namespace
}  // namespace folivant
