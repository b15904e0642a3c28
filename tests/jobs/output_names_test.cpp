// Page names: the first free number per page letter, the page extension by input format, and
// publishing a finished page without ever replacing a file.
#include "jobs/output_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "image/file_io.h"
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

// A whole page in an output file of `folder`, ready to publish.
std::unique_ptr<OutputFile> pageFile(const fs::path& folder, const std::string& text) {
  auto file = std::make_unique<OutputFile>(folder);
  if (file->ok()) std::fputs(text.c_str(), file->stream());
  return file;
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutputNamesTest, PublishingTakesTheNextNumberAndNeverReplaces) {
  test::TempDir dir;
  ImageError error = ImageError::kNone;
  auto first = pageFile(dir.path(), "first page");
  ASSERT_TRUE(first->ok());
  EXPECT_EQ(publishPage(*first, dir.path(), "scan", 'a', ".png", error), dir / "scan_01a.png");
  EXPECT_EQ(error, ImageError::kNone);

  // A name that another writer took after ours was chosen: the page goes to the next number and
  // the other file keeps its bytes.
  touch(dir / "scan_02a.png", "someone else's");
  auto second = pageFile(dir.path(), "second page");
  EXPECT_EQ(publishPage(*second, dir.path(), "scan", 'a', ".png", error), dir / "scan_03a.png");
  const std::vector<uint8_t> other = test::readBytes(dir / "scan_02a.png");
  EXPECT_EQ(std::string(other.begin(), other.end()), "someone else's");
  const std::vector<uint8_t> mine = test::readBytes(dir / "scan_03a.png");
  EXPECT_EQ(std::string(mine.begin(), mine.end()), "second page");

  // Only the published pages and the other file are left: no temporary file stays behind.
  first.reset();
  second.reset();
  EXPECT_EQ(namesIn(dir.path()),
            (std::vector<std::string>{"scan_01a.png", "scan_02a.png", "scan_03a.png"}));
}

// A photograph's name may use nearly all of the 255 bytes a name can have: its page name must be
// the only long name the page ever needs, whatever the temporary file is called.
TEST(OutputNamesTest, PagesOfTheLongestNamesArePublished) {
  test::TempDir dir;
  for (const size_t length : {size_t{200}, size_t{239}, size_t{251}}) {
    SCOPED_TRACE(length);
    const std::string base(length - 4, 'n');  // "NAME_01a.jpg" adds 8 bytes to NAME.jpg's 4
    ImageError error = ImageError::kNone;
    auto file = pageFile(dir.path(), "page");
    ASSERT_TRUE(file->ok());
    const fs::path published = publishPage(*file, dir.path(), base, 'a', ".jpg", error);
    EXPECT_EQ(error, ImageError::kNone);
    EXPECT_EQ(published.filename().string().size(), length + 4);
    EXPECT_TRUE(fs::is_regular_file(published));
  }
}

TEST(OutputNamesTest, MissingFolderIsACleanRefusal) {
  test::TempDir dir;
  OutputFile file(dir / "missing");
  EXPECT_FALSE(file.ok());
  EXPECT_EQ(outputErrorFor(file.error()), ImageError::kCannotCreate);
}

}  // namespace
}  // namespace folivant
