// Reads back what the PDF tests check, with qpdf's own parser and the poppler tools a user would
// run: each page's MediaBox and picture (raw and decoded stream data, size, filter, colour
// space), `qpdf --check`, and the words `pdftotext -bbox` extracts with their boxes.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace folivant::test {

struct PdfPicture {
  int width = 0, height = 0;
  std::string filter;       // "/DCTDecode", "/FlateDecode"
  std::string colourSpace;  // "/DeviceGray", "/DeviceRGB"
  std::string raw;          // the stream's bytes as stored
  std::string decoded;      // the pixels, one byte per component, rows from the top
};

struct PdfPageView {
  std::array<double, 4> mediaBox{};
  PdfPicture picture;  // the one picture the page draws (/Im0)
  bool hasFont = false;
};

// The pages of the PDF at `path`; the test fails (and the list is empty) when qpdf cannot read it.
std::vector<PdfPageView> readPdfPages(const std::filesystem::path& path);

// `qpdf --check` of the file: its exit code (0 clean) and output.
int checkPdf(const std::filesystem::path& path, std::string* output = nullptr);

// A word as `pdftotext -bbox` gives it: in points, y down from the top of its page.
struct ExtractedWord {
  std::string text;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  int page = 0;  // from 0
};
std::vector<ExtractedWord> extractWords(const std::filesystem::path& path);

}  // namespace folivant::test
