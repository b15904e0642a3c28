/*
 * Exports the table through which the program reaches savePdf without its name.
 */
#include "pdf/pdf_module.h"

extern "C" __attribute__((visibility("default"))) const folivant::pdf::PdfWriterModule*
folivantPdfModule() {
  static const folivant::pdf::PdfWriterModule module{&folivant::pdf::savePdf};
  return &module;
}
