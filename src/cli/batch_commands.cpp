#include "cli/batch_commands.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/output_file.h"
#include "cli/module_loader.h"
#include "cli/ocr_engine_pool.h"
#include "geometry/outline_locate.h"
#include "geometry/page_geometry.h"
#include "image/exif_orientation.h"
#include "jobs/job_runner.h"
#include "jobs/output_names.h"
#include "jobs/photo_reading.h"
#include "jobs/scan_job.h"
#include "jobs/transform_job.h"

namespace folivant::cli {

namespace {

namespace fs = std::filesystem;

// One photograph to work on, or a named path that gave none, with the reason.
struct Input {
  fs::path path;
  std::string failure;  // empty: to be worked on
};

// Folders become their image files in listing order; anything else is taken as a file, whose
// reading then tells whether it is one.
std::vector<Input> collectInputs(const std::vector<fs::path>& paths) {
  std::vector<Input> inputs;
  for (const fs::path& path : paths) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
      const std::vector<std::string> names = listImageFiles(path).names;
      if (names.empty()) inputs.push_back({path, "no image files in this folder"});
      for (const std::string& name : names) inputs.push_back({path / name, {}});
    } else {
      inputs.push_back({path, {}});
    }
  }
  return inputs;
}

std::string systemErrorText(int error) { return std::generic_category().message(error); }

// The turn a photograph starts from: the camera's, with --auto-rotate, else --rotate's.
int32_t rotationFor(const BatchOptions& options, const fs::path& path) {
  return options.autoRotate ? exifRotation(path) : options.rotation;
}

// The outline search the options ask for; null, with `error` saying why, when the edge finder's
// module cannot be loaded.
OutlineLocator locatorFor(Finder finder, std::string& error) {
  switch (finder) {
    case Finder::kEdges: {
      const EdgeFinderModule* module = loadEdgeFinderModule(error);
      return module != nullptr ? module->locate : nullptr;
    }
    case Finder::kThreshold:
      break;
  }
  return locatePageOutline;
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
// note it, so a small thread looks for it while the job runs.
class StopWatcher {
 public:
  StopWatcher()
      : thread_([this](std::stop_token own) {
          while (!own.stop_requested()) {
            if (stopSignal() != 0) {
              source_.request_stop();
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  std::stop_token token() const { return source_.get_token(); }

 private:
  std::stop_source source_;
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

// The recognised words of one page, filled in its file's worker.
struct PageText {
  std::vector<pdf::OcrWord> words;
  std::string error;  // empty: recognised (possibly no words at all)
};

int runProcess(const BatchOptions& options, OutlineLocator locator, std::FILE* out, std::FILE* err,
               bool showProgress) {
  std::vector<Input> inputs = collectInputs(options.paths);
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
      if (!input.failure.empty() || !fs::is_regular_file(input.path, error)) continue;
      const fs::path folder = defaultOutputFolder(input.path);
      auto [it, inserted] = folderProblems.try_emplace(folder);
      if (inserted) it->second = prepareOutputFolder(folder);
      input.failure = it->second;
    }
  }

  PageEntryTable entries;
  TransformJob job(entries, options.settings);
  job.outputFolder = options.outputFolder;
  job.mapping = options.mapping;
  job.flattening = options.flattening;
  job.locateOutline = locator;
  job.workers = options.jobs;
  std::vector<size_t> jobIndex(inputs.size(), SIZE_MAX);
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (!inputs[i].failure.empty()) continue;
    PageEntry entry;
    entry.rotation = rotationFor(options, inputs[i].path);
    if (!entries.append(entry)) {
      inputs[i].failure = "out of memory";
      continue;
    }
    jobIndex[i] = job.paths.size();
    job.paths.push_back(inputs[i].path);
    job.rows.push_back(static_cast<int32_t>(entries.count() - 1));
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

  const PaperSize paper =
      paperMillimetres(options.settings.pageSizeIndex, options.settings.landscape);
  std::vector<pdf::PdfPage> pdfPages;

  int failed = 0;
  int notDone = 0;
  int pagesWritten = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (!inputs[i].failure.empty()) {
      reportFailure(err, inputs[i].path, inputs[i].failure);
      ++failed;
      continue;
    }
    const FileOutcome& outcome = job.outcomes[jobIndex[i]];
    if (outcome.status == FileStatus::kNotStarted || outcome.status == FileStatus::kStopped) {
      ++notDone;
      continue;
    }
    if (outcome.status == FileStatus::kUnreadable) {
      reportFailure(err, inputs[i].path, imageErrorText(outcome.readError));
      ++failed;
      continue;
    }
    bool textFailed = false;
    for (const PageOutcome& page : outcome.pages) {
      if (!page.path.empty()) {
        std::fprintf(out, "%s\n", page.path.c_str());
        ++pagesWritten;
      } else {
        reportFailure(
            err, inputs[i].path,
            std::string("page ") + page.letter + " not written: " + imageErrorText(page.error));
      }
    }
    // Reading order: the left-hand page b of a spread comes before the right-hand page a.
    for (auto page = outcome.pages.rbegin(); makePdf && page != outcome.pages.rend(); ++page) {
      if (page->path.empty()) continue;
      pdf::PdfPage pdfPage;
      pdfPage.image = page->path;
      pdfPage.widthPt = pdf::pointsFromMillimetres(paper.widthMm);
      pdfPage.heightPt = pdf::pointsFromMillimetres(paper.heightMm);
      if (ocr) {
        PageText& text = texts[jobIndex[i]][page->letter == 'b' ? 1 : 0];
        if (!text.error.empty()) {
          reportFailure(err, inputs[i].path,
                        std::string("page ") + page->letter + " has no text: " + text.error);
          textFailed = true;
        }
        pdfPage.words = std::move(text.words);
      }
      pdfPages.push_back(std::move(pdfPage));
    }
    if (outcome.status != FileStatus::kDone || textFailed) ++failed;
  }
  const bool outputLost = !flushOutput(out, err);
  std::fprintf(err, "folivant-batch: %zu file%s, %d page%s written, %d failed\n", inputs.size(),
               inputs.size() == 1 ? "" : "s", pagesWritten, pagesWritten == 1 ? "" : "s", failed);
  if (stoppedBy != 0) {
    std::fprintf(err, "folivant-batch: stopped by %s; %d file%s not processed%s\n",
                 signalName(stoppedBy), notDone, notDone == 1 ? "" : "s",
                 makePdf ? ", no PDF written" : "");
    return 128 + stoppedBy;
  }
  if (outputLost) return 1;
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

Detection detectOne(const fs::path& path, int32_t rotation, int32_t splitPages,
                    OutlineLocator locate) {
  Detection result;
  ImageError error = ImageError::kNone;
  const OwnedDibImage photo =
      readTurnedPhoto(path, rotation, &error, &result.width, &result.height);
  if (photo.empty()) {
    result.error = imageErrorText(error);
    return result;
  }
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
  auto point = [](const Point& p) { return nlohmann::ordered_json::array({p.x, p.y}); };
  line["width"] = d.width;
  line["height"] = d.height;
  line["rotation"] = d.entry.rotation;
  line["topLeft"] = point(d.entry.topLeft);
  line["bottomLeft"] = point(d.entry.bottomLeft);
  line["bottomRight"] = point(d.entry.bottomRight);
  line["topRight"] = point(d.entry.topRight);
  line["foldTop"] = point(d.entry.foldTop);
  line["foldBottom"] = point(d.entry.foldBottom);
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
    const std::string line = detectionJson(inputs[i].path, *results[i])
                                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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

int runBatch(const BatchOptions& options, std::FILE* out, std::FILE* err, bool showProgress) {
  std::string problem;
  const OutlineLocator locator = locatorFor(options.finder, problem);
  if (locator == nullptr) {
    std::fprintf(err, "folivant-batch: --finder edges: %s\n", problem.c_str());
    return 2;
  }
  if (options.command == Command::kDetect) return runDetect(options, locator, out, err);
  return runProcess(options, locator, out, err, showProgress);
}

}  // namespace folivant::cli
