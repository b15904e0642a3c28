// folivant-batch: the command-line batch tool.
#include <unistd.h>

#include <cstdio>

#include "base/output_file.h"
#include "cli/batch_commands.h"
#include "cli/batch_options.h"

int main(int argc, char** argv) {
  const folivant::cli::ParseResult parsed = folivant::cli::parseBatchOptions(argc, argv);
  if (!parsed.options) {
    std::fputs(parsed.out.c_str(), stdout);
    std::fputs(parsed.err.c_str(), stderr);
    return parsed.exitCode;
  }
  // A stop signal lets the run end cleanly: the files in work are dropped (their temporary files
  // removed), the finished pages kept and reported. A second signal ends it at once.
  folivant::deferFirstStopSignal();
  return folivant::cli::runBatch(*parsed.options, stdout, stderr, ::isatty(STDERR_FILENO) == 1);
}
