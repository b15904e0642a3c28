#include "cli/batch_commands.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/file_names.h"
#include "base/output_file.h"
#include "cli/batch_report.h"
#include "cli/input_list.h"
#include "jobs/ocr_engine_pool.h"
#include "geometry/outline_locate.h"
#include "geometry/page_geometry.h"
#include "image/exif_orientation.h"
#include "image/load_image.h"
#include "jobs/job_runner.h"
#include "jobs/module_loader.h"
#include "jobs/outline_finder.h"
#include "jobs/output_names.h"
#include "jobs/photo_reading.h"
#include "jobs/run_pdf.h"
#include "jobs/scan_job.h"
#include "jobs/transform_job.h"

namespace folivant::cli {

namespace {

namespace fs = std::filesystem;

// One photograph to work on, or a named path that gave none, with the reason.
struct Input {
  fs::path path;
  std::string failure;  // empty: to be worked on
  std::string skipped;  // with --skip-existing: why it is passed over; empty: not skipped
};

// Folders become their image files in listing order; anything else is taken as a file, whose
// reading then tells whether it is one.
std::vector<Input> collectInputs(const std::vector<fs::path>& paths) {
  std::vector<Input> inputs;
  for (const fs::path& path : paths) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
      const std::vector<std::string> names = listImageFiles(path).names;
      if (names.empty()) inputs.push_back({path, "no image files in this folder", {}});
      for (const std::string& name : names) inputs.push_back({path / name, {}, {}});
    } else {
      inputs.push_back({path, {}, {}});
    }
  }
  return inputs;
}

std::string systemErrorText(int error) { return std::generic_category().message(error); }

// The turn a photograph starts from: the camera's, with --auto-rotate, else --rotate's.
int32_t rotationFor(const BatchOptions& options, const fs::path& path) {
  return options.autoRotate ? exifRotation(path) : options.rotation;
}

void reportFailure(std::FILE* err, const fs::path& path, const std::string& reason) {
  std::fprintf(err, "folivant-batch: %s: %s\n", path.c_str(), reason.c_str());
}

// Flushes standard output and checks that everything printed reached it; a message when not.
bool flushOutput(std::FILE* out, std::FILE* err) {
  errno = 0;
  if (std::fflush(out) == 0 && std::ferror(out) == 0) return true;
  const int why = errno != 0 ? errno : EIO;
  std::fprintf(err, "folivant-batch: cannot write to standard output: %s\n",
               systemErrorText(why).c_str());
  return false;
}

const char* signalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

// Turns the first stop signal into a stop request for the job runner: the signal handler can only
// note it, so a small thread looks for it while the job runs. It waits between looks on its own
// stop token rather than sleeping, so that the end of the run does not wait out a pause.
class StopWatcher {
 public:
  StopWatcher()
      : thread_([this](std::stop_token own) {
          std::unique_lock lock(mutex_);
          while (!own.stop_requested()) {
            if (stopSignal() != 0) {
              source_.request_stop();
              return;
            }
            (void)pause_.wait_for(lock, own, std::chrono::milliseconds(20), [] { return false; });
          }
        }) {}
  std::stop_token token() const { return source_.get_token(); }

 private:
  std::stop_source source_;
  std::mutex mutex_;
  std::condition_variable_any pause_;
  std::jthread thread_;
};

// Progress on a terminal: "done/total" and the file started last, on one rewritten line.
class ProgressPort : public TransformPort {
 public:
  ProgressPort(const TransformJob& job, std::FILE* err, bool show)
      : job_(job), err_(err), show_(show) {}
  void threadCount(int32_t) override {}
  void startedPath(const fs::path& path) override {
    if (!show_ || path.empty()) return;
    std::fprintf(err_, "\r\033[K[%d/%zu] %s", job_.doneCount.load(), job_.paths.size(),
                 path.filename().c_str());
    std::fflush(err_);
  }
  void finished(int32_t) override {
    if (!show_) return;
    std::fprintf(err_, "\r\033[K");
    std::fflush(err_);
  }

 private:
  const TransformJob& job_;
  std::FILE* err_;
  bool show_;
};

// Refuses a --pdf FILE that cannot be had before any work starts: an existing file without
// --force, a folder, a photograph of the run, or a folder that is missing or cannot be written
// into. The exit code (2 usage, 1 the folder) with the message printed; 0 to go on.
int checkPdfTarget(const BatchOptions& options, const std::vector<Input>& inputs, std::FILE* err) {
  const fs::path& target = options.pdfFile;
  std::error_code error;
  const fs::file_status status = fs::symlink_status(target, error);
  if (fs::exists(status)) {
    if (fs::is_directory(fs::status(target, error))) {
      std::fprintf(err, "folivant-batch: --pdf %s is a folder\n", target.c_str());
      return 2;
    }
    for (const Input& input : inputs) {
      if (fs::equivalent(input.path, target, error)) {
        std::fprintf(err,
                     "folivant-batch: --pdf %s is one of the photographs; it is never "
                     "replaced\n",
                     target.c_str());
        return 2;
      }
    }
    if (!options.replacePdf) {
      std::fprintf(err, "folivant-batch: --pdf %s exists; use --force to replace it\n",
                   target.c_str());
      return 2;
    }
  }
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::string problem;
  if (!fs::exists(folder, error)) {
    problem = "no such folder";
  } else if (!fs::is_directory(folder, error)) {
    problem = "not a folder";
  } else if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    problem = systemErrorText(errno);
  }
  if (!problem.empty()) {
    std::fprintf(err, "folivant-batch: cannot write the PDF into %s: %s\n", folder.c_str(),
                 problem.c_str());
    return 1;
  }
  return 0;
}

// With --skip-existing: an input whose pages an earlier run made is passed over, one whose earlier
// run ended between its two pages fails (making it again would give page a a second number).
void skipEarlierPages(const BatchOptions& options, std::vector<Input>& inputs) {
  const int32_t pageCount = options.settings.pageSplit != 0 ? 2 : 1;
  for (Input& input : inputs) {
    if (!input.failure.empty()) continue;
    const SplitPath name = splitPath(input.path);
    if (pageFormatFor(name.extension) == PageFormat::kNone) continue;  // fails when read
    const fs::path folder =
        options.outputFolder.empty() ? defaultOutputFolder(input.path) : options.outputFolder;
    fs::path pageA;
    switch (
        earlierPages(folder, name.baseName, pageExtensionFor(name.extension), pageCount, pageA)) {
      case EarlierPages::kComplete:
        input.skipped = "its pages are there: " + pageA.string();
        break;
      case EarlierPages::kPartial:
        input.failure = "only page a of an earlier run is there (" + pageA.string() +
                        "); remove it to make both pages again";
        break;
      case EarlierPages::kNone:
        break;
    }
  }
}

// Opens the --report file before any work, so that a report that cannot be written stops the run
// before anything is made.
bool openReport(const BatchOptions& options, ReportFile& report, std::FILE* err) {
  if (options.reportFile.empty()) return true;
  std::string problem;
  if (report.open(options.reportFile, problem)) return true;
  std::fprintf(err, "folivant-batch: %s\n", problem.c_str());
  return false;
}

// The recognised words of one page, filled in its file's worker.
struct PageText {
  std::vector<pdf::OcrWord> words;
  std::string error;  // empty: recognised (possibly no words at all)
};

int runProcess(const BatchOptions& options, OutlineLocator locator, std::FILE* out, std::FILE* err,
               bool showProgress) {
  std::vector<Input> inputs = collectInputs(options.paths);
  if (options.skipExisting) skipEarlierPages(options, inputs);
  ReportFile report;
  if (!openReport(options, report, err)) return 2;
  const bool makePdf = !options.pdfFile.empty();
  const pdf::PdfWriterModule* pdfModule = nullptr;
  if (makePdf) {
    if (const int refused = checkPdfTarget(options, inputs, err); refused != 0) return refused;
    std::string problem;
    pdfModule = loadPdfModule(problem);
    if (pdfModule == nullptr) {
      std::fprintf(err, "folivant-batch: --pdf: %s\n", problem.c_str());
      return 2;
    }
  }
  // The language is loaded once here, so that missing data stops the run before anything is made;
  // this engine then serves the first worker.
  std::unique_ptr<OcrEnginePool> ocr;
  if (!options.ocrLanguage.empty()) {
    std::string problem;
    const pdf::OcrModule* ocrModule = loadOcrModule(problem);
    if (ocrModule == nullptr) {
      std::fprintf(err, "folivant-batch: --ocr: %s\n", problem.c_str());
      return 2;
    }
    std::unique_ptr<pdf::OcrEngine> engine = ocrModule->openOcrEngine(options.ocrLanguage, problem);
    if (!engine) {
      std::fprintf(err, "folivant-batch: --ocr %s: %s\n", options.ocrLanguage.c_str(),
                   problem.c_str());
      return 2;
    }
    ocr = std::make_unique<OcrEnginePool>(
        [ocrModule, language = options.ocrLanguage](std::string& error) {
          return ocrModule->openOcrEngine(language, error);
        },
        std::move(engine));
  }

  // Output folders are made before any work; a folder that cannot be had fails its files.
  std::map<fs::path, std::string> folderProblems;
  if (!options.outputFolder.empty()) {
    const std::string problem = prepareOutputFolder(options.outputFolder);
    if (!problem.empty()) {
      std::fprintf(err, "folivant-batch: %s\n", problem.c_str());
      return 1;
    }
  } else {
    for (Input& input : inputs) {
      // A path that is not a file fails when it is read; no folder is made beside it.
      std::error_code error;
      if (!input.failure.empty() || !input.skipped.empty() ||
          !fs::is_regular_file(input.path, error)) {
        continue;
      }
      const fs::path folder = defaultOutputFolder(input.path);
      auto [it, inserted] = folderProblems.try_emplace(folder);
      if (inserted) it->second = prepareOutputFolder(folder);
      input.failure = it->second;
    }
  }

  TransformJob job(options.settings);
  job.outputFolder = options.outputFolder;
  job.mapping = options.mapping;
  job.flattening = options.flattening;
  job.locateOutline = locator;
  job.workers = options.jobs;
  std::vector<size_t> jobIndex(inputs.size(), SIZE_MAX);
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (!inputs[i].failure.empty() || !inputs[i].skipped.empty()) continue;
    PageEntry entry;
    entry.rotation = rotationFor(options, inputs[i].path);
    jobIndex[i] = job.paths.size();
    job.paths.push_back(inputs[i].path);
    job.entries.push_back(entry);
  }

  // Text recognition runs in the workers, on each page as soon as it is written: [0] page a,
  // [1] page b. Each element is written only by the worker of its file.
  std::vector<std::array<PageText, 2>> texts(ocr ? job.paths.size() : 0);
  if (ocr) {
    const int32_t dpi = dotsPerInch(options.settings.dpiIndex);
    job.pageWritten = [&texts, &ocr, dpi](int32_t index, const PageOutcome& page) {
      PageText& text = texts[static_cast<size_t>(index)][page.letter == 'b' ? 1 : 0];
      try {
        const OcrEnginePool::Lease engine = ocr->borrow(text.error);
        if (engine.get() != nullptr) {
          engine.get()->recognisePageFile(page.path, dpi, text.words, text.error);
        }
      } catch (const std::exception& e) {
        text.error = e.what();
      }
    };
  }

  ProgressPort port(job, err, showProgress);
  {
    // A stop signal ends the run at the next stage of each file in work; what is done is kept
    // and reported below.
    StopWatcher watcher;
    runTransformJob(job, port, watcher.token());
  }
  const int stoppedBy = stopSignal();

  const PaperPoints paper = paperPoints(options.settings.pageSizeIndex, options.settings.landscape);
  std::vector<pdf::PdfPage> pdfPages;

  int failed = 0;
  int notDone = 0;
  int skipped = 0;
  int pagesWritten = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    InputReport line;
    line.file = inputs[i].path;
    // Each input's line is appended when the loop has looked at it, whichever way it leaves.
    struct ReportOnExit {
      ReportFile& report;
      const BatchOptions& options;
      InputReport& line;
      ~ReportOnExit() {
        if (!options.reportFile.empty()) report.append(reportLine(line));
      }
    } reportOnExit{report, options, line};
    if (!inputs[i].skipped.empty()) {
      line.outcome = "skipped";
      line.reason = inputs[i].skipped;
      ++skipped;
      continue;
    }
    if (!inputs[i].failure.empty()) {
      reportFailure(err, inputs[i].path, inputs[i].failure);
      line.outcome = "failed";
      line.reason = inputs[i].failure;
      ++failed;
      continue;
    }
    const FileOutcome& outcome = job.outcomes[jobIndex[i]];
    line.seconds = outcome.seconds;
    if (outcome.status == FileStatus::kNotStarted || outcome.status == FileStatus::kStopped) {
      line.outcome = "stopped";
      line.reason = stoppedBy != 0 ? std::string("stopped by ") + signalName(stoppedBy)
                                   : std::string("stopped");
      ++notDone;
      continue;
    }
    if (outcome.status == FileStatus::kUnreadable) {
      reportFailure(err, inputs[i].path, imageErrorText(outcome.readError));
      line.outcome = "failed";
      line.reason = imageErrorText(outcome.readError);
      ++failed;
      continue;
    }
    line.outline = outlineJson(outcome.width, outcome.height, outcome.entry);
    bool textFailed = false;
    for (const PageOutcome& page : outcome.pages) {
      if (!page.path.empty()) {
        std::fprintf(out, "%s\n", page.path.c_str());
        line.pages.push_back(page.path);
        ++pagesWritten;
      } else {
        const std::string reason =
            std::string("page ") + page.letter + " not written: " + imageErrorText(page.error);
        reportFailure(err, inputs[i].path, reason);
        line.reason += (line.reason.empty() ? "" : "; ") + reason;
      }
    }
    // Reading order: the left-hand page b of a spread comes before the right-hand page a.
    for (const PageOutcome* page : writtenPagesInReadingOrder(outcome)) {
      if (!makePdf) break;
      pdf::PdfPage pdfPage;
      pdfPage.image = page->path;
      pdfPage.widthPt = paper.width;
      pdfPage.heightPt = paper.height;
      if (ocr) {
        PageText& text = texts[jobIndex[i]][page->letter == 'b' ? 1 : 0];
        if (!text.error.empty()) {
          const std::string reason =
              std::string("page ") + page->letter + " has no text: " + text.error;
          reportFailure(err, inputs[i].path, reason);
          line.reason += (line.reason.empty() ? "" : "; ") + reason;
          textFailed = true;
        }
        pdfPage.words = std::move(text.words);
      }
      pdfPages.push_back(std::move(pdfPage));
    }
    if (outcome.status != FileStatus::kDone || textFailed) {
      line.outcome = "failed";
      ++failed;
    }
  }
  const bool outputLost = !flushOutput(out, err);
  bool reportLost = false;
  if (std::string problem; !report.close(problem)) {
    std::fprintf(err, "folivant-batch: %s\n", problem.c_str());
    reportLost = true;
  }
  std::fprintf(err, "folivant-batch: %zu file%s, %d page%s written, %d failed", inputs.size(),
               inputs.size() == 1 ? "" : "s", pagesWritten, pagesWritten == 1 ? "" : "s", failed);
  if (options.skipExisting) std::fprintf(err, ", %d skipped", skipped);
  std::fprintf(err, "\n");
  if (stoppedBy != 0) {
    std::fprintf(err, "folivant-batch: stopped by %s; %d file%s not processed%s\n",
                 signalName(stoppedBy), notDone, notDone == 1 ? "" : "s",
                 makePdf ? ", no PDF written" : "");
    return 128 + stoppedBy;
  }
  if (outputLost || reportLost) return 1;
  if (makePdf) {
    if (pdfPages.empty()) {
      std::fprintf(err, "folivant-batch: no PDF written: no page was made\n");
      return 1;
    }
    // A stop from here on drops the PDF whole: the process ends at once and its nameless
    // temporary file goes with it. One noted just before counts as well.
    endAtOnceOnStopSignal();
    if (const int signal = stopSignal(); signal != 0) {
      std::fprintf(err, "folivant-batch: stopped by %s; no PDF written\n", signalName(signal));
      return 128 + signal;
    }
    std::string problem;
    // --force replaces a file, but never a page this run has just written there.
    std::error_code ignored;
    for (const pdf::PdfPage& page : pdfPages) {
      if (fs::equivalent(page.image, options.pdfFile, ignored)) {
        problem = options.pdfFile.string() + " is one of the pages of this run; it was kept";
      }
    }
    if (!problem.empty() ||
        !pdfModule->savePdf(pdfPages, options.pdfFile, options.replacePdf, problem)) {
      std::fprintf(err, "folivant-batch: no PDF written: %s\n", problem.c_str());
      return 1;
    }
    std::fprintf(out, "%s\n", options.pdfFile.c_str());
    if (!flushOutput(out, err)) return 1;
    std::fprintf(err, "folivant-batch: %s holds %zu page%s%s\n", options.pdfFile.c_str(),
                 pdfPages.size(), pdfPages.size() == 1 ? "" : "s",
                 failed == 0 ? "" : "; the pages that failed are not in it");
  }
  return failed == 0 ? 0 : 1;
}

// The outline of one photograph, or its failure.
struct Detection {
  std::string error;
  int32_t width = 0, height = 0;
  PageEntry entry;
};

// The threshold search reads nothing of a JPEG photograph but the brightness of its pixels, and
// finds the same points on the brightness plane: that is made while the file is decoded, in a
// third of the memory of the picture and without a pass over it.
Detection detectOnPlane(const fs::path& path, int32_t rotation, int32_t splitPages) {
  Detection result;
  BrightnessPlane plane;
  const Expected<SizeAsRead, ImageError> read = readTurnedJpegBrightness(path, rotation, plane);
  if (!read) {
    result.error = imageErrorText(read.error());
    return result;
  }
  result.width = read->width;
  result.height = read->height;
  result.entry = initialPageEntry(plane.width(), plane.height());
  result.entry.rotation = rotation;
  if (locatePageOutline(plane, splitPages, result.entry) == 0) result.error = "out of memory";
  return result;
}

Detection detectOne(const fs::path& path, int32_t rotation, int32_t splitPages,
                    OutlineLocator locate) {
  if (locate == static_cast<OutlineLocator>(locatePageOutline) &&
      sniffImageFormat(path) == ImageFormat::kJpeg) {
    return detectOnPlane(path, rotation, splitPages);
  }
  Detection result;
  const Expected<TurnedPhoto, ImageError> read = readTurnedPhoto(path, rotation);
  if (!read) {
    result.error = imageErrorText(read.error());
    return result;
  }
  result.width = read->widthAsRead;
  result.height = read->heightAsRead;
  const OwnedDibImage& photo = read->image;
  result.entry = initialPageEntry(dibWidth(photo.get()), dibHeight(photo.get()));
  result.entry.rotation = rotation;
  if (locate(photo.get(), splitPages, result.entry) == 0) result.error = "out of memory";
  return result;
}

nlohmann::ordered_json detectionJson(const fs::path& path, const Detection& d) {
  nlohmann::ordered_json line;
  line["file"] = path.string();
  if (!d.error.empty()) {
    line["error"] = d.error;
    return line;
  }
  const nlohmann::ordered_json outline = outlineJson(d.width, d.height, d.entry);
  for (const auto& [key, value] : outline.items()) line[key] = value;
  return line;
}

int runDetect(const BatchOptions& options, OutlineLocator locator, std::FILE* out, std::FILE* err) {
  const std::vector<Input> inputs = collectInputs(options.paths);
  // Empty for the files a stop came before.
  std::vector<std::optional<Detection>> results(inputs.size());
  JobProgressPort quiet;
  {
    StopWatcher watcher;
    runFileJob(
        static_cast<int32_t>(inputs.size()), options.jobs, watcher.token(),
        [&](int32_t index, std::stop_token) {
          const auto i = static_cast<size_t>(index);
          if (inputs[i].failure.empty()) {
            results[i] = detectOne(inputs[i].path, rotationFor(options, inputs[i].path),
                                   options.settings.pageSplit, locator);
          } else {
            results[i].emplace().error = inputs[i].failure;
          }
        },
        quiet);
  }

  int failed = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (!results[i]) continue;
    // File names need not be UTF-8; such bytes are replaced rather than refused.
    const std::string line = jsonLine(detectionJson(inputs[i].path, *results[i]));
    std::fprintf(out, "%s\n", line.c_str());
    if (!results[i]->error.empty()) {
      reportFailure(err, inputs[i].path, results[i]->error);
      ++failed;
    }
  }
  // The lines are the whole product: a full disk or a closed pipe must not pass for success.
  if (!flushOutput(out, err)) return 1;
  if (const int signal = stopSignal(); signal != 0) {
    std::fprintf(err, "folivant-batch: stopped by %s\n", signalName(signal));
    return 128 + signal;
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace

int runBatch(const BatchOptions& given, std::FILE* out, std::FILE* err, bool showProgress) {
  std::string problem;
  BatchOptions options = given;
  if (!options.filesFrom.empty() &&
      !readInputList(options.filesFrom, options.nullSeparated, options.paths, problem)) {
    std::fprintf(err, "folivant-batch: --files-from: %s\n", problem.c_str());
    return 2;
  }
  const OutlineLocator locator = outlineLocator(options.finder, problem);
  if (locator == nullptr) {
    std::fprintf(err, "folivant-batch: --finder edges: %s\n", problem.c_str());
    return 2;
  }
  if (options.command == Command::kDetect) return runDetect(options, locator, out, err);
  return runProcess(options, locator, out, err, showProgress);
}

}  // namespace folivant::cli
