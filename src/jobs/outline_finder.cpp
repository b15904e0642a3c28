/*
 * Returns the threshold search directly, but takes the edge search from its module's table,
 * passing the loader's null and message on to the caller.
 */
#include "jobs/outline_finder.h"

#include "jobs/module_loader.h"

namespace folivant {

OutlineLocator outlineLocator(OutlineFinder finder, std::string& error) {
  switch (finder) {
    case OutlineFinder::kEdges: {
      const EdgeFinderModule* module = loadEdgeFinderModule(error);
      return module != nullptr ? module->locate : nullptr;
    }
    case OutlineFinder::kThreshold:
      break;
  }
  return locatePageOutline;
}

}  // namespace folivant
