// The folder scan and the re-analysis: the two jobs behind the window's searching dialog. The
// scan lists a folder's image files, adds a list row for each, reads each photograph and finds its
// outline; the re-analysis runs the outline search again over every row after the page split
// changed. Both run on a thread of their own and talk to the dialog and the list only through a
// port, so the same code serves the desktop program, the command line and the tests.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "geometry/page_entry.h"

namespace folivant {

// The names of the image files in `folder` in listing order: "." and "..", folders, files of 0
// bytes, anything that is not a regular file (a broken link, a pipe) and every extension other
// than .jpg .jpeg .png .gif .bmp (any case) are left out. When the folder cannot be listed, or the
// listing breaks off, `error` says why and `names` holds what was listed before.
struct ImageFileListing {
  std::vector<std::string> names;
  std::error_code error;
};
ImageFileListing listImageFiles(const std::filesystem::path& folder);

// Size and time of last change of the file at `path`, when its status can be read.
struct FileStatusInfo {
  int64_t bytes = 0;
  std::time_t modified = 0;
};
std::optional<FileStatusInfo> readFileStatus(const std::filesystem::path& path);

// The step a file is in.
enum class ScanStep : int32_t { kReading, kAnalyzing };

// What the scan learnt of a row's file: its pixel size when it could be read, its size in bytes
// and time of last change when its status could be read.
struct RowFacts {
  bool read = false;
  int32_t width = 0, height = 0;
  std::optional<FileStatusInfo> status;
};

// What a scan or re-analysis reports, as values; the window turns them into its texts. Called on
// the job's threads; an implementation forwards to the window's thread without waiting for it.
class ScanPort {
 public:
  virtual ~ScanPort() = default;
  virtual void reanalysisStarted() = 0;  // first, and only for a re-analysis
  virtual void fileInWork(const std::filesystem::path& path) = 0;
  virtual void stepInWork(ScanStep step) = 0;
  // Scan: a row for the file name (bytes as listed), in listing order.
  virtual void addRow(int32_t row, const std::string& fileName) = 0;
  virtual void rowMeasured(int32_t row, const RowFacts& facts) = 0;
  virtual void finished() = 0;  // the job has ended: close the dialog
};

enum class ScanMode : int32_t { kScan = 0, kReanalyse = 1 };

// The record of one scan or re-analysis. The command fills it, runs the job and reads it back once
// the job has ended. While the job runs it is the only writer of `entries`, and writes each entry
// whole under `entriesLock`.
struct ScanJob {
  explicit ScanJob(PageEntryTable& entries) : entries(entries) {}

  std::filesystem::path folder;
  int32_t splitPages = 1;
  PageEntryTable& entries;
  // Taken while the job changes `entries`, when the window's thread reads them meanwhile (the
  // preview pane's lock); null when nobody does.
  std::mutex* entriesLock = nullptr;
  ScanMode mode = ScanMode::kScan;
  // Re-analysis: the file name of every list row, row by row, as the list shows them.
  std::vector<std::string> rowNames;
  // Stop: the scan ends after the file in work, the re-analysis at the next step of each row in
  // work; rows not reached keep what they had.
  std::stop_source stop;
  // Re-analysis: rows searched at a time (0: one per processor). The scan takes its files one
  // after the other, so that rows appear in listing order.
  int32_t workers = 0;
  // Scan: why the folder could not be listed; empty when it was.
  std::error_code listError;
};

// The scan (on the calling thread): appends one row and one entry per image file of `folder`, in listing order, until the
// folder is done or a stop is requested (the file in work is finished first). An unreadable file
// keeps its row, with an empty image size and an all-zero entry. Runs on the calling thread.
void scanFolderThread(ScanJob& job, ScanPort& port);

// The re-analysis (on the calling thread): for each row, reads its file, turns it by the entry's rotation and searches the
// outline again into that entry (corners, and the fold ends when `splitPages` is set), on the job
// runner's workers. A row whose file cannot be read keeps its entry; so do rows after a stop.
void reanalyseThread(ScanJob& job, ScanPort& port);

// Runs the job of `job.mode` on a thread of its own; the end of this object waits for it.
class ScanRun {
 public:
  ScanRun(ScanJob& job, ScanPort& port);
  ScanRun(const ScanRun&) = delete;
  ScanRun& operator=(const ScanRun&) = delete;
  ~ScanRun();
  void requestStop();
  void join();

 private:
  ScanJob& job_;
  std::jthread thread_;
};

}  // namespace folivant
