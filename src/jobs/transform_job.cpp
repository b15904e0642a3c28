#include "jobs/transform_job.h"

#include <algorithm>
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
    case PageFormat::kJpeg: return writeJpegFile(path, page, error);
    case PageFormat::kPng: return writePngFile(path, page, error);
    case PageFormat::kBmp: return writeBmpFile(path, page, error);
    case PageFormat::kNone: break;
  }
  return fail(error, ImageError::kUnsupportedFormat);
}

// Writes one page under a private name, then gives it the first free page name.
PageOutcome writeAndPublish(PageFormat format, const DibImage& page,
                            const std::filesystem::path& folder, const SplitPath& input,
                            char letter) {
  PageOutcome outcome;
  outcome.letter = letter;
  const std::string extension = pageExtensionFor(input.extension);
  const std::filesystem::path temporary = makePageTemporary(folder, input.baseName, outcome.error);
  if (temporary.empty()) return outcome;
  if (writePage(format, temporary, page, &outcome.error) == 0) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return outcome;
  }
  outcome.path = publishPage(temporary, folder, input.baseName, letter, extension, outcome.error);
  return outcome;
}

// Reads, turns and cuts one file, recording everything in `outcome`.
void transformOne(const TransformJob& job, int32_t index, FileOutcome& outcome) {
  const std::filesystem::path& path = job.paths[static_cast<size_t>(index)];
  const SplitPath input = splitPath(path);
  const PageFormat format = pageFormatFor(input.extension);
  const bool split = job.settings.pageSplit != 0;

  const PageEntry* stored = job.entries.entry(static_cast<size_t>(job.rows[index]));
  outcome.entry = stored != nullptr ? *stored : PageEntry{};
  OwnedDibImage photo = readTurnedPhoto(path, outcome.entry.rotation, &outcome.readError,
                                        &outcome.width, &outcome.height);
  if (photo.empty()) {
    outcome.status = FileStatus::kUnreadable;
    return;
  }
  if (job.searchOutline) {
    const int32_t rotation = outcome.entry.rotation;
    outcome.entry = initialPageEntry(dibWidth(photo.get()), dibHeight(photo.get()));
    outcome.entry.rotation = rotation;
    // Without the search's memory the page is cut from the whole frame, as for a photograph in
    // which nothing was found.
    (void)locatePageOutline(photo.get(), job.settings.pageSplit, outcome.entry);
  }

  ImageSlots pages;
  const int32_t cut = resamplePages(photo.get(), outlinePoints(outcome.entry), job.settings, pages);
  photo.reset();  // the photograph is not needed while the pages are written
  OwnedDibImage pageA(pages.rotated);
  OwnedDibImage pageB(pages.loaded);

  const std::filesystem::path folder =
      job.outputFolder.empty() ? defaultOutputFolder(path) : job.outputFolder;
  const char letters[] = {'a', 'b'};
  const OwnedDibImage* images[] = {&pageA, &pageB};
  bool allWritten = true;
  for (int32_t page = 0; page < (split ? 2 : 1); ++page) {
    PageOutcome result;
    result.letter = letters[page];
    if (cut == 0) {
      result.error = ImageError::kOutOfMemory;
    } else {
      result = writeAndPublish(format, images[page]->get(), folder, input, letters[page]);
    }
    allWritten = allWritten && !result.path.empty();
    outcome.pages.push_back(std::move(result));
  }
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
