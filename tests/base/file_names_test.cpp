// Extensions, path splitting and the folder listing order that every part of the program shares.
#include "base/file_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace folivant {
namespace {

// A dot in a folder's name does not count: "/a.b/noextension" has an empty extension. A leading
// dot does, so ".hidden" is all extension with an empty base name, and a trailing dot is an
// extension of its own.
TEST(FileNamesTest, ExtensionAndSplitTakeTheLastDotOfTheLastComponent) {
  struct Case {
    const char* path;
    const char* folder;
    const char* baseName;
    const char* extension;
  };
  const Case cases[] = {
      {"/a/scan.Page.JPG", "/a", "scan.Page", ".JPG"},
      {"photo.Jpeg", "", "photo", ".Jpeg"},
      {"/a.b/noextension", "/a.b", "noextension", ""},
      {"trailingdot.", "", "trailingdot", "."},
      {"/scans/.hidden", "/scans", "", ".hidden"},
      {"/x/IMG_7.JPG", "/x", "IMG_7", ".JPG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(fileExtension(c.path), c.extension);
    const SplitPath parts = splitPath(c.path);
    EXPECT_EQ(parts.folder, std::filesystem::path(c.folder));
    EXPECT_EQ(parts.baseName, c.baseName);
    EXPECT_EQ(parts.extension, c.extension);
    EXPECT_EQ(parts.folder / (parts.baseName + parts.extension), std::filesystem::path(c.path));
  }
}

TEST(FileNamesTest, CaseIsIgnoredForAsciiLettersOnly) {
  EXPECT_TRUE(equalsIgnoringCase(".JpG", ".jpg"));
  EXPECT_FALSE(equalsIgnoringCase(".jpg", ".jpeg"));
  EXPECT_FALSE(equalsIgnoringCase("[", "{"));  // 0x5B and 0x7B differ by the case bit only
  EXPECT_EQ(lowerAscii("IMG_7.JPG"), "img_7.jpg");
}

// Folding up rather than down decides where "_" (0x5F) goes: it sorts after "A" (0x41) but would
// sort before "a" (0x61), so "aab.jpg" precedes "a_b.jpg". Names equal after folding go by their
// bytes, giving "A.jpg", "a.JPG", "a.jpg". Digits are compared as characters, hence "10.png"
// before "9.png".
TEST(FileNamesTest, ListingOrderFoldsToUpperCaseThenUsesBytes) {
  std::vector<std::string> names = {"c.gif", "b.png", "a_b.jpg", "B.png", "aab.jpg", "a.JPG",
                                    "A.jpg", "a.jpg", "10.png",  "9.png", "a",       "a.JPG"};
  std::sort(names.begin(), names.end(), listsBefore);
  const std::vector<std::string> expected = {"10.png", "9.png",   "a",     "A.jpg", "a.JPG", "a.JPG",
                                             "a.jpg",  "aab.jpg", "a_b.jpg", "B.png", "b.png", "c.gif"};
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace folivant
