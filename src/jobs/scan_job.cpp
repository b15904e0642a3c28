/*
 * Walks a folder or a given set of rows, reads each photograph turned and searches it for an
 * outline. ScanRun chooses the pass from the job's mode and starts it; each pass hands runFileJob
 * a callback that works on one row and sends its values out through the port. The job's stop
 * source links the caller to the running pass. Job and port are held by reference, so both must
 * outlive the run, and listError is written on the job's thread, so it is read after join.
 */
#include "jobs/scan_job.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "base/file_names.h"
#include "geometry/outline_locate.h"
#include "image/exif_orientation.h"
#include "image/load_image.h"
#include "jobs/job_runner.h"
#include "jobs/photo_reading.h"

namespace folivant {

namespace {

bool isImageExtension(std::string_view extension) {
  return imageFormatForExtension(extension) != ImageFormat::kNone;
}

}  // namespace

ImageFileListing listImageFiles(const std::filesystem::path& folder) {
  ImageFileListing listing;
  std::vector<std::string>& names = listing.names;
  std::error_code& error = listing.error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return listing;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    if (!isImageExtension(fileExtension(name))) continue;
    // A separate error code per entry: one unreadable entry is skipped without marking the whole
    // listing as failed.
    std::error_code statusError;
    if (!it->is_regular_file(statusError) || statusError) continue;
    const uintmax_t size = it->file_size(statusError);
    if (statusError || size == 0) continue;
    names.push_back(name);
  }
  // Directory order is unspecified; the position after this sort becomes the row number.
  std::sort(names.begin(), names.end(), listsBefore);
  return listing;
}

std::optional<FileStatusInfo> readFileStatus(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileStatusInfo{static_cast<int64_t>(status.st_size), status.st_mtime};
}

void scanFolderThread(ScanJob& job, ScanPort& port) {
  ImageFileListing listing = listImageFiles(job.folder);
  job.listError = listing.error;
  JobProgressPort quiet;
  // One worker: rows are reported in listing order, and each file is finished once begun.
  runFileJob(
      static_cast<int32_t>(listing.names.size()), 1, job.stop.get_token(),
      [&](int32_t row, std::stop_token) {
        const std::string& name = listing.names[static_cast<size_t>(row)];
        port.addRow(row, name);
        const std::filesystem::path path = job.folder / name;
        port.fileInWork(path);
        port.stepInWork(ScanStep::kReading);

        RowFacts facts;
        facts.cameraRotation = exifRotation(path);
        const int32_t rotation = job.cameraOrientation ? facts.cameraRotation : 0;
        const Expected<TurnedPhoto, ImageError> read = readTurnedPhoto(path, rotation);
        if (read) {
          const OwnedDibImage& photo = read->image;
          // The size before the turn, while the entry below starts from the turned picture: a 4000
          // x 3000 photograph given a quarter turn reports 4000 x 3000 but searches 3000 x 4000.
          const int32_t width = read->widthAsRead, height = read->heightAsRead;
          port.stepInWork(ScanStep::kAnalyzing);
          PageEntry entry = initialPageEntry(dibWidth(photo.get()), dibHeight(photo.get()));
          entry.rotation = rotation;
          (void)job.locateOutline(photo.get(), job.splitPages, entry);
          port.entryFound(row, entry);
          facts.read = true;
          facts.width = width;
          facts.height = height;
        }
        // A file that vanished since it was listed gets no values it did not have.
        facts.status = readFileStatus(path);
        // Sent for an unreadable file too, with read false and both sizes 0.
        port.rowMeasured(row, facts);
      },
      quiet);
  port.finished();
}

void reanalyseThread(ScanJob& job, ScanPort& port) {
  port.reanalysisStarted();
  JobProgressPort quiet;
  runFileJob(
      static_cast<int32_t>(job.rows.size()), job.workers, job.stop.get_token(),
      [&](int32_t row, std::stop_token stop) {
        const RowToSearch& given = job.rows[static_cast<size_t>(row)];
        const std::filesystem::path path = job.folder / given.name;
        port.fileInWork(path);
        port.stepInWork(ScanStep::kReading);
        const Expected<TurnedPhoto, ImageError> read = readTurnedPhoto(path, given.entry.rotation);
        // Returning without a report leaves the row with the entry it had.
        if (!read || stop.stop_requested()) return;
        const OwnedDibImage& photo = read->image;
        port.stepInWork(ScanStep::kAnalyzing);
        // A copy, so job.rows stays as given; the search starts from the row's present entry and
        // keeps its rotation.
        PageEntry entry = given.entry;
        (void)job.locateOutline(photo.get(), job.splitPages, entry);
        if (stop.stop_requested()) return;
        port.entryFound(row, entry);
      },
      quiet);
  port.finished();
}

ScanRun::ScanRun(ScanJob& job, ScanPort& port) : job_(job) {
  auto body = [&job, &port] {
    if (job.mode == ScanMode::kReanalyse) {
      reanalyseThread(job, port);
    } else {
      scanFolderThread(job, port);
    }
  };
  try {
    // The thread gets a copy of body, so the original can still be called if the start fails.
    thread_ = std::jthread(body);
  } catch (const std::system_error&) {
    body();  // no thread to be had: the job runs here, and the dialog learns of its end as usual
  }
}

// Waits without asking for a stop: unless requestStop came first, the job runs to its end.
ScanRun::~ScanRun() { join(); }

// The body takes no token from the jthread, so only the job's own source reaches the workers.
void ScanRun::requestStop() { job_.stop.request_stop(); }

void ScanRun::join() {
  // Not joinable after an earlier join or when the job ran in the constructor; then there is
  // nothing to wait for.
  if (thread_.joinable()) thread_.join();
}

}  // namespace folivant
