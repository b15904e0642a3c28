/*
 * Hands out one table holding both the text recognition and the PDF writing entry points.
 */
#include "pdf/pdf_module.h"

extern "C" __attribute__((visibility("default"))) const folivant::pdf::PdfModule*
folivantPdfModule() {
  static const folivant::pdf::PdfModule module{&folivant::pdf::openOcrEngine,
                                               &folivant::pdf::savePdf};
  return &module;
}
