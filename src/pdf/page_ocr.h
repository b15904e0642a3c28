// Text recognition of written pages for the searchable PDF of folivant-batch: a Tesseract engine
// per worker, lent from a pool, that reads a page file and gives its words with where they lie.
// Only the command line links this; the core and the desktop program know nothing of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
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

// "tesseract-ocr-deu" for "deu", "tesseract-ocr-chi-sim" for "chi_sim": the Debian package that
// holds a language's data; for "eng+deu" the packages of both, separated by a space.
std::string languagePackages(const std::string& language);

// True for a language as Tesseract names it: letters, digits and '_', several joined by '+'.
bool isLanguageName(const std::string& language);

// One Tesseract engine. Not thread-safe: one thread at a time uses it.
class OcrEngine {
 public:
  ~OcrEngine();
  OcrEngine(const OcrEngine&) = delete;
  OcrEngine& operator=(const OcrEngine&) = delete;

  // An engine for `language` with the data Tesseract finds by itself (TESSDATA_PREFIX overrides
  // where it looks); null, with `error` telling which package to install, when it has no data for
  // that language.
  static std::unique_ptr<OcrEngine> open(const std::string& language, std::string& error);

  // The words of the page image file `path` (JPEG, PNG or BMP; recognised on its gray values) at
  // `dotsPerInch`. False, with `error` set, when the file cannot be read or recognition fails.
  bool recognisePageFile(const std::filesystem::path& path, int32_t dotsPerInch,
                         std::vector<OcrWord>& words, std::string& error);

 private:
  struct State;
  explicit OcrEngine(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Engines for workers running at once: a worker borrows one for a page and gives it back, so that
// no two threads share an engine and an engine's start (its language model) is paid once per
// worker rather than once per page. Engines are made on demand; the first one is made by the
// caller up front, so that a missing language is found before any work starts.
class OcrEnginePool {
 public:
  OcrEnginePool(std::string language, std::unique_ptr<OcrEngine> first);

  // Returns the engine to the pool when it goes out of scope.
  class Lease {
   public:
    Lease(OcrEnginePool& pool, std::unique_ptr<OcrEngine> engine)
        : pool_(pool), engine_(std::move(engine)) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();
    OcrEngine* get() const { return engine_.get(); }

   private:
    OcrEnginePool& pool_;
    std::unique_ptr<OcrEngine> engine_;
  };

  // An idle engine, or a new one; the lease holds null (and `error` the reason) when none can be
  // made.
  Lease borrow(std::string& error);

 private:
  std::string language_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<OcrEngine>> idle_;
};

}  // namespace folivant::pdf
