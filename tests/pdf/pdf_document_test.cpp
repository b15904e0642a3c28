// The PDF module on its own: the text layer's words where their boxes say and in the font's
// encoding, so that a reader extracts them as recognised; page files it cannot use, and saving
// that never leaves a half-written file or replaces one it was not allowed to.
#include "pdf/pdf_document.h"

#include <gtest/gtest.h>

#include "image/bmp_codec.h"
#include "image/jpeg_codec.h"
#include "pdf_readback.h"
#include "test_support.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;

// A PNG whose header is sound but whose data never comes: found only while the PDF is written.
std::vector<uint8_t> pngCutAfterItsHeader() {
  // clang-format off
  const std::vector<uint8_t> header = {
      0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
      0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 4, 0, 0, 0, 3, 8, 2, 0, 0, 0,
      0, 0, 0, 0};  // width 4, height 3, 8-bit RGB; the CRC is not checked
  // clang-format on
  EXPECT_EQ(header.size(), 33u);
  return header;
}

TEST(PdfDocumentTest, TextIsInTheFontsEncodingWithItsLengthKept) {
  struct Case {
    const char* utf8;
    const char* expected;
  };
  const Case cases[] = {
      {"Folivant", "Folivant"},
      {"M\xC3\xBCller", "M\xFCller"},  // Latin-1 letters keep their code
      {"\xE2\x82\xAC"
       "5",
       "\x80"
       "5"},                                         // the euro sign's WinAnsi code
      {"\xE2\x80\x9Cok\xE2\x80\x9D", "\x93ok\x94"},  // curly quotes
      {"\xEF\xAC\x81ne", "fine"},                    // a ligature becomes its letters
      {"\xE4\xB8\xAD\xE6\x96\x87", "??"},            // no code: one '?' per character
      {"a\xC3", "a?"},                               // cut short
      {"\xFF\xFE"
       "b",
       "??b"},                    // not UTF-8
      {"\xF0\x9F\x98\x80", "?"},  // four bytes, one character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pdf::winAnsiText(c.utf8), c.expected) << c.utf8;
  }
}

// A white BMP page and words at chosen boxes: pdftotext must find each word, spelled as given,
// horizontally on its box and vertically on its line.
TEST(PdfDocumentTest, WordsAreExtractedOnTheirBoxes) {
  test::TempDir dir;
  const fs::path image = dir / "page.bmp";
  OwnedDibImage white(test::makeImage(600, 800, [](int32_t, int32_t) {
    return test::Bgr{255, 255, 255};
  }));
  ASSERT_EQ(writeBmpFile(image, white.get()), 1);
  pdf::PdfPage page;
  page.image = image;
  page.widthPt = 300;  // two pixels a point
  page.heightPt = 400;
  // text, left, top, right, bottom; baseline at bottom - 10, line 50 high
  const std::vector<pdf::OcrWord> words = {
      {"Folivant", 40, 40, 200, 90, 80, 50},
      {"M\xC3\xBCller", 240, 40, 380, 90, 80, 50},
      {"caf\xC3\xA9", 420, 40, 520, 90, 80, 50},
      {"\xEF\xAC\x81nal", 40, 400, 300, 500, 480, 100},
  };
  page.words = words;
  const fs::path out = dir / "words.pdf";
  std::string error;
  ASSERT_TRUE(pdf::savePdf({page}, out, false, error)) << error;
  EXPECT_EQ(test::checkPdf(out), 0);

  const std::vector<test::ExtractedWord> found = test::extractWords(out);
  const char* spelled[] = {"Folivant", "M\xC3\xBCller", "caf\xC3\xA9", "final"};
  ASSERT_EQ(found.size(), words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    SCOPED_TRACE(spelled[i]);
    EXPECT_EQ(found[i].text, spelled[i]);
    EXPECT_NEAR(found[i].xMin, words[i].left / 2.0, 0.5);
    EXPECT_NEAR(found[i].xMax, words[i].right / 2.0, 0.5);
    const double middle = (found[i].yMin + found[i].yMax) / 2;
    EXPECT_GT(middle, words[i].top / 2.0);
    EXPECT_LT(middle, words[i].bottom / 2.0);
  }
}

TEST(PdfDocumentTest, PageFilesItCannotUseAreNamed) {
  test::TempDir dir;
  test::writeBytes(dir / "torn.jpg", {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00});
  test::writeBytes(dir / "notes.txt", {'h', 'i'});
  test::writeBytes(dir / "cut.png", pngCutAfterItsHeader());
  for (const char* name : {"missing.png", "torn.jpg", "notes.txt", "cut.png"}) {
    SCOPED_TRACE(name);
    pdf::PdfPage page;
    page.image = dir / name;
    page.widthPt = 100;
    page.heightPt = 100;
    std::string error;
    EXPECT_FALSE(pdf::savePdf({page}, dir / "out.pdf", false, error));
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
}

TEST(PdfDocumentTest, SavingReplacesOnlyWhenAllowedAndLeavesNoTemporary) {
  test::TempDir dir;
  OwnedDibImage picture(test::makeImage(40, 30, [](int32_t x, int32_t y) {
    return test::Bgr{static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 8), 90};
  }));
  ASSERT_EQ(writeJpegFile(dir / "page.jpg", picture.get()), 1);
  const std::vector<pdf::PdfPage> pages = {{dir / "page.jpg", 100, 75, {}}};
  const fs::path target = dir / "out.pdf";
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  test::writeBytes(target, old);
  std::string error;

  EXPECT_FALSE(pdf::savePdf(pages, target, false, error));
  EXPECT_EQ(test::readBytes(target), old);
  EXPECT_TRUE(pdf::savePdf(pages, target, true, error)) << error;
  EXPECT_EQ(test::checkPdf(target), 0);
  // A missing page file fails the save: the PDF there stays as it was.
  const std::vector<uint8_t> saved = test::readBytes(target);
  EXPECT_FALSE(pdf::savePdf({{dir / "gone.jpg", 100, 75, {}}}, target, true, error));
  EXPECT_EQ(test::readBytes(target), saved);
  // Also when the failure comes only while the file is written: a PNG cut after its header.
  test::writeBytes(dir / "cut.png", pngCutAfterItsHeader());
  EXPECT_FALSE(pdf::savePdf({{dir / "cut.png", 100, 75, {}}}, target, true, error));
  EXPECT_EQ(test::readBytes(target), saved);
  EXPECT_FALSE(pdf::savePdf(pages, dir / "no folder" / "out.pdf", true, error));
  EXPECT_FALSE(fs::exists(dir / "no folder"));

  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(dir.path())) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"cut.png", "out.pdf", "page.jpg"}));
}

}  // namespace
}  // namespace folivant
