#include "jobs/module_loader.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace folivant {

namespace {

namespace fs = std::filesystem;

struct Loaded {
  const void* table = nullptr;
  std::string error;
};

// Where module `file` may be, in the order looked in: beside the program (a build folder), the
// library folder of the tree the program was installed in (a package's /usr/bin/folivant-batch
// finds /usr/lib/<multiarch>/folivant), the folder configured at build time, and the build folder
// for a program inside it.
std::vector<fs::path> moduleCandidates(const char* file) {
  std::error_code ignored;
  std::vector<fs::path> candidates;
  const fs::path program = fs::read_symlink("/proc/self/exe", ignored);
  if (!program.empty()) {
    candidates.push_back(program.parent_path() / file);
    candidates.push_back(
        (program.parent_path() / FOLIVANT_MODULE_DIR_FROM_BIN / file).lexically_normal());
  }
  candidates.push_back(fs::path(FOLIVANT_PDF_MODULE_DIR) / file);
  // The build folder only for a program that runs from inside it (the desktop program lies in a
  // folder of its own there): an installed program must never load code from a folder that was
  // merely where it was built, which anybody may have made on this machine.
  const fs::path build(FOLIVANT_BUILD_MODULE_DIR);
  const bool inBuild =
      std::mismatch(build.begin(), build.end(), program.begin(), program.end()).first ==
      build.end();
  if (!program.empty() && !build.empty() && inBuild) {
    candidates.push_back(build / file);
  }
  return candidates;
}

// The table that module `file` gives through its function `entry`. Only the program's own folder,
// the installed library folders and, for a program in its build folder, that folder are looked
// in: never the working folder or a search path.
Loaded load(const char* file, const char* entry) {
  Loaded result;
  std::error_code ignored;
  const std::vector<fs::path> candidates = moduleCandidates(file);
  for (const fs::path& candidate : candidates) {
    if (!fs::exists(candidate, ignored)) continue;
    // Never unloaded: engines and the writer's objects live until the end of the run.
    void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      result.error = std::string("cannot load ") + ::dlerror();
      return result;
    }
    using Entry = const void* (*)();
    const auto function = reinterpret_cast<Entry>(::dlsym(handle, entry));
    result.table = function != nullptr ? function() : nullptr;
    if (result.table == nullptr) result.error = candidate.string() + " is not the module expected";
    return result;
  }
  std::string folders;
  for (const fs::path& candidate : candidates) {
    folders += (folders.empty() ? "" : ", ") + candidate.parent_path().string();
  }
  result.error = std::string("the module ") + file + " is in none of " + folders;
  return result;
}

template <typename Table>
const Table* tableOf(const Loaded& loaded, std::string& error) {
  if (loaded.table == nullptr) error = loaded.error;
  return static_cast<const Table*>(loaded.table);
}

}  // namespace

const pdf::PdfWriterModule* loadPdfModule(std::string& error) {
  static const Loaded loaded = load(pdf::kPdfModuleFile, pdf::kPdfModuleEntry);
  return tableOf<pdf::PdfWriterModule>(loaded, error);
}

const pdf::OcrModule* loadOcrModule(std::string& error) {
  static const Loaded loaded = [] {
    // Tesseract parallelises the recognition of one page with OpenMP threads of its own, while
    // the workers already recognise a page each on every processor: the extra threads only
    // compete, and made a page three times slower on a busy two-processor machine. The OpenMP
    // runtime comes with this module and reads its limit when it is loaded, so the limit is set
    // just before; one the user set is kept. The module is loaded before any worker starts.
    (void)::setenv("OMP_THREAD_LIMIT", "1", 0);
    return load(pdf::kOcrModuleFile, pdf::kOcrModuleEntry);
  }();
  return tableOf<pdf::OcrModule>(loaded, error);
}

const EdgeFinderModule* loadEdgeFinderModule(std::string& error) {
  static const Loaded loaded = load(kEdgeFinderModuleFile, kEdgeFinderModuleEntry);
  return tableOf<EdgeFinderModule>(loaded, error);
}

}  // namespace folivant
