#include "pdf/page_ocr.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cctype>

#include "base/work_buffer.h"
#include "image/brightness_plane.h"
#include "image/image_error.h"
#include "image/load_image.h"
#include "pdf/language_names.h"

namespace folivant::pdf {

namespace {

// Tesseract hands out its texts as new[] arrays.
struct TextDeleter {
  void operator()(char* text) const { delete[] text; }
};
using OwnedText = std::unique_ptr<char, TextDeleter>;

// The gray values Tesseract reads: the mean of the three bytes, as the gray pages hold them.
bool grayPixels(const DibImage& image, WorkBuffer<uint8_t>& gray) {
  const int32_t width = dibWidth(image), height = dibHeight(image);
  if (!tryResize(gray, static_cast<size_t>(width) * static_cast<size_t>(height))) return false;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = dibRow(image, y);
    uint8_t* out = gray.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x, row += 3) {
      out[x] = pixelBrightness(row);
    }
  }
  return true;
}

class TesseractEngine : public OcrEngine {
 public:
  ~TesseractEngine() override { api.End(); }
  bool recognisePageFile(const std::filesystem::path& path, int32_t dotsPerInch,
                         std::vector<OcrWord>& words, std::string& error) override;

  tesseract::TessBaseAPI api;
};

}  // namespace

std::unique_ptr<OcrEngine> openOcrEngine(const std::string& language, std::string& error) {
  if (!isLanguageName(language)) {
    error = "'" + language + "' is not a language name (such as eng, deu, chi_sim or eng+deu)";
    return nullptr;
  }
  try {
    // Their notes on what they found in a page (diacritics, boxes clipped to the picture) say
    // nothing to a user; failures reach the user through the results.
    setMsgSeverity(L_SEVERITY_NONE);
    auto engine = std::make_unique<TesseractEngine>();
    engine->api.SetVariable("debug_file", "/dev/null");
    // A null data path lets Tesseract look where it was built to, or in TESSDATA_PREFIX.
    // Tesseract starts when any one of several languages loads; each one asked for must.
    std::vector<std::string> loaded;
    if (engine->api.Init(nullptr, language.c_str()) == 0) {
      engine->api.GetLoadedLanguagesAsVector(&loaded);
    }
    std::string missing;
    for (const std::string& part : languageParts(language)) {
      if (std::find(loaded.begin(), loaded.end(), part) == loaded.end()) {
        missing += (missing.empty() ? "" : "+") + part;
      }
    }
    if (!missing.empty()) {
      error = "no text recognition data for " + missing + ": install " + languagePackages(missing);
      return nullptr;
    }
    // A page is a column of text or a form; automatic segmentation finds both.
    engine->api.SetPageSegMode(tesseract::PSM_AUTO);
    return engine;
  } catch (const std::exception& e) {
    error = std::string("cannot start text recognition: ") + e.what();
    return nullptr;
  }
}

namespace {

bool TesseractEngine::recognisePageFile(const std::filesystem::path& path, int32_t dotsPerInch,
                                        std::vector<OcrWord>& words, std::string& error) {
  words.clear();
  ImageSlots slots;
  ImageError readError = ImageError::kNone;
  if (loadImageFile(path, slots, &readError) == 0) {
    error = std::string("cannot read the page for text recognition: ") + imageErrorText(readError);
    return false;
  }
  WorkBuffer<uint8_t> gray;
  OwnedDibImage page = takeLoaded(slots);
  const int32_t width = dibWidth(page.get()), height = dibHeight(page.get());
  if (!grayPixels(page.get(), gray)) {
    error = "out of memory for text recognition";
    return false;
  }
  page.reset();  // recognition works on the gray copy alone
  api.SetImage(gray.data(), width, height, 1, width);
  api.SetSourceResolution(dotsPerInch);
  try {
    if (api.Recognize(nullptr) != 0) {
      api.Clear();
      error = "text recognition failed";
      return false;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it && !it->Empty(tesseract::RIL_WORD)) {
      int32_t lineTop = 0, lineBottom = 0;
      int baseX1 = 0, baseY1 = 0, baseX2 = 0, baseY2 = 0;
      bool haveBaseline = false;
      do {
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
          int left = 0, top = 0, right = 0, bottom = 0;
          it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
          lineTop = top;
          lineBottom = bottom;
          haveBaseline = it->Baseline(tesseract::RIL_TEXTLINE, &baseX1, &baseY1, &baseX2, &baseY2);
        }
        const OwnedText text(it->GetUTF8Text(tesseract::RIL_WORD));
        if (text == nullptr || text.get()[0] == '\0') continue;
        OcrWord word;
        word.text = text.get();
        if (!it->BoundingBox(tesseract::RIL_WORD, &word.left, &word.top, &word.right,
                             &word.bottom)) {
          continue;
        }
        word.lineHeight = std::max(lineBottom - lineTop, word.bottom - word.top);
        word.baseline = word.bottom;
        if (haveBaseline && baseX2 != baseX1) {
          // The baseline may slope a little; take it under the middle of the word.
          const double middle = (word.left + word.right) / 2.0;
          word.baseline = static_cast<int32_t>(
              baseY1 + (baseY2 - baseY1) * (middle - baseX1) / (baseX2 - baseX1) + 0.5);
        }
        words.push_back(std::move(word));
      } while (it->Next(tesseract::RIL_WORD));
    }
  } catch (const std::exception& e) {
    api.Clear();
    error = std::string("text recognition failed: ") + e.what();
    return false;
  }
  // The engine keeps no pointer into `gray` past this point.
  api.Clear();
  return true;
}

}  // namespace

}  // namespace folivant::pdf
