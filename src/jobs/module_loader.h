// Finds and loads the modules that keep large libraries out of runs that do not need them: the PDF
// writer (folivant-pdf.so) the first time a run asks for a PDF, the text recognition
// (folivant-ocr.so) the first time it asks for text, the edge finder (folivant-finder.so) the first
// time it asks for the edge finder. Both programs use them. They are looked for beside the program
// (the build folder), else in the library folder of the tree the program is installed in, else in
// the folder configured at build time, and last in the build folder (for the desktop program
// started from its own folder of the build).
#pragma once

#include <string>

#include "geometry/edge_outline_module.h"
#include "pdf/pdf_module.h"

namespace folivant {

// Each module's table, loaded once and kept for the process; null, with `error` saying what is
// missing, when it cannot be loaded.
const pdf::PdfWriterModule* loadPdfModule(std::string& error);
const pdf::OcrModule* loadOcrModule(std::string& error);
const EdgeFinderModule* loadEdgeFinderModule(std::string& error);

}  // namespace folivant
