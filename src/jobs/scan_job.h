// The folder scan and the re-analysis: the two jobs behind the window's searching dialog. The
// scan lists a folder's image files, adds a list row for each, reads each photograph and finds its
// outline; the re-analysis runs the outline search again over every row after the page split
// changed. Both run on a thread of their own and talk to the dialog and the list only through a
// port, so the same code serves the desktop program, the command line and the tests.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "geometry/outline_locate.h"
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
  // The turn the camera's EXIF Orientation asks for (0 without one), so that the camera's turn can
  // be added to or taken from the row's rotation when the user switches it on or off.
  int32_t cameraRotation = 0;
};

// What a scan or re-analysis reports, as values: the job keeps no rows of its own, the window
// stores what it is told. Called on the job's threads (a re-analysis calls from several at once);
// an implementation forwards to the window's thread, in order, without waiting for it.
class ScanPort {
 public:
  virtual ~ScanPort() = default;
  virtual void reanalysisStarted() = 0;  // first, and only for a re-analysis
  virtual void fileInWork(const std::filesystem::path& path) = 0;
  virtual void stepInWork(ScanStep step) = 0;
  // Scan: a row for the file name (bytes as listed), rows numbered from 0 in listing order; the
  // row's entry is all zero until an outline is found.
  virtual void addRow(int32_t row, const std::string& fileName) = 0;
  // The outline found for the row: the whole entry, never half of one.
  virtual void entryFound(int32_t row, const PageEntry& entry) = 0;
  virtual void rowMeasured(int32_t row, const RowFacts& facts) = 0;
  virtual void finished() = 0;  // the job has ended: close the dialog
};

// A row to search again: its file name (bytes as listed) and a copy of its entry as it was when
// the re-analysis began (the rotation it is searched in).
struct RowToSearch {
  std::string name;
  PageEntry entry;
};

enum class ScanMode : int32_t { kScan = 0, kReanalyse = 1 };

// The record of one scan or re-analysis. The command fills it, runs the job and reads it back once
// the job has ended; the rows found and the outlines searched reach the window through the port.
struct ScanJob {
  std::filesystem::path folder;
  int32_t splitPages = 1;
  ScanMode mode = ScanMode::kScan;
  // Re-analysis: every list row, in list order.
  std::vector<RowToSearch> rows;
  // Stop: the scan ends after the file in work, the re-analysis at the next step of each row in
  // work; rows not reached keep what they had.
  std::stop_source stop;
  // Re-analysis: rows searched at a time (0: one per processor). The scan takes its files one
  // after the other, so that rows appear in listing order.
  int32_t workers = 0;
  // Scan: why the folder could not be listed; empty when it was.
  std::error_code listError;
  // The outline search both jobs run: the threshold search unless the window chose another.
  OutlineLocator locateOutline = locatePageOutline;
  // Scan: each row starts in the turn its camera's EXIF Orientation asks for, and is searched so.
  bool cameraOrientation = false;
};

// The scan, on the calling thread: reports one row per image file of `folder`, in listing order,
// with the outline found in it (turned as the camera asks when `cameraOrientation` is set), until the folder is done or a stop is requested (the file in work
// is finished first). An unreadable file keeps its row, with no image size and an all-zero entry.
void scanFolderThread(ScanJob& job, ScanPort& port);

// The re-analysis, on the calling thread: for each row, reads its file, turns it by the entry's
// rotation and searches the outline again from that entry (corners, and the fold ends when
// `splitPages` is set), on the job runner's workers, and reports what it found. A row whose file
// cannot be read gets no report; neither do rows after a stop.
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
