#include "jobs/scan_job.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "base/file_names.h"
#include "geometry/outline_locate.h"
#include "image/load_image.h"
#include "jobs/photo_reading.h"

namespace folivant {

namespace {

bool isImageExtension(std::string_view extension) {
  return imageFormatForExtension(extension) != ImageFormat::kNone;
}

void fillStatusCells(ScanPort& port, int32_t row, const std::filesystem::path& path) {
  // A file that vanished since it was listed gets no values it did not have.
  const std::optional<FileStatusInfo> status = readFileStatus(path);
  if (!status) return;
  port.setCell(row, 2, fileSizeText(status->bytes));
  port.setCell(row, 3, updateTimeText(status->modified));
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
    std::error_code statusError;
    if (!it->is_regular_file(statusError) || statusError) continue;
    const uintmax_t size = it->file_size(statusError);
    if (statusError || size == 0) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end(), listsBefore);
  return listing;
}

std::string imageSizeText(int32_t width, int32_t height) {
  char text[32];
  std::snprintf(text, sizeof text, "%d x %d", width, height);
  return text;
}

std::string fileSizeText(int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(bytes));
  return text;
}

std::string updateTimeText(std::time_t time) {
  std::tm local{};
  if (::localtime_r(&time, &local) == nullptr) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::optional<FileStatusInfo> readFileStatus(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileStatusInfo{static_cast<int64_t>(status.st_size), status.st_mtime};
}

namespace {

// Stores `found` as row `row`'s entry under the job's entry lock, if it has one: the window's
// thread may read the entries meanwhile (a resize recomputes the preview's handles from them).
void storeEntry(ScanJob& job, size_t row, const PageEntry& found) {
  std::unique_lock<std::mutex> hold;
  if (job.entriesLock != nullptr) hold = std::unique_lock<std::mutex>(*job.entriesLock);
  if (PageEntry* entry = job.entries.entry(row)) *entry = found;
}

}  // namespace

void scanFolderThread(ScanJob& job, ScanPort& port) {
  ImageFileListing listing = listImageFiles(job.folder);
  job.listError = listing.error;
  for (const std::string& name : listing.names) {
    if (job.cancelRequested.load() != 0) break;
    const auto row = static_cast<int32_t>(job.entries.count());
    // The entry comes first: without memory for it the scan ends here, before the list gains a
    // row that no entry would stand for.
    bool appended = false;
    {
      std::unique_lock<std::mutex> hold;
      if (job.entriesLock != nullptr) hold = std::unique_lock<std::mutex>(*job.entriesLock);
      appended = job.entries.append(PageEntry{});  // all zero for a file that cannot be read
    }
    if (!appended) break;
    port.addRow(row, name);
    const std::filesystem::path path = job.folder / name;
    port.setFileText(path.string());
    port.setStepText(kReadingText);

    const OwnedDibImage photo = readTurnedPhoto(path, 0);
    if (!photo.empty()) {
      port.setStepText(kAnalyzingText);
      PageEntry entry = initialPageEntry(dibWidth(photo.get()), dibHeight(photo.get()));
      (void)locatePageOutline(photo.get(), job.splitPages, entry);
      storeEntry(job, static_cast<size_t>(row), entry);
      port.setCell(row, 1, imageSizeText(dibWidth(photo.get()), dibHeight(photo.get())));
    }
    fillStatusCells(port, row, path);
  }
  port.finished();
}

void reanalyseThread(ScanJob& job, ScanPort& port) {
  port.setCaption(kReanalyseCaption);
  const auto count = static_cast<int32_t>(job.rowNames.size());
  for (int32_t row = 0; row < count; ++row) {
    if (job.cancelRequested.load() != 0) break;
    const PageEntry* stored = job.entries.entry(static_cast<size_t>(row));
    if (stored == nullptr) break;
    // Searched in a copy and stored whole, so that nobody sees half an outline.
    PageEntry entry = *stored;
    const std::filesystem::path path = job.folder / job.rowNames[static_cast<size_t>(row)];
    port.setFileText(path.string());
    port.setStepText(kReadingText);
    OwnedDibImage photo = readTurnedPhoto(path, entry.rotation);
    if (photo.empty()) continue;
    port.setStepText(kAnalyzingText);
    (void)locatePageOutline(photo.get(), job.splitPages, entry);
    storeEntry(job, static_cast<size_t>(row), entry);
  }
  port.finished();
}

ScanRun::ScanRun(ScanJob& job, ScanPort& port) : job_(job) {
  job.cancelRequested.store(0);
  auto body = [&job, &port] {
    if (job.mode == ScanMode::kReanalyse) {
      reanalyseThread(job, port);
    } else {
      scanFolderThread(job, port);
    }
  };
  try {
    thread_ = std::thread(body);
  } catch (const std::system_error&) {
    body();  // no thread to be had: the job runs here, and the dialog learns of its end as usual
  }
}

ScanRun::~ScanRun() { join(); }

void ScanRun::requestStop() { job_.cancelRequested.store(1); }

void ScanRun::join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace folivant
