/*
 * Turns a list of page files into one PDF: load the writer, recognise the pages in parallel if a
 * language is set, then save. Each step that fails ends the run with its message, so the target is
 * not touched until recognition has succeeded for the whole list. Workers share only the engine
 * pool; their words and errors go into slots of their own.
 */
#include "jobs/run_pdf.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "jobs/job_runner.h"
#include "jobs/module_loader.h"
#include "jobs/ocr_engine_pool.h"

namespace folivant {

// Walks the pages backwards, so a stored a, b comes out as b, a; pages with an empty path were not
// written and are skipped. The pointers lead into `outcome`, which must outlive them unchanged.
std::vector<const PageOutcome*> writtenPagesInReadingOrder(const FileOutcome& outcome) {
  std::vector<const PageOutcome*> pages;
  for (auto page = outcome.pages.rbegin(); page != outcome.pages.rend(); ++page) {
    if (!page->path.empty()) pages.push_back(&*page);
  }
  return pages;
}

std::string writeRunPdf(const RunPdfRequest& request, std::stop_token stop) {
  if (request.pages.empty()) return "no page was made";
  std::string problem;
  const pdf::PdfWriterModule* writer = loadPdfModule(problem);
  if (writer == nullptr) return problem;

  std::vector<pdf::PdfPage> pages(request.pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    pages[i].image = request.pages[i];
    pages[i].widthPt = request.paper.width;
    pages[i].heightPt = request.paper.height;
  }
  if (!request.language.empty()) {
    const pdf::OcrModule* ocrModule = loadOcrModule(problem);
    if (ocrModule == nullptr) return problem;
    // The language is loaded once before any page, so that missing data stops the PDF at once.
    std::unique_ptr<pdf::OcrEngine> first = ocrModule->openOcrEngine(request.language, problem);
    if (!first) return problem;
    OcrEnginePool engines(
        [ocrModule, language = request.language](std::string& error) {
          return ocrModule->openOcrEngine(language, error);
        },
        std::move(first));
    // One slot per page, sized before the workers start, lets them write without a lock.
    std::vector<std::string> errors(pages.size());
    JobProgressPort quiet;
    // Blocks until the workers have ended, so the references captured below stay valid.
    runFileJob(
        static_cast<int32_t>(pages.size()), request.workers, stop,
        [&](int32_t index, std::stop_token) {
          const auto i = static_cast<size_t>(index);
          // An exception leaving a worker thread would end the program, so it becomes this page's
          // error.
          try {
            // The lease lasts to the end of the try block, keeping the engine from other workers
            // during this page. A null engine means borrow has put the reason into errors[i].
            const OcrEnginePool::Lease engine = engines.borrow(errors[i]);
            if (engine.get() != nullptr) {
              engine.get()->recognisePageFile(pages[i].image, request.dotsPerInch, pages[i].words,
                                              errors[i]);
            }
          } catch (const std::exception& e) {
            errors[i] = e.what();
          }
        },
        quiet);
    // Reports the first failed page in PDF order, whichever failed first in time. Pages skipped by
    // a stop have no error and are caught by the stop check that follows.
    for (size_t i = 0; i < errors.size(); ++i) {
      if (!errors[i].empty()) return pages[i].image.filename().string() + ": " + errors[i];
    }
  }
  if (stop.stop_requested()) return "stopped";
  // A page of this run is never replaced by its own PDF.
  std::error_code ignored;
  // equivalent compares the files themselves, so a target reaching a page through a link or
  // another spelling is found too. A target that does not exist yet gives false.
  for (const pdf::PdfPage& page : pages) {
    if (std::filesystem::equivalent(page.image, request.target, ignored)) {
      return request.target.string() + " is one of the pages of this run; it was kept";
    }
  }
  if (!writer->savePdf(pages, request.target, request.replace, problem)) return problem;
  return {};
}

std::vector<std::string> installedOcrLanguages(const std::vector<std::filesystem::path>& folders) {
  constexpr std::string_view kSuffix = ".traineddata";
  std::vector<std::string> languages;
  for (const std::filesystem::path& folder : folders) {
    std::error_code error;
    // The error-code forms do not throw for an absent or unreadable folder: the loop ends and the
    // next folder is tried.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      // The size test drops a file named just .traineddata, which would give an empty language.
      // deu.traineddata has 15 characters, less 12 for the suffix leaves deu.
      if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) continue;
      const std::string language = name.substr(0, name.size() - kSuffix.size());
      if (language != "osd") languages.push_back(language);
    }
  }
  // unique removes only neighbouring repeats, so a language found in two folders must be sorted
  // together first.
  std::sort(languages.begin(), languages.end());
  languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
  return languages;
}

std::vector<std::string> installedOcrLanguages() {
  // A variable set to nothing counts as unset; otherwise its folder alone is searched, without the
  // system's.
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix != nullptr && *prefix != '\0') {
    return installedOcrLanguages({std::filesystem::path(prefix)});
  }
  return installedOcrLanguages({"/usr/share/tesseract-ocr/5/tessdata",
                                "/usr/share/tesseract-ocr/4.00/tessdata",
                                "/usr/share/tessdata"});
}

}  // namespace folivant
