// One searchable PDF of a run's pages, as both programs make it: the pages in reading order, their
// text recognised when a language is chosen, and the file written whole or not at all. The PDF
// writer and the text recognition are modules (module_loader.h), loaded on first use.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "geometry/page_geometry.h"
#include "jobs/transform_job.h"

namespace folivant {

// The written pages of one file in reading order: a spread's left-hand page b before page a.
std::vector<const PageOutcome*> writtenPagesInReadingOrder(const FileOutcome& outcome);

struct RunPdfRequest {
  std::vector<std::filesystem::path> pages;  // page files, in the PDF's order
  PaperPoints paper;                         // every PDF page is exactly this
  int32_t dotsPerInch = 300;                 // the pages' resolution, for the recognition
  std::string language;                      // Tesseract language(s); empty: no text layer
  std::filesystem::path target;
  bool replace = false;  // an existing target is replaced; otherwise it is refused
  int32_t workers = 0;   // pages recognised at a time; 0: one per processor
};

// Writes the PDF. Empty on success; otherwise what went wrong, with no file left at `target` that
// was not there before (a refused or failed write keeps an existing file as it was). A stop drops
// the PDF.
std::string writeRunPdf(const RunPdfRequest& request, std::stop_token stop = {});

// The languages Tesseract has data for in `folders` (each file NAME.traineddata gives NAME),
// sorted, without repeats and without "osd", which finds a page's orientation and reads no text.
std::vector<std::string> installedOcrLanguages(const std::vector<std::filesystem::path>& folders);
// The same for where Tesseract looks: $TESSDATA_PREFIX when set, else the system's data folders.
std::vector<std::string> installedOcrLanguages();

}  // namespace folivant
