// folivant-batch process --pdf as a user runs it: one PDF of the pages in reading order, each page
// the paper's size, the page files taken over without a second encoding; --ocr's words found by
// pdftotext on their place; and every refusal or failure leaving no PDF, or the old one untouched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "geometry/page_geometry.h"
#include "image/jpeg_codec.h"
#include "image/load_image.h"
#include "image/png_codec.h"
#include "pdf_readback.h"
#include "program_run.h"
#include "sheet_photo.h"
#include "test_support.h"
#include "text_page.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;
using test::lines;
using test::ProgramRun;

ProgramRun runBatch(const std::vector<std::string>& args, const fs::path& folder) {
  return test::runProgram(FOLIVANT_BATCH_EXE, args, folder);
}

// The page file's pixels as a PDF picture holds them: rows from the top, red, green, blue, or
// the one value of a gray picture.
std::string pdfPixels(const fs::path& page, bool gray) {
  ImageSlots slots;
  if (loadImageFile(page, slots) == 0) return {};
  const OwnedDibImage image = takeLoaded(slots);
  std::string pixels;
  for (int32_t y = 0; y < dibHeight(image.get()); ++y) {
    const uint8_t* p = dibRow(image.get(), y);
    for (int32_t x = 0; x < dibWidth(image.get()); ++x, p += 3) {
      if (gray) {
        pixels += static_cast<char>(p[0]);
      } else {
        pixels += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
      }
    }
  }
  return pixels;
}

// Hidden temporary files of a PDF named `name` in `folder`.
// Hidden files in `folder`: what an output file's temporary name would leave behind.
std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& item : fs::directory_iterator(folder)) {
    const std::string file = item.path().filename().string();
    if (file[0] == '.') found.push_back(file);
  }
  return found;
}

// True while process `pid` holds a file open in `folder` that has no name there yet: an output
// file in work (nameless, or under a hidden temporary name).
bool writesInto(pid_t pid, const fs::path& folder) {
  std::error_code error;
  const std::string prefix = folder.string() + "/";
  for (const auto& item : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = fs::read_symlink(item.path(), error).string();
    if (error || target.rfind(prefix, 0) != 0) continue;
    const std::string rest = target.substr(prefix.size());
    if (rest.find('/') == std::string::npos &&
        (rest[0] == '.' || rest.find(" (deleted)") != std::string::npos)) {
      return true;
    }
  }
  return false;
}

struct FormatCase {
  const char* name;
  const char* extension;
  std::vector<std::string> options;
  const char* filter;
  const char* colourSpace;
  bool landscape;
};

class PdfPagesTest : public testing::TestWithParam<FormatCase> {};

// Two photographs of two pages each (one with --landscape): the PDF holds photo 1's b and a, then
// photo 2's, each exactly the paper in points, each picture the very page file.
TEST_P(PdfPagesTest, PagesInReadingOrderAtThePaperSizeFromThePageFiles) {
  const FormatCase& c = GetParam();
  test::TempDir dir;
  for (const char* name : {"p1", "p2"}) {
    ASSERT_TRUE(test::writeSheetPhoto(dir / (std::string(name) + c.extension), 120, 90));
  }
  std::vector<std::string> args = {"process", "--size", "A7", "--dpi", "150", "--pdf", "book.pdf"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back(dir.path().string());
  const ProgramRun run = runBatch(args, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> written = lines(run.out);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.back(), "book.pdf");
  written.pop_back();
  // Standard output lists page a before page b; the PDF reads a spread from the left.
  std::vector<fs::path> expected;
  for (size_t i = 0; i < written.size(); i += c.landscape ? 1 : 2) {
    if (!c.landscape) expected.push_back(written[i + 1]);
    expected.push_back(written[i]);
  }
  ASSERT_EQ(expected.size(), c.landscape ? 2u : 4u);

  const fs::path pdf = dir / "book.pdf";
  std::string check;
  EXPECT_EQ(test::checkPdf(pdf, &check), 0) << check;
  const std::vector<test::PdfPageView> pages = test::readPdfPages(pdf);
  ASSERT_EQ(pages.size(), expected.size());
  // A7 is 74 x 105 mm.
  const double shortPt = 74 * 72 / 25.4, longPt = 105 * 72 / 25.4;
  const PixelSize pixels = pagePixelSize(0, 7, c.landscape ? 1 : 0);
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    const test::PdfPageView& page = pages[i];
    EXPECT_EQ(page.mediaBox[0], 0);
    EXPECT_EQ(page.mediaBox[1], 0);
    EXPECT_NEAR(page.mediaBox[2], c.landscape ? longPt : shortPt, 0.0006);
    EXPECT_NEAR(page.mediaBox[3], c.landscape ? shortPt : longPt, 0.0006);
    EXPECT_EQ(page.picture.width, pixels.width);
    EXPECT_EQ(page.picture.height, pixels.height);
    EXPECT_EQ(page.picture.filter, c.filter);
    EXPECT_EQ(page.picture.colourSpace, c.colourSpace);
    EXPECT_FALSE(page.hasFont);
    const bool gray = page.picture.colourSpace == "/DeviceGray";
    const size_t components = gray ? 1 : 3;
    // The declared colour space must be the one the data decodes to.
    EXPECT_EQ(page.picture.decoded.size(),
              components * static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height));
    if (page.picture.filter == "/DCTDecode") {
      const std::vector<uint8_t> file = test::readBytes(expected[i]);
      EXPECT_TRUE(page.picture.raw == std::string(file.begin(), file.end()));
    } else {
      EXPECT_TRUE(page.picture.decoded == pdfPixels(expected[i], gray));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PdfPagesTest,
    testing::Values(
        // Gray JPEG pages are three-component files: the picture says so.
        FormatCase{"JpegGray", ".jpg", {}, "/DCTDecode", "/DeviceRGB", false},
        FormatCase{"JpegColour", ".jpg", {"--color"}, "/DCTDecode", "/DeviceRGB", false},
        FormatCase{"PngColour", ".png", {"--color"}, "/FlateDecode", "/DeviceRGB", false},
        FormatCase{"PngLandscape", ".png", {"--landscape"}, "/FlateDecode", "/DeviceRGB", true},
        // Gray BMP pages hold three equal bytes a pixel: one of them is enough.
        FormatCase{"BmpGray", ".bmp", {}, "/FlateDecode", "/DeviceGray", false},
        FormatCase{"BmpColourOneWorker",
                   ".bmp",
                   {"--color", "--jobs", "1"},
                   "/FlateDecode",
                   "/DeviceRGB",
                   false}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// Known text, photographed on a table, through the whole run: pdftotext finds every word on the
// page it was printed on, on its place.
// Letter and Legal are inch sizes: the pages take exact pixels and the PDF exact points, in
// either orientation.
TEST(PdfPaperTest, LetterAndLegalPagesAndPdfPagesTakeTheirInchSizes) {
  struct Case {
    const char* size;
    const char* orientation;
    PixelSize pixels;
    double widthPt, heightPt;
  };
  const Case cases[] = {
      {"Letter", "--portrait", {1275, 1650}, 612, 792},
      {"legal", "--landscape", {2100, 1275}, 1008, 612},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    test::TempDir dir;
    ASSERT_TRUE(test::writeSheetPhoto(dir / "sheet.png", 120, 90));
    const ProgramRun run = runBatch({"process", "--size", c.size, "--dpi", "150", c.orientation,
                                     "--no-split", "--pdf", "out.pdf", (dir / "sheet.png").string()},
                                    dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<test::PdfPageView> pages = test::readPdfPages(dir / "out.pdf");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].mediaBox[2], c.widthPt);
    EXPECT_EQ(pages[0].mediaBox[3], c.heightPt);
    EXPECT_EQ(pages[0].picture.width, c.pixels.width);
    EXPECT_EQ(pages[0].picture.height, c.pixels.height);
  }
}

TEST(PdfOcrTest, TheRecognisedWordsAreFoundWhereTheyWerePrinted) {
  test::TempDir dir;
  const std::vector<std::vector<std::string>> texts = {
      {"Invoice number seven", "delivered to the harbour", "before the winter storms",
       "payment within thirty days"},
      {"Chapter twelve", "the garden behind", "our house was quiet", "until the morning"}};
  // A6 at 300 DPI, the page the run cuts: 12 pt text, 50 pixels an em.
  const PixelSize a6 = pagePixelSize(2, 6, 0);
  std::vector<std::vector<test::PlacedWord>> placed;
  for (size_t i = 0; i < texts.size(); ++i) {
    test::TextPage page = test::makeTextPage(a6.width, a6.height, texts[i], 50, 120);
    ASSERT_FALSE(page.image.empty());
    placed.push_back(page.words);
    OwnedDibImage photo(test::photographOnTable(page.image.get(), 60));
    const fs::path path = dir / ("page" + std::to_string(i) + (i == 0 ? ".jpg" : ".png"));
    ASSERT_EQ(i == 0 ? writeJpegFile(path, photo.get()) : writePngFile(path, photo.get()), 1);
  }
  const ProgramRun run = runBatch({"process", "--size", "A6", "--no-split", "--jobs", "2", "--pdf",
                                   "text.pdf", "--ocr", "eng", dir.path().string()},
                                  dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const fs::path pdf = dir / "text.pdf";
  EXPECT_EQ(test::checkPdf(pdf), 0);
  const std::vector<test::PdfPageView> pages = test::readPdfPages(pdf);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_TRUE(pages[0].hasFont);

  const std::vector<test::ExtractedWord> found = test::extractWords(pdf);
  const double pointsPerPixel = 72.0 / 300;
  for (size_t p = 0; p < placed.size(); ++p) {
    for (const test::PlacedWord& word : placed[p]) {
      SCOPED_TRACE(word.text);
      // The middle of the extracted word lies in the box the word was drawn in.
      const auto match = std::find_if(found.begin(), found.end(), [&](const auto& f) {
        const double x = (f.xMin + f.xMax) / 2 / pointsPerPixel;
        const double y = (f.yMin + f.yMax) / 2 / pointsPerPixel;
        return f.page == static_cast<int>(p) && f.text == word.text && x > word.left &&
               x < word.right && y > word.top && y < word.bottom;
      });
      EXPECT_NE(match, found.end()) << "page " << p;
    }
  }
}

// Whatever stops the run, the PDF is all there or not there at all, and a file that was there is
// left as it was; refusals come before any page is made.
TEST(PdfFailureTest, RefusalsAndFailuresLeaveNoPdf) {
  test::TempDir dir;
  const fs::path photos = dir / "photos";
  fs::create_directory(photos);
  ASSERT_TRUE(test::writeSheetPhoto(photos / "sheet.jpg", 120, 90));
  test::writeBytes(photos / "torn.jpg", {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0});
  const std::vector<uint8_t> old = {'%', 'o', 'l', 'd'};
  test::writeBytes(dir / "old.pdf", old);
  fs::create_directory(dir / "a-folder.pdf");
  const std::vector<uint8_t> photoBefore = test::readBytes(photos / "sheet.jpg");
  const std::string sheet = (photos / "sheet.jpg").string();

  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  const Case refusals[] = {
      {{"--pdf", "old.pdf", sheet}, 2, "old.pdf exists; use --force"},
      {{"--pdf", "missing/out.pdf", sheet}, 1, "cannot write the PDF into missing"},
      {{"--pdf", sheet, "--force", sheet}, 2, "is one of the photographs"},
      {{"--pdf", "a-folder.pdf", "--force", sheet}, 2, "a-folder.pdf is a folder"},
      {{"--pdf", "out.pdf", "--ocr", "zzz", sheet}, 2, "data for zzz: install tesseract-ocr-zzz"},
      // Only the missing one is named: Tesseract itself would start with English alone.
      {{"--pdf", "out.pdf", "--ocr", "eng+zzz", sheet},
       2,
       "data for zzz: install tesseract-ocr-zzz\n"},
      {{"--pdf", "out.pdf", "--ocr", "chi_sim", sheet}, 2, "install tesseract-ocr-chi-sim"},
      {{"--pdf", "out.pdf", (photos / "torn.jpg").string()}, 1, "no page was made"},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"process", "--size", "A7", "--dpi", "150"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = runBatch(args, dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "out.pdf"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(test::readBytes(dir / "old.pdf"), old);
    EXPECT_EQ(test::readBytes(photos / "sheet.jpg"), photoBefore);
    EXPECT_TRUE(leftovers(dir.path()).empty());
    // Refused before the work: no page made. The damaged photograph's run made the folder.
    if (c.exitCode == 2) {
      EXPECT_FALSE(fs::exists(photos / "documents"));
    }
  }

  // With --force the old file is replaced by the whole new PDF.
  const ProgramRun forced =
      runBatch({"process", "--size", "A7", "--dpi", "150", "--pdf", "old.pdf", "--force", sheet},
               dir.path());
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(test::checkPdf(dir / "old.pdf"), 0);
  EXPECT_EQ(test::readPdfPages(dir / "old.pdf").size(), 2u);

  // A file that fails: the PDF holds the pages that were made, and the run says so.
  const ProgramRun partial =
      runBatch({"process", "--size", "A7", "--dpi", "150", "--pdf", "partial.pdf", photos.string()},
               dir.path());
  EXPECT_EQ(partial.exitCode, 1);
  EXPECT_NE(partial.err.find("torn.jpg: damaged"), std::string::npos) << partial.err;
  EXPECT_NE(partial.err.find("the pages that failed are not in it"), std::string::npos);
  EXPECT_EQ(test::readPdfPages(dir / "partial.pdf").size(), 2u);

  // --force does not reach a page the run has just written under that name.
  fs::create_directory(dir / "pages");
  const ProgramRun onPage = runBatch({"process", "--size", "A7", "--dpi", "150", "--out", "pages",
                                      "--pdf", "pages/sheet_01a.jpg", "--force", sheet},
                                     dir.path());
  EXPECT_EQ(onPage.exitCode, 1);
  EXPECT_NE(onPage.err.find("is one of the pages of this run"), std::string::npos) << onPage.err;
  EXPECT_EQ(test::readBytes(dir / "pages" / "sheet_01a.jpg").at(0), 0xFF);  // still the JPEG
  EXPECT_TRUE(leftovers(dir / "pages").empty());

  // The disk fills while the PDF is written (the pages still fit): no PDF, no temporary.
  uintmax_t largestPage = 0;
  for (const std::string& page : lines(partial.out)) {
    if (page != "partial.pdf") largestPage = std::max(largestPage, fs::file_size(page));
  }
  {
    test::FileSizeLimit limit(largestPage + 512);
    const ProgramRun full = runBatch(
        {"process", "--size", "A7", "--dpi", "150", "--pdf", "full.pdf", sheet}, dir.path());
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_NE(full.err.find("no PDF written"), std::string::npos) << full.err;
  }
  EXPECT_FALSE(fs::exists(dir / "full.pdf"));
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

// Stopped while the PDF is being written (Ctrl+C), the run leaves neither the PDF nor its
// temporary file. Large BMP pages, which are compressed as the PDF is written, keep that phase
// long enough to be caught in.
TEST(PdfFailureTest, AStoppedRunLeavesNoPdf) {
  test::TempDir dir;
  for (const char* name : {"p1.bmp", "p2.bmp"})
    ASSERT_TRUE(test::writeSheetPhoto(dir / name, 120, 90));
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(127);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    ::execl(FOLIVANT_BATCH_EXE, FOLIVANT_BATCH_EXE, "process", "--size", "A4", "--color", "--pdf",
            "out.pdf", ".", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  bool interrupted = false;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (writesInto(pid, dir.path())) {
      ::kill(pid, SIGINT);
      interrupted = true;
      ::waitpid(pid, &status, 0);
      break;
    }
    ::usleep(200);
  }
  ASSERT_TRUE(interrupted) << "the run ended before its PDF was begun";
  // Stopped while the PDF is written: the process ends by the signal, as it does not stop cleanly
  // there but drops the PDF whole.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_FALSE(fs::exists(dir / "out.pdf"));
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

}  // namespace
}  // namespace folivant
