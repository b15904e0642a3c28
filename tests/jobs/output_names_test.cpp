// Page names: the first free number per page letter, the page extension by input format, and
// publishing a finished page without ever replacing a file.
#include "jobs/output_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& path, const std::string& text = "x") {
  test::writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(OutputNamesTest, PageFormatAndExtensionFollowTheInput) {
  struct Case {
    const char* inputExtension;
    PageFormat format;
    const char* pageExtension;
  };
  const Case cases[] = {
      {".JPG", PageFormat::kJpeg, ".jpg"}, {".jpeg", PageFormat::kJpeg, ".jpeg"},
      {".PNG", PageFormat::kPng, ".png"},  {".Gif", PageFormat::kPng, ".png"},
      {".bmp", PageFormat::kBmp, ".bmp"},  {".tif", PageFormat::kNone, ".tif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputExtension);
    EXPECT_EQ(pageFormatFor(c.inputExtension), c.format);
    EXPECT_EQ(pageExtensionFor(c.inputExtension), c.pageExtension);
  }
  EXPECT_EQ(pageFileName("IMG_7", 1, 'a', ".jpg"), "IMG_7_01a.jpg");
  EXPECT_EQ(pageFileName("scan", 100, 'b', ".png"), "scan_100b.png");
  EXPECT_EQ(defaultOutputFolder("/scans/IMG_7.JPG"), fs::path("/scans/documents"));
}

TEST(OutputNamesTest, FirstFreeNumberCountsEachLetterByItself) {
  test::TempDir dir;
  touch(dir / "IMG_7_01a.jpg");
  touch(dir / "IMG_7_02a.jpg");
  fs::create_directory(dir / "IMG_7_03a.jpg");  // a folder takes the name as much as a file
  touch(dir / "IMG_7_01a.png");                 // another extension is another name
  EXPECT_EQ(firstFreePageName(dir.path(), "IMG_7", 'a', ".jpg"), dir / "IMG_7_04a.jpg");
  EXPECT_EQ(firstFreePageName(dir.path(), "IMG_7", 'b', ".jpg"), dir / "IMG_7_01b.jpg");

  for (int n = 1; n <= 99; ++n) touch(dir.path() / pageFileName("full", n, 'a', ".bmp"));
  EXPECT_EQ(firstFreePageName(dir.path(), "full", 'a', ".bmp"), dir / "full_100a.bmp");
}

TEST(OutputNamesTest, PublishingTakesTheNextNumberAndNeverReplaces) {
  test::TempDir dir;
  ImageError error = ImageError::kNone;
  const fs::path first = makePageTemporary(dir.path(), "scan", error);
  ASSERT_FALSE(first.empty());
  touch(first, "first page");
  EXPECT_EQ(publishPage(first, dir.path(), "scan", 'a', ".png", error), dir / "scan_01a.png");
  EXPECT_EQ(error, ImageError::kNone);

  // A name that another writer took after ours was chosen: the page goes to the next number and
  // the other file keeps its bytes.
  touch(dir / "scan_02a.png", "someone else's");
  const fs::path second = makePageTemporary(dir.path(), "scan", error);
  touch(second, "second page");
  EXPECT_EQ(publishPage(second, dir.path(), "scan", 'a', ".png", error), dir / "scan_03a.png");
  const std::vector<uint8_t> other = test::readBytes(dir / "scan_02a.png");
  EXPECT_EQ(std::string(other.begin(), other.end()), "someone else's");
  const std::vector<uint8_t> mine = test::readBytes(dir / "scan_03a.png");
  EXPECT_EQ(std::string(mine.begin(), mine.end()), "second page");

  // Only the published pages and the other file are left: no temporary file stays behind.
  int count = 0;
  for (const auto& item : fs::directory_iterator(dir.path())) {
    (void)item;
    ++count;
  }
  EXPECT_EQ(count, 3);
}

TEST(OutputNamesTest, MissingFolderIsACleanRefusal) {
  test::TempDir dir;
  ImageError error = ImageError::kNone;
  EXPECT_TRUE(makePageTemporary(dir / "missing", "scan", error).empty());
  EXPECT_EQ(error, ImageError::kCannotCreate);
}

}  // namespace
}  // namespace folivant
