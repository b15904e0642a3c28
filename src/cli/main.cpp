// folivant-batch: the command-line batch tool.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/batch_commands.h"
#include "cli/batch_options.h"

namespace {

// Tesseract parallelises its recognition of one page with OpenMP threads of its own, while the
// workers already recognise a page each on every processor: the extra threads only compete, and
// made a page three times slower on a busy two-processor machine. The OpenMP runtime reads its
// limit when it is loaded, before main, so the program starts itself once more with the limit set;
// a limit the user set is kept. Only runs that recognise text are concerned.
void limitRecognitionThreads(char** argv) {
  bool ocr = false;
  for (char** arg = argv + 1; *arg != nullptr; ++arg) {
    ocr = ocr || std::strcmp(*arg, "--ocr") == 0 || std::strncmp(*arg, "--ocr=", 6) == 0;
  }
  if (!ocr || std::getenv("OMP_THREAD_LIMIT") != nullptr) return;
  if (::setenv("OMP_THREAD_LIMIT", "1", 1) != 0) return;
  ::execv("/proc/self/exe", argv);
  // Not restarted: the run goes on as it is, only slower.
}

}  // namespace

int main(int argc, char** argv) {
  limitRecognitionThreads(argv);
  const folivant::cli::ParseResult parsed = folivant::cli::parseBatchOptions(argc, argv);
  if (!parsed.options) {
    std::fputs(parsed.out.c_str(), stdout);
    std::fputs(parsed.err.c_str(), stderr);
    return parsed.exitCode;
  }
  return folivant::cli::runBatch(*parsed.options, stdout, stderr, ::isatty(STDERR_FILENO) == 1);
}
