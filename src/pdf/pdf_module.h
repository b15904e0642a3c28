// The PDF writer and the text recognition as folivant-batch reaches them: two modules of their own
// that the program loads only when a run asks for them, so that every other run starts without
// their libraries. folivant-pdf.so (qpdf) writes the PDF; folivant-ocr.so (Tesseract and its
// fifty-odd libraries, the larger part of the loading) recognises text, and is loaded only with
// --ocr. Each module gives one table of entry points; the program reaches nothing in it by name.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pdf/page_ocr.h"
#include "pdf/pdf_document.h"

namespace folivant::pdf {

struct PdfWriterModule {
  bool (*savePdf)(const std::vector<PdfPage>& pages, const std::filesystem::path& target,
                  bool replace, std::string& error) noexcept;
};

struct OcrModule {
  std::unique_ptr<OcrEngine> (*openOcrEngine)(const std::string& language, std::string& error);
};

// Each module's file and the name of its one exported function, which returns its table.
inline constexpr const char* kPdfModuleFile = "folivant-pdf.so";
inline constexpr const char* kPdfModuleEntry = "folivantPdfModule";
inline constexpr const char* kOcrModuleFile = "folivant-ocr.so";
inline constexpr const char* kOcrModuleEntry = "folivantOcrModule";

}  // namespace folivant::pdf

extern "C" const folivant::pdf::PdfWriterModule* folivantPdfModule();
extern "C" const folivant::pdf::OcrModule* folivantOcrModule();
