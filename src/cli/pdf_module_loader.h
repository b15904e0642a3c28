// Finds and loads the PDF writer's module (folivant-pdf.so) the first time a run asks for a PDF,
// and the text recognition's (folivant-ocr.so) the first time it asks for text: beside the program
// (the build folder), else in the library folder they were installed to.
#pragma once

#include <string>

#include "pdf/pdf_module.h"

namespace folivant::cli {

// Each module's table, loaded once and kept for the process; null, with `error` saying what is
// missing, when it cannot be loaded.
const pdf::PdfWriterModule* loadPdfModule(std::string& error);
const pdf::OcrModule* loadOcrModule(std::string& error);

}  // namespace folivant::cli
