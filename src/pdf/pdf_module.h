// The PDF and text recognition as folivant-batch reaches them: a module of their own
// (folivant-pdf.so, with qpdf, Tesseract and their many libraries) that the program loads only
// when a run asks for a PDF, so that every other run starts without them. The module gives one
// table of entry points; the program reaches nothing in it by name.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pdf/page_ocr.h"
#include "pdf/pdf_document.h"

namespace folivant::pdf {

struct PdfModule {
  std::unique_ptr<OcrEngine> (*openOcrEngine)(const std::string& language, std::string& error);
  bool (*savePdf)(const std::vector<PdfPage>& pages, const std::filesystem::path& target,
                  bool replace, std::string& error) noexcept;
};

// The name of the module's one exported function, which returns its table.
inline constexpr const char* kPdfModuleEntry = "folivantPdfModule";
inline constexpr const char* kPdfModuleFile = "folivant-pdf.so";

}  // namespace folivant::pdf

extern "C" const folivant::pdf::PdfModule* folivantPdfModule();
