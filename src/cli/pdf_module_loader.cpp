#include "cli/pdf_module_loader.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace folivant::cli {

namespace {

namespace fs = std::filesystem;

struct Loaded {
  const pdf::PdfModule* module = nullptr;
  std::string error;
};

Loaded load() {
  Loaded result;
  std::error_code ignored;
  std::vector<fs::path> candidates;
  const fs::path program = fs::read_symlink("/proc/self/exe", ignored);
  if (!program.empty()) candidates.push_back(program.parent_path() / pdf::kPdfModuleFile);
  candidates.push_back(fs::path(FOLIVANT_PDF_MODULE_DIR) / pdf::kPdfModuleFile);
  for (const fs::path& candidate : candidates) {
    if (!fs::exists(candidate, ignored)) continue;
    // Tesseract parallelises the recognition of one page with OpenMP threads of its own, while the
    // workers already recognise a page each on every processor: the extra threads only compete,
    // and made a page three times slower on a busy two-processor machine. The OpenMP runtime comes
    // with the module and reads its limit when it is loaded, so the limit is set just before; one
    // the user set is kept. The module is loaded before any worker starts.
    (void)::setenv("OMP_THREAD_LIMIT", "1", 0);
    // Never unloaded: engines and the writer's objects live until the end of the run.
    void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      result.error = std::string("cannot load ") + ::dlerror();
      return result;
    }
    using Entry = const pdf::PdfModule* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, pdf::kPdfModuleEntry));
    result.module = entry != nullptr ? entry() : nullptr;
    if (result.module == nullptr) result.error = candidate.string() + " is not the PDF module";
    return result;
  }
  result.error = std::string("the PDF module ") + pdf::kPdfModuleFile +
                 " is not installed beside " + "the program or in " + FOLIVANT_PDF_MODULE_DIR;
  return result;
}

}  // namespace

const pdf::PdfModule* loadPdfModule(std::string& error) {
  static const Loaded loaded = load();
  if (loaded.module == nullptr) error = loaded.error;
  return loaded.module;
}

}  // namespace folivant::cli
