// Text recognition of written pages for the searchable PDF of folivant-batch: a Tesseract engine
// reads a page file and gives its words with where they lie. Part of the PDF module, which only
// folivant-batch loads; the core and the desktop program know nothing of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace folivant::pdf {

// One recognised word in the page image's pixels, x to the right and y down from the top-left
// corner. The box is the word's own, left and top included, right and bottom excluded; `baseline`
// is the y of its line's baseline under the middle of the word and `lineHeight` the height of the
// line's box, so that the words of a line share a size and a baseline in the PDF.
struct OcrWord {
  std::string text;  // UTF-8
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t baseline = 0;
  int32_t lineHeight = 0;
};

// One Tesseract engine. Not thread-safe: one thread at a time uses it. Abstract so that the
// program reaches the engine of the loaded module through its table, not by name.
class OcrEngine {
 public:
  OcrEngine() = default;
  OcrEngine(const OcrEngine&) = delete;
  OcrEngine& operator=(const OcrEngine&) = delete;
  virtual ~OcrEngine() = default;

  // The words of the page image file `path` (JPEG, PNG or BMP; recognised on its gray values) at
  // `dotsPerInch`. False, with `error` set, when the file cannot be read or recognition fails.
  virtual bool recognisePageFile(const std::filesystem::path& path, int32_t dotsPerInch,
                                 std::vector<OcrWord>& words, std::string& error) = 0;
};

// An engine for `language` with the data Tesseract finds by itself (TESSDATA_PREFIX overrides
// where it looks); null, with `error` telling which package to install, when it has no data for
// every language asked for.
std::unique_ptr<OcrEngine> openOcrEngine(const std::string& language, std::string& error);

}  // namespace folivant::pdf
