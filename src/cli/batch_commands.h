// The two commands of folivant-batch on top of the jobs the desktop program runs: `process` cuts
// and writes the pages of every photograph through the transform job, `detect` prints the outline
// the folder scan would find. Both report each failed file by name with its reason.
#pragma once

#include <cstdio>

#include "cli/batch_options.h"

namespace folivant::cli {

// Runs the command; returns the exit code (0 every file done, 1 some file failed). Pages' paths
// and JSON lines go to `out`, messages, progress and the summary to `err`; progress only when
// `showProgress`.
int runBatch(const BatchOptions& options, std::FILE* out, std::FILE* err, bool showProgress);

}  // namespace folivant::cli
