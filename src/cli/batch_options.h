// The command line of folivant-batch: two commands (`process`, `detect`), the output settings as
// options with the desktop program's defaults, the rotation, the number of workers, the output
// folder, the inputs from a list and, for `process`, the searchable PDF, the skipping of inputs
// already done and the report. Parsing never exits the process: it gives the options, or what to
// print and the exit code (0 for --help and --version, 2 for a usage error).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "geometry/output_settings.h"
#include "geometry/page_flatten.h"
#include "geometry/page_geometry.h"
#include "jobs/outline_finder.h"

namespace folivant::cli {

enum class Command { kProcess, kDetect };

// Which outline search finds the sheet: the brightness-threshold search, or the edge finder.
using Finder = OutlineFinder;

struct BatchOptions {
  Command command = Command::kProcess;
  OutputSettings settings;  // the program's defaults unless changed
  // How `process` lays each page over its outline; the desktop program's bilinear mapping unless
  // asked. Kept beside the settings, which are the desktop program's stored record.
  PageMapping mapping = PageMapping::kBilinear;
  // `process` only: straighten curled pages, even out the light; both off unless asked.
  PageFlattening flattening;
  int32_t rotation = 0;
  // Each JPEG's own EXIF Orientation gives its rotation instead of `rotation`.
  bool autoRotate = false;
  Finder finder = Finder::kThreshold;
  int32_t jobs = 0;  // workers at a time; 0 is never left here: defaults to the processor count
  std::filesystem::path outputFolder;  // empty: `documents` beside each photograph
  // `process` only: one PDF of every page made, in reading order; empty: none.
  std::filesystem::path pdfFile;
  bool replacePdf = false;  // an existing pdfFile is replaced instead of refused
  std::string ocrLanguage;  // Tesseract language(s) of the PDF's text layer; empty: no text
  std::vector<std::filesystem::path> paths;
  // Large batches: more inputs from a list file ("-": standard input), one per line, or each ended
  // by a NUL byte with `nullSeparated` (as `find -print0` writes them); empty: none.
  std::filesystem::path filesFrom;
  bool nullSeparated = false;
  // `process` only: an input whose pages are already in its output folder is not made again.
  bool skipExisting = false;
  // `process` only: one JSON line per input appended to this file; empty: no report.
  std::filesystem::path reportFile;
};

struct ParseResult {
  std::optional<BatchOptions> options;  // set when the command should run
  int exitCode = 0;                     // otherwise: exit with this
  std::string out;                      // text for standard output (help, version)
  std::string err;                      // text for standard error (usage errors)
};

ParseResult parseBatchOptions(int argc, const char* const* argv);

inline constexpr const char* kBatchVersion = "folivant-batch " FOLIVANT_VERSION;

}  // namespace folivant::cli
