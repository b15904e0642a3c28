// What the window does beyond the stored record: which search finds the outlines, how pages are
// laid over them, whether photographs start in their camera's turn, the PDF of a run, the page
// view, and the flattening of curled or unevenly lit pages. Kept in a section of the settings file of our own (settings_file.h), beside the record.
#pragma once

#include <cstdint>
#include <string>

#include "geometry/page_flatten.h"
#include "geometry/page_geometry.h"
#include "jobs/outline_finder.h"

namespace folivant {

inline constexpr const char* kDefaultPdfName = "pages.pdf";

struct WindowOptions {
  OutlineFinder finder = OutlineFinder::kThreshold;
  PageMapping mapping = PageMapping::kBilinear;
  bool cameraOrientation = false;
  // After a run: one PDF of the pages written, in list order, in the `documents` folder.
  bool makePdf = false;
  std::string pdfName = kDefaultPdfName;
  std::string pdfLanguage;  // Tesseract language(s) of its text layer; empty: no text
  bool pageView = false;    // the pane shows the page as it will be written
  // Curled pages cut flat along their text lines, and the light evened out, in runs and in the
  // page view.
  PageFlattening flattening;
  friend bool operator==(const WindowOptions&, const WindowOptions&) = default;
};

}  // namespace folivant
