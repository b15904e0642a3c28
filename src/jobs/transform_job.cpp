#include "jobs/transform_job.h"

#include <algorithm>
#include <functional>
#include <system_error>

#include "base/file_names.h"
#include "geometry/outline_locate.h"
#include "geometry/page_geometry.h"
#include "image/bmp_codec.h"
#include "image/jpeg_codec.h"
#include "image/png_codec.h"
#include "jobs/output_names.h"
#include "jobs/photo_reading.h"

namespace folivant {

namespace {

int32_t writePage(PageFormat format, const std::filesystem::path& path, const DibImage& page,
                  ImageError* error) {
  switch (format) {
    case PageFormat::kJpeg:
      return writeJpegFile(path, page, error);
    case PageFormat::kPng:
      return writePngFile(path, page, error);
    case PageFormat::kBmp:
      return writeBmpFile(path, page, error);
    case PageFormat::kNone:
      break;
  }
  return fail(error, ImageError::kUnsupportedFormat);
}

// Writes one page under a private name with `write`, then gives it the first free page name.
template <typename Writer>
PageOutcome writeAndPublish(const std::filesystem::path& folder, const SplitPath& input,
                            char letter, const Writer& write) {
  PageOutcome outcome;
  outcome.letter = letter;
  const std::string extension = pageExtensionFor(input.extension);
  const std::filesystem::path temporary = makePageTemporary(folder, input.baseName, outcome.error);
  if (temporary.empty()) return outcome;
  if (write(temporary, &outcome.error) == 0) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return outcome;
  }
  outcome.path = publishPage(temporary, folder, input.baseName, letter, extension, outcome.error);
  return outcome;
}

constexpr char kPageLetters[] = {'a', 'b'};

// Gray JPEG pages are cut, treated and encoded a row at a time, straight from the photograph or
// its brightness plane: the encoder makes the very file of the 24-bit page without that page ever
// being in memory.
template <typename Source>
void writeGrayJpegPages(const TransformJob& job, const Source& source, const PageEntry& entry,
                        const std::filesystem::path& folder, const SplitPath& input,
                        FileOutcome& outcome) {
  const int32_t pageCount = job.settings.pageSplit != 0 ? 2 : 1;
  const OutlinePoints points = outlinePoints(entry);
  for (int32_t page = 0; page < pageCount; ++page) {
    GrayPageRows rows;
    if (!rows.start(source, points, job.settings, page, job.mapping)) {
      outcome.pages.push_back({kPageLetters[page], {}, ImageError::kOutOfMemory});
      continue;
    }
    outcome.pages.push_back(
        writeAndPublish(folder, input, kPageLetters[page],
                        [&](const std::filesystem::path& path, ImageError* error) {
                          return writeJpegGrayRows(
                              path, rows.width(), rows.height(),
                              [&rows](uint8_t* values) { rows.nextRow(values); }, error);
                        }));
  }
}

// Cuts the pages and writes them, recording each page's outcome. The photograph is released as
// soon as the pages are cut: it is not needed while they are written.
void cutAndWrite(const TransformJob& job, OwnedDibImage& photo, const PageEntry& entry,
                 PageFormat format, const std::filesystem::path& folder, const SplitPath& input,
                 FileOutcome& outcome) {
  const int32_t pageCount = job.settings.pageSplit != 0 ? 2 : 1;
  if (format == PageFormat::kJpeg && job.settings.grayscale != 0) {
    writeGrayJpegPages(job, photo.get(), entry, folder, input, outcome);
    photo.reset();
    return;
  }
  ImageSlots pages;
  const int32_t cut =
      resamplePages(photo.get(), outlinePoints(entry), job.settings, pages, job.mapping);
  photo.reset();
  const OwnedDibImage images[] = {OwnedDibImage(pages.rotated), OwnedDibImage(pages.loaded)};
  for (int32_t page = 0; page < pageCount; ++page) {
    if (cut == 0) {
      outcome.pages.push_back({kPageLetters[page], {}, ImageError::kOutOfMemory});
      continue;
    }
    const DibImage& image = images[page].get();
    outcome.pages.push_back(
        writeAndPublish(folder, input, kPageLetters[page],
                        [&](const std::filesystem::path& path, ImageError* error) {
                          return writePage(format, path, image, error);
                        }));
  }
}

// Gray JPEG pages read nothing of a pixel but its brightness; so does the threshold search, which
// finds the same points on the plane. Other searches (the edge finder) need the colours.
bool needsOnlyBrightness(const TransformJob& job, PageFormat format) {
  return format == PageFormat::kJpeg && job.settings.grayscale != 0 &&
         (job.locateOutline == nullptr ||
          job.locateOutline == static_cast<OutlineLocator>(locatePageOutline));
}

// The entry's outline replaced by a fresh search of the photograph (turned by the entry's
// rotation), when the job searches.
void searchOutline(const TransformJob& job, int32_t width, int32_t height,
                   const std::function<void(PageEntry&)>& search, PageEntry& entry) {
  if (job.locateOutline == nullptr) return;
  const int32_t rotation = entry.rotation;
  entry = initialPageEntry(width, height);
  entry.rotation = rotation;
  // Without the search's memory the page is cut from the whole frame, as for a photograph in
  // which nothing was found.
  search(entry);
}

// Reads, searches and cuts one file from its brightness alone; false when it cannot be read.
bool transformBrightness(const TransformJob& job, const std::filesystem::path& path,
                         const std::filesystem::path& folder, const SplitPath& input,
                         FileOutcome& outcome) {
  BrightnessPlane plane;
  if (readTurnedJpegBrightness(path, outcome.entry.rotation, plane, &outcome.readError,
                               &outcome.width, &outcome.height) == 0) {
    return false;
  }
  searchOutline(
      job, plane.width(), plane.height(),
      [&](PageEntry& entry) { (void)locatePageOutline(plane, job.settings.pageSplit, entry); },
      outcome.entry);
  writeGrayJpegPages(job, plane, outcome.entry, folder, input, outcome);
  return true;
}

// Reads, searches and cuts one file as a 24-bit picture; false when it cannot be read.
bool transformPhoto(const TransformJob& job, const std::filesystem::path& path,
                    const std::filesystem::path& folder, const SplitPath& input, PageFormat format,
                    FileOutcome& outcome) {
  OwnedDibImage photo = readTurnedPhoto(path, outcome.entry.rotation, &outcome.readError,
                                        &outcome.width, &outcome.height);
  if (photo.empty()) return false;
  searchOutline(
      job, dibWidth(photo.get()), dibHeight(photo.get()),
      [&](PageEntry& entry) {
        (void)job.locateOutline(photo.get(), job.settings.pageSplit, entry);
      },
      outcome.entry);
  cutAndWrite(job, photo, outcome.entry, format, folder, input, outcome);
  return true;
}

// Reads, turns and cuts one file, recording everything in `outcome`.
void transformOne(const TransformJob& job, int32_t index, FileOutcome& outcome) {
  const std::filesystem::path& path = job.paths[static_cast<size_t>(index)];
  const SplitPath input = splitPath(path);
  const PageFormat format = pageFormatFor(input.extension);

  const PageEntry* stored = job.entries.entry(static_cast<size_t>(job.rows[index]));
  outcome.entry = stored != nullptr ? *stored : PageEntry{};
  const std::filesystem::path folder =
      job.outputFolder.empty() ? defaultOutputFolder(path) : job.outputFolder;
  const bool read = needsOnlyBrightness(job, format)
                        ? transformBrightness(job, path, folder, input, outcome)
                        : transformPhoto(job, path, folder, input, format, outcome);
  if (!read) {
    outcome.status = FileStatus::kUnreadable;
    return;
  }
  if (job.pageWritten) {
    for (const PageOutcome& page : outcome.pages) {
      if (!page.path.empty()) job.pageWritten(index, page);
    }
  }
  bool allWritten = true;
  for (const PageOutcome& page : outcome.pages) allWritten = allWritten && !page.path.empty();
  outcome.status = allWritten ? FileStatus::kDone : FileStatus::kPageFailed;
}

}  // namespace

int32_t processorCount() {
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : static_cast<int32_t>(std::min<unsigned>(count, 1024));
}

int32_t transformFile(WorkerTask& task) {
  TransformJob& job = *task.job;
  transformOne(job, task.index, job.outcomes[static_cast<size_t>(task.index)]);
  job.doneCount.fetch_add(1);
  return 1;
}

void runTransformBatches(TransformJob& job, TransformPort& port) {
  const auto total = static_cast<int32_t>(job.paths.size());
  const int32_t n = job.batchSize > 0 ? job.batchSize : processorCount();
  job.outcomes.assign(job.paths.size(), FileOutcome{});

  std::vector<WorkerTask> tasks(static_cast<size_t>(n));
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(n));
  int32_t next = 0;
  while (next < total) {
    int32_t count = 0;
    do {
      WorkerTask& task = tasks[static_cast<size_t>(count)];
      task = WorkerTask{next, &job};
      try {
        threads.emplace_back(transformFile, std::ref(task));
      } catch (const std::system_error&) {
        // No thread to be had: the file is done here, so the batch and the count still complete.
        transformFile(task);
      }
      ++count;
      port.batchThreadCount(count);
      port.startedPath(job.paths[static_cast<size_t>(next)]);
      ++next;
    } while (next < total && count < n);
    // With several files at work no single path is "the" current one.
    if (count > 1) port.startedPath({});
    for (std::thread& thread : threads) thread.join();
    threads.clear();
    if (job.cancelRequested.load() != 0) break;
  }
  port.finished(total);
}

TransformRun::TransformRun(TransformJob& job, TransformPort& port) : job_(job) {
  job.cancelRequested.store(0);
  try {
    scheduler_ = std::thread([&job, &port] { runTransformBatches(job, port); });
  } catch (const std::system_error&) {
    runTransformBatches(job, port);  // no thread: the caller waits, but the run is complete
  }
}

TransformRun::~TransformRun() { join(); }

void TransformRun::requestStop() { job_.cancelRequested.store(1); }

void TransformRun::join() {
  if (scheduler_.joinable()) scheduler_.join();
}

}  // namespace folivant
