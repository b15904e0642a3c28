// "Start Processing": every selected photograph becomes one page, or the two pages of a spread, in
// the output folder. The job runner's workers, one per processor, take the files one after the
// other; a stop takes effect at the next file and between the stages of a file (read, search,
// cut and write), and a file dropped that way leaves no page. Each file's outcome is kept, so
// that the desktop program and the command line can tell the user which files could not be read
// and which pages not written.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

#include "geometry/outline_locate.h"
#include "geometry/output_settings.h"
#include "geometry/page_entry.h"
#include "geometry/page_flatten.h"
#include "geometry/page_geometry.h"
#include "image/image_error.h"
#include "jobs/job_runner.h"

namespace folivant {

enum class FileStatus : int32_t {
  kNotStarted,  // the job stopped before this file was taken
  kStopped,     // taken, then dropped at a stop between its stages: no page written
  kDone,        // every page written
  kUnreadable,  // the photograph could not be read: no page made
  kPageFailed,  // read, but some page could not be made or written
};

struct PageOutcome {
  char letter = 'a';           // 'a': the only page or the right-hand one; 'b': the left-hand one
  std::filesystem::path path;  // where it was written; empty when it was not
  ImageError error = ImageError::kNone;
};

struct FileOutcome {
  FileStatus status = FileStatus::kNotStarted;
  ImageError readError = ImageError::kNone;
  int32_t width = 0, height = 0;   // the photograph as read, before any turn
  PageEntry entry;                 // the outline the pages were cut along
  std::vector<PageOutcome> pages;  // page a, then page b of a spread
  double seconds = 0;              // the file's work from start to end, on its worker
};

// The record of one run. The command fills `paths` and `entries` (and the options), runs the job,
// and reads `outcomes` once it has finished. The job works on its own copies: the window may go
// on changing its rows and settings while the pages are cut.
struct TransformJob {
  explicit TransformJob(const OutputSettings& settings) : settings(settings) {}

  std::vector<std::filesystem::path> paths;  // full path of each file
  std::vector<PageEntry> entries;            // its outline and rotation, parallel to `paths`
  OutputSettings settings;
  // Where the pages go; empty: the `documents` folder beside each photograph, which the command
  // makes before the job starts (workers make no folders).
  std::filesystem::path outputFolder;
  // The batch tool has no outlines yet: when set, each worker searches the photograph (turned by
  // its entry's rotation) with this search from its own frame, as the folder scan would, and cuts
  // along what it found (locatePageOutline, or the edge finder). Null: the entries' outlines.
  OutlineLocator locateOutline = nullptr;
  // How pages are laid over their outlines. Not one of the stored settings: the desktop program
  // keeps the bilinear mapping; the batch tool offers the perspective one.
  PageMapping mapping = PageMapping::kBilinear;
  // Dewarping and whitening of the pages; off unless asked. With either on, pages are cut whole
  // from the 24-bit photograph, never a row at a time.
  PageFlattening flattening;
  int32_t workers = 0;  // worker threads; 0: processorCount()
  // Called by the worker of file `index` once for each of its pages that was written, after all of
  // them are written and the photograph is released, so that work on a finished page (the command
  // line's text recognition) runs in the same workers without holding the photograph. Runs on
  // several worker threads at once; it must not throw. Empty: nothing is called.
  std::function<void(int32_t index, const PageOutcome& page)> pageWritten;

  std::atomic<int32_t> doneCount{0};  // files whose work has ended
  // One per path, sized before the first worker starts; each written only by the worker of its
  // file, read by the command after the job.
  std::vector<FileOutcome> outcomes;
};

// The work for file `index`: read, turn by the entry's rotation, cut the pages, write them in the
// input's format under the first free names and record the outcome, checking `stop` between the
// stages. `job.outcomes` must already hold an element for `index`.
void transformFile(TransformJob& job, int32_t index, std::stop_token stop);

// What the job tells the dialog. Called on the workers' threads; an implementation must not wait
// for the user interface thread to answer.
class TransformPort {
 public:
  virtual ~TransformPort() = default;
  // How many files are in work, each time one starts: "multi thread : %d".
  virtual void threadCount(int32_t count) = 0;
  // The path of the file started last while it is the only one in work; an empty path clears the
  // line while several files are in work.
  virtual void startedPath(const std::filesystem::path& path) = 0;
  // The job has ended (after a stop too): the bar goes to `total` and the dialog closes.
  virtual void finished(int32_t total) = 0;
};

// Runs the job on the calling thread and returns when it has ended.
void runTransformJob(TransformJob& job, TransformPort& port, std::stop_token stop = {});

// Runs the job on a thread of its own. The job and the port must outlive this object, whose end
// waits for the job.
class TransformRun {
 public:
  TransformRun(TransformJob& job, TransformPort& port);
  TransformRun(const TransformRun&) = delete;
  TransformRun& operator=(const TransformRun&) = delete;
  ~TransformRun();

  // Stop: no further file is taken; the files in work end at their next stage.
  void requestStop();
  // Waits for the job to end. Safe to call more than once.
  void join();

 private:
  struct Progress;
  std::unique_ptr<Progress> progress_;
  std::unique_ptr<BackgroundJob> job_;
};

}  // namespace folivant
