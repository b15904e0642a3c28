/*
 * Hands the edge search to the loading program through a one-entry function table.
 */
#include "geometry/edge_outline_module.h"

#include "geometry/edge_outline.h"

namespace {

// Settles on the overload that takes no report.
int32_t locateByEdges(const folivant::DibImage& image, int32_t splitPages,
                      folivant::PageEntry& entry) {
  return folivant::locatePageOutlineByEdges(image, splitPages, entry);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const folivant::EdgeFinderModule*
folivantEdgeFinderModule() {
  // Static, so the returned pointer outlives the call.
  static const folivant::EdgeFinderModule module{&locateByEdges};
  return &module;
}
