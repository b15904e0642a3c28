// The searchable PDF of a folivant-batch run: one PDF page per written page file, each exactly the
// paper's size, the picture taken over without a second encoding (a JPEG file's bytes as they
// are, a PNG file's compressed data as it is, BMP pixels compressed losslessly) and, when the page
// was recognised, its words as invisible text on their place. The file structure comes from qpdf.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf/page_ocr.h"

namespace folivant::pdf {

// 1 pt = 1/72 inch: the size of a PDF page in points from millimetres.
inline double pointsFromMillimetres(double millimetres) { return millimetres * 72.0 / 25.4; }

struct PdfPage {
  std::filesystem::path image;       // a written page: JPEG, PNG or BMP, told apart by its content
  double widthPt = 0, heightPt = 0;  // the paper; the picture fills it
  std::vector<OcrWord> words;        // in the picture's pixels; empty: no text layer
};

// A UTF-8 word in the WinAnsiEncoding of the text layer's font: ligatures become their letters,
// a character the encoding lacks becomes '?' (so that the word keeps its length and place), and
// each byte that is not part of valid UTF-8 counts as one such character.
std::string winAnsiText(const std::string& utf8);

// Writes the PDF of `pages`, in order, into the open `stream` (left open and unflushed; `name`
// only names it in messages). The page files are read here for their headers and again while the
// file is written. False, with `error` saying why, when a page file cannot be used or the stream
// failed; the stream then holds a part.
bool writePdf(const std::vector<PdfPage>& pages, std::FILE* stream, const std::string& name,
              std::string& error) noexcept;

// writePdf into a temporary output file beside `target`, which takes the name `target` once whole:
// over an existing file only when `replace` is set (an existing file is refused otherwise, also
// one that appears during the run), so that `target` is either the whole new PDF or what it was
// before. On failure, and when a stop signal ends the process meanwhile, nothing is left behind.
bool savePdf(const std::vector<PdfPage>& pages, const std::filesystem::path& target, bool replace,
             std::string& error) noexcept;

}  // namespace folivant::pdf
