// Which search finds a sheet's outline: the brightness-threshold search, always at hand, or the
// edge finder, a module of its own that is loaded the first time it is chosen. The command line's
// --finder and the desktop program's finder switch both come here.
#pragma once

#include <cstdint>
#include <string>

#include "geometry/outline_locate.h"

namespace folivant {

enum class OutlineFinder : int32_t { kThreshold, kEdges };

// The search of `finder`; null, with `error` saying why, when the edge finder's module cannot be
// loaded.
OutlineLocator outlineLocator(OutlineFinder finder, std::string& error);

}  // namespace folivant
