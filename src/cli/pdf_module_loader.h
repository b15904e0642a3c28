// Finds and loads the PDF module (folivant-pdf.so) the first time a run asks for a PDF: beside
// the program (the build folder), else in the library folder it was installed to.
#pragma once

#include <string>

#include "pdf/pdf_module.h"

namespace folivant::cli {

// The module's table, loaded once and kept for the process; null, with `error` saying what is
// missing, when it cannot be loaded.
const pdf::PdfModule* loadPdfModule(std::string& error);

}  // namespace folivant::cli
