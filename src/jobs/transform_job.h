// "Start Processing": every selected photograph becomes one page, or the two pages of a spread, in
// the output folder. A scheduler thread starts one worker per file, as many at a time as the
// machine has processors, waits for each batch before starting the next and stops between batches
// when asked. Each worker records what became of its file, so that the desktop program and the
// command line can tell the user which files could not be read and which pages not written.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "geometry/outline_locate.h"
#include "geometry/output_settings.h"
#include "geometry/page_entry.h"
#include "geometry/page_geometry.h"
#include "image/image_error.h"

namespace folivant {

// The number of processors, at least 1: the size of a batch.
int32_t processorCount();

enum class FileStatus : int32_t {
  kNotStarted,  // the job stopped before this file's batch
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
};

// The record of one run. The command fills `paths` and `rows` (and the options), runs the job,
// and reads `outcomes` once the scheduler has finished. `entries` and `settings` are only read
// while the job runs; nothing may change them then.
struct TransformJob {
  TransformJob(const PageEntryTable& entries, const OutputSettings& settings)
      : entries(entries), settings(settings) {}

  std::vector<std::filesystem::path> paths;  // full path of each file
  std::vector<int32_t> rows;                 // its row in `entries`, parallel to `paths`
  const PageEntryTable& entries;
  const OutputSettings& settings;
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
  int32_t batchSize = 0;  // threads per batch; 0: processorCount()
  // Called by the worker of file `index` once for each of its pages that was written, after all of
  // them are written and the photograph is released, so that work on a finished page (the command
  // line's text recognition) runs in the same workers without holding the photograph. Runs on
  // several worker threads at once; it must not throw. Empty: nothing is called.
  std::function<void(int32_t index, const PageOutcome& page)> pageWritten;

  std::atomic<int32_t> doneCount{0};        // files whose worker has finished
  std::atomic<int32_t> cancelRequested{0};  // Stop: no new batch starts
  // One per path, sized by the scheduler before the first worker starts; each written only by the
  // worker of its file, read by the command after the job.
  std::vector<FileOutcome> outcomes;
};

// The argument of one worker thread.
struct WorkerTask {
  int32_t index = 0;
  TransformJob* job = nullptr;
};

// The work for one file: read, turn by the entry's rotation, cut the pages, write them in the
// input's format under the first free names, record the outcome, and add 1 to `doneCount`
// whatever happened. `job.outcomes` must already hold an element for `index`. Returns 1.
int32_t transformFile(WorkerTask& task);

// What the scheduler tells the dialog. Called on the scheduler thread; an implementation must not
// wait for the user interface thread to answer.
class TransformPort {
 public:
  virtual ~TransformPort() = default;
  // A batch's count so far, after each start: "multi thread : %d".
  virtual void batchThreadCount(int32_t count) = 0;
  // The path of the worker started last; an empty path clears the line while a batch of more than
  // one file runs.
  virtual void startedPath(const std::filesystem::path& path) = 0;
  // The last batch has ended (after a stop too): the bar goes to `total` and the dialog closes.
  virtual void finished(int32_t total) = 0;
};

// The scheduler: runs the batches on the calling thread and returns when the last one has ended.
void runTransformBatches(TransformJob& job, TransformPort& port);

// Runs runTransformBatches on a thread of its own. The job and the port must outlive this object,
// whose end waits for the scheduler thread.
class TransformRun {
 public:
  TransformRun(TransformJob& job, TransformPort& port);
  TransformRun(const TransformRun&) = delete;
  TransformRun& operator=(const TransformRun&) = delete;
  ~TransformRun();

  // Stop: no further batch starts; the running one finishes its files.
  void requestStop();
  // Waits for the scheduler thread to end. Safe to call more than once.
  void join();

 private:
  TransformJob& job_;
  std::thread scheduler_;
};

}  // namespace folivant
