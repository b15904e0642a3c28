/*
 * Turns a finished PDF into plain values that tests can compare. One route parses the file
 * in-process with qpdf and copies out page and stream data; the others run command-line tools and
 * use their exit code or printed text. The routes share no state, so they can be called in any
 * order. Trouble reading a file is recorded as a test failure, not thrown to the caller.
 */
#include "pdf_readback.h"

#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <regex>

#include "program_run.h"
#include "test_support.h"

namespace folivant::test {

namespace fs = std::filesystem;

namespace {

// The explicit size keeps zero bytes in binary stream data, which would otherwise end the string
// early.
std::string bytes(const std::shared_ptr<Buffer>& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

}  // namespace

std::vector<PdfPageView> readPdfPages(const fs::path& path) {
  std::vector<PdfPageView> pages;
  try {
    QPDF pdf;
    pdf.processFile(path.c_str());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
      QPDFObjectHandle dict = page.getObjectHandle();
      PdfPageView view;
      std::vector<QPDFObjectHandle> box = dict.getKey("/MediaBox").getArrayAsVector();
      // A box with fewer than four numbers leaves the rest at 0.
      for (size_t i = 0; i < box.size() && i < 4; ++i) view.mediaBox[i] = box[i].getNumericValue();
      QPDFObjectHandle resources = dict.getKey("/Resources");
      view.hasFont = resources.getKey("/Font").isDictionary();
      QPDFObjectHandle picture = resources.getKey("/XObject").getKey("/Im0");
      QPDFObjectHandle info = picture.getDict();
      view.picture.width = info.getKey("/Width").getIntValueAsInt();
      view.picture.height = info.getKey("/Height").getIntValueAsInt();
      view.picture.filter = info.getKey("/Filter").getName();
      view.picture.colourSpace = info.getKey("/ColorSpace").getName();
      view.picture.raw = bytes(picture.getRawStreamData());
      // qpdf_dl_all undoes lossy filters too, so a JPEG stream comes back as pixels.
      view.picture.decoded = bytes(picture.getStreamData(qpdf_dl_all));
      pages.push_back(std::move(view));
    }
  } catch (const std::exception& e) {
    ADD_FAILURE() << "qpdf cannot read " << path << ": " << e.what();
    // Drops pages read before the error, so callers never see a partial list.
    pages.clear();
  }
  return pages;
}

int checkPdf(const fs::path& path, std::string* output) {
  const ProgramRun run =
      runProgram("/usr/bin/qpdf", {"--check", path.string()}, path.parent_path());
  if (output != nullptr) *output = run.out + run.err;
  return run.exitCode;
}

std::vector<ExtractedWord> extractWords(const fs::path& path) {
  const ProgramRun run =
      runProgram("/usr/bin/pdftotext", {"-bbox", path.string(), "-"}, path.parent_path());
  EXPECT_EQ(run.exitCode, 0) << "pdftotext (poppler-utils) failed: " << run.err;
  std::vector<ExtractedWord> words;
  // Each "<page " line adds one before its words are read, so the first page's words get 0.
  int page = -1;
  static const std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">(.*)</word>)re");
  for (const std::string& line : lines(run.out)) {
    if (line.find("<page ") != std::string::npos) ++page;
    std::smatch match;
    if (std::regex_search(line, match, word)) {
      words.push_back({match[5].str(), std::stod(match[1].str()), std::stod(match[2].str()),
                       std::stod(match[3].str()), std::stod(match[4].str()), page});
    }
  }
  return words;
}

}  // namespace folivant::test
