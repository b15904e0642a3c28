// The edge finder as folivant-batch reaches it: a module of its own (folivant-finder.so, with
// OpenCV's libraries) that the program loads only when a run asks for `--finder edges`, so that
// every other run starts without OpenCV. The module gives one table; the program reaches nothing
// in it by name.
#pragma once

#include "geometry/outline_locate.h"

namespace folivant {

struct EdgeFinderModule {
  OutlineLocator locate;  // locatePageOutlineByEdges
};

inline constexpr const char* kEdgeFinderModuleFile = "folivant-finder.so";
inline constexpr const char* kEdgeFinderModuleEntry = "folivantEdgeFinderModule";

}  // namespace folivant

extern "C" const folivant::EdgeFinderModule* folivantEdgeFinderModule();
