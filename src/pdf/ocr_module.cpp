/*
 * Exports, under an unmangled C name, a static record holding openOcrEngine's address.
 */
#include "pdf/pdf_module.h"

extern "C" __attribute__((visibility("default"))) const folivant::pdf::OcrModule*
folivantOcrModule() {
  static const folivant::pdf::OcrModule module{&folivant::pdf::openOcrEngine};
  return &module;
}
