// The PDF of a run as both programs make it: pages in the order given at the paper's size, the
// recognised text where it was printed, an existing file kept unless replacing was asked for, and
// the languages Tesseract has data for.
#include "jobs/run_pdf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/png_codec.h"
#include "pdf_readback.h"
#include "test_support.h"
#include "text_page.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;

// Two pages with different words go in swapped, so the page order, the paper size and the text
// found on each page can all be checked from the written PDF.
TEST(RunPdfTest, PagesInTheGivenOrderWithTheirTextAtThePaperSize) {
  test::TempDir dir;
  const std::vector<std::vector<std::string>> texts = {{"harbour storms"}, {"garden morning"}};
  const PixelSize size = pagePixelSize(0, kPageSizeLetter, 0);
  std::vector<fs::path> pages;
  for (size_t i = 0; i < texts.size(); ++i) {
    test::TextPage page = test::makeTextPage(size.width, size.height, texts[i], 40, 100);
    ASSERT_FALSE(page.image.empty());
    pages.push_back(dir / ("page" + std::to_string(i) + ".png"));
    ASSERT_EQ(writePngFile(pages.back(), page.image.get()), 1);
  }
  RunPdfRequest request;
  // The order is the reverse of both the file names and the order of writing, so sorting the pages
  // by either would fail the checks on the words below.
  request.pages = {pages[1], pages[0]};
  request.paper = paperPoints(kPageSizeLetter, 0);
  // This has to agree with the resolution index 0 given to pagePixelSize above, which stands for
  // 150 dots per inch.
  request.dotsPerInch = 150;
  request.language = "eng";
  request.target = dir / "run.pdf";
  ASSERT_EQ(writeRunPdf(request), "");

  const std::vector<test::PdfPageView> read = test::readPdfPages(request.target);
  ASSERT_EQ(read.size(), 2u);
  for (const test::PdfPageView& page : read) {
    // The media box is in points, 72 to the inch: Letter is 8.5 x 11 inches, so 612 x 792.
    EXPECT_EQ(page.mediaBox[2], 612);
    EXPECT_EQ(page.mediaBox[3], 792);
    EXPECT_TRUE(page.hasFont);
  }
  std::vector<std::string> onFirst, onSecond;
  // Any word not on page 0 counts as the second page's; the size check above has already made sure
  // there are just two pages.
  for (const test::ExtractedWord& word : test::extractWords(request.target)) {
    (word.page == 0 ? onFirst : onSecond).push_back(word.text);
  }
  EXPECT_EQ(onFirst, (std::vector<std::string>{"garden", "morning"}));
  EXPECT_EQ(onSecond, (std::vector<std::string>{"harbour", "storms"}));
}

TEST(RunPdfTest, RefusalsLeaveWhatWasThere) {
  test::TempDir dir;
  const PixelSize size = pagePixelSize(0, 7, 0);
  test::TextPage page = test::makeTextPage(size.width, size.height, {"x"}, 20, 40);
  ASSERT_FALSE(page.image.empty());
  ASSERT_EQ(writePngFile(dir / "p.png", page.image.get()), 1);
  test::writeBytes(dir / "old.pdf", {'o', 'l', 'd'});
  struct Case {
    const char* what;
    std::vector<fs::path> pages;
    fs::path target;
    bool replace;
    std::string language;
  };
  // The middle three cases aim at a name not yet taken, so a partly written PDF would show up. The
  // last one allows replacing, so its refusal can only come from the target being one of its own
  // pages.
  const Case cases[] = {
      {"an existing file without replacing", {dir / "p.png"}, dir / "old.pdf", false, ""},
      {"no pages", {}, dir / "new.pdf", false, ""},
      {"a page that is gone", {dir / "gone.png"}, dir / "new.pdf", false, ""},
      {"a language without data", {dir / "p.png"}, dir / "new.pdf", false, "qqq"},
      {"its own page", {dir / "p.png"}, dir / "p.png", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunPdfRequest request;
    request.pages = c.pages;
    request.paper = paperPoints(7, 0);
    request.target = c.target;
    request.replace = c.replace;
    request.language = c.language;
    EXPECT_NE(writeRunPdf(request), "");
    // The folder is shared by all cases, so both checks run after each one, and SCOPED_TRACE names
    // the case that broke them.
    EXPECT_EQ(test::readBytes(dir / "old.pdf"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(fs::exists(dir / "new.pdf"));
  }
  // Replacing was asked for: the old file gives way to the whole PDF.
  RunPdfRequest request;
  // This page was the refused target of the last case; it can still be read as an image, so that
  // refusal did not overwrite it.
  request.pages = {dir / "p.png"};
  request.paper = paperPoints(7, 0);
  request.target = dir / "old.pdf";
  request.replace = true;
  EXPECT_EQ(writeRunPdf(request), "");
  EXPECT_EQ(test::readPdfPages(dir / "old.pdf").size(), 1u);
}

// The files hold a single byte, so only their names can count. The result merges both folders,
// sorted, with eng listed once although both have it. Left out are osd, which is Tesseract's
// orientation and script data, the file with another extension and the one with nothing before its
// suffix.
TEST(RunPdfTest, InstalledLanguagesAreTheDataFilesNames) {
  test::TempDir a, b;
  for (const char* name : {"eng.traineddata", "osd.traineddata", "deu.traineddata", "notes.txt",
                           ".traineddata"}) {
    test::writeBytes(a / name, {'x'});
  }
  test::writeBytes(b / "chi_sim.traineddata", {'x'});
  test::writeBytes(b / "eng.traineddata", {'x'});
  // A folder that does not exist adds nothing and does not spoil what the others give.
  EXPECT_EQ(installedOcrLanguages({a.path(), b.path(), a / "missing"}),
            (std::vector<std::string>{"chi_sim", "deu", "eng"}));
  EXPECT_TRUE(installedOcrLanguages({a / "missing"}).empty());
}

}  // namespace
}  // namespace folivant
