#include "jobs/transform_job.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include "base/file_names.h"
#include "geometry/outline_locate.h"
#include "geometry/page_flatten.h"
#include "geometry/page_geometry.h"
#include "image/bmp_codec.h"
#include "image/file_io.h"
#include "image/jpeg_codec.h"
#include "image/load_image.h"
#include "image/png_codec.h"
#include "jobs/output_names.h"
#include "jobs/photo_reading.h"

namespace folivant {

namespace {

int32_t writePage(PageFormat format, FILE* stream, const DibImage& page, ImageError* error) {
  switch (format) {
    case PageFormat::kJpeg:
      return writeJpegStream(stream, page, error);
    case PageFormat::kPng:
      return writePngStream(stream, page, error);
    case PageFormat::kBmp:
      return writeBmpStream(stream, page, error);
    case PageFormat::kNone:
      break;
  }
  return fail(error, ImageError::kUnsupportedFormat);
}

// Writes one page into an output file with `write`, then gives it the first free page name. An
// output file that is not published (a failed write) is removed when it ends.
template <typename Writer>
PageOutcome writeAndPublish(const std::filesystem::path& folder, const SplitPath& input,
                            char letter, const Writer& write) {
  PageOutcome outcome;
  outcome.letter = letter;
  OutputFile file(folder);
  if (!file.ok()) {
    outcome.error = outputErrorFor(file.error());
    return outcome;
  }
  if (write(file.stream(), &outcome.error) == 0) return outcome;
  if (file.finishWriting() != 0) {
    outcome.error = ImageError::kWriteFailed;
    return outcome;
  }
  outcome.path = publishPage(file, folder, input.baseName, letter,
                             pageExtensionFor(input.extension), outcome.error);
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
        writeAndPublish(folder, input, kPageLetters[page], [&](FILE* stream, ImageError* error) {
          return writeJpegGrayRowsStream(
              stream, rows.width(), rows.height(),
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
  if (format == PageFormat::kJpeg && job.settings.grayscale != 0 && !job.flattening.any()) {
    writeGrayJpegPages(job, photo.get(), entry, folder, input, outcome);
    photo.reset();
    return;
  }
  ImageSlots pages;
  const int32_t cut = flattenPages(photo.get(), outlinePoints(entry), job.settings, pages,
                                   job.mapping, job.flattening);
  photo.reset();
  const OwnedDibImage images[] = {OwnedDibImage(pages.rotated), OwnedDibImage(pages.loaded)};
  for (int32_t page = 0; page < pageCount; ++page) {
    if (cut == 0) {
      outcome.pages.push_back({kPageLetters[page], {}, ImageError::kOutOfMemory});
      continue;
    }
    const DibImage& image = images[page].get();
    outcome.pages.push_back(writeAndPublish(
        folder, input, kPageLetters[page],
        [&](FILE* stream, ImageError* error) { return writePage(format, stream, image, error); }));
  }
}

// Gray JPEG pages read nothing of a pixel but its brightness; so does the threshold search, which
// finds the same points on the plane. Other searches (the edge finder) need the colours, and so
// do dewarped and whitened pages, which are cut whole between pixels.
// The name chose the page's format; the content, looked at only when it matters, chooses how the
// photograph is read (a PNG saved as .jpg is read whole).
bool needsOnlyBrightness(const TransformJob& job, PageFormat format,
                         const std::filesystem::path& path) {
  return format == PageFormat::kJpeg && job.settings.grayscale != 0 && !job.flattening.any() &&
         (job.locateOutline == nullptr ||
          job.locateOutline == static_cast<OutlineLocator>(locatePageOutline)) &&
         sniffImageFormat(path) == ImageFormat::kJpeg;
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

// How far the work on one file got.
enum class Stage { kUnreadable, kStopped, kWritten };

// Reads, searches and cuts one file from its brightness alone.
Stage transformBrightness(const TransformJob& job, const std::filesystem::path& path,
                          const std::filesystem::path& folder, const SplitPath& input,
                          const std::stop_token& stop, FileOutcome& outcome) {
  BrightnessPlane plane;
  const Expected<SizeAsRead, ImageError> read =
      readTurnedJpegBrightness(path, outcome.entry.rotation, plane);
  if (!read) {
    outcome.readError = read.error();
    return Stage::kUnreadable;
  }
  outcome.width = read->width;
  outcome.height = read->height;
  if (stop.stop_requested()) return Stage::kStopped;
  searchOutline(
      job, plane.width(), plane.height(),
      [&](PageEntry& entry) { (void)locatePageOutline(plane, job.settings.pageSplit, entry); },
      outcome.entry);
  if (stop.stop_requested()) return Stage::kStopped;
  writeGrayJpegPages(job, plane, outcome.entry, folder, input, outcome);
  return Stage::kWritten;
}

// Reads, searches and cuts one file as a 24-bit picture.
Stage transformPhoto(const TransformJob& job, const std::filesystem::path& path,
                     const std::filesystem::path& folder, const SplitPath& input, PageFormat format,
                     const std::stop_token& stop, FileOutcome& outcome) {
  Expected<TurnedPhoto, ImageError> read = readTurnedPhoto(path, outcome.entry.rotation);
  if (!read) {
    outcome.readError = read.error();
    return Stage::kUnreadable;
  }
  outcome.width = read->widthAsRead;
  outcome.height = read->heightAsRead;
  OwnedDibImage photo = std::move(read->image);
  if (stop.stop_requested()) return Stage::kStopped;
  searchOutline(
      job, dibWidth(photo.get()), dibHeight(photo.get()),
      [&](PageEntry& entry) {
        (void)job.locateOutline(photo.get(), job.settings.pageSplit, entry);
      },
      outcome.entry);
  if (stop.stop_requested()) return Stage::kStopped;
  cutAndWrite(job, photo, outcome.entry, format, folder, input, outcome);
  return Stage::kWritten;
}

// Reads, turns and cuts one file, recording everything in `outcome`.
void transformOne(const TransformJob& job, int32_t index, const std::stop_token& stop,
                  FileOutcome& outcome) {
  const std::filesystem::path& path = job.paths[static_cast<size_t>(index)];
  const SplitPath input = splitPath(path);
  const PageFormat format = pageFormatFor(input.extension);

  const auto at = static_cast<size_t>(index);
  outcome.entry = at < job.entries.size() ? job.entries[at] : PageEntry{};
  const std::filesystem::path folder =
      job.outputFolder.empty() ? defaultOutputFolder(path) : job.outputFolder;
  const Stage stage = needsOnlyBrightness(job, format, path)
                          ? transformBrightness(job, path, folder, input, stop, outcome)
                          : transformPhoto(job, path, folder, input, format, stop, outcome);
  if (stage == Stage::kUnreadable) {
    outcome.status = FileStatus::kUnreadable;
    return;
  }
  if (stage == Stage::kStopped) {
    outcome.status = FileStatus::kStopped;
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

// The job runner's progress in the dialog's terms.
class TransformProgress : public JobProgressPort {
 public:
  TransformProgress(TransformJob& job, TransformPort& port) : job_(job), port_(port) {}
  void fileStarted(int32_t index, int32_t inWork) override {
    port_.threadCount(inWork);
    // With several files at work no single path is "the" current one.
    port_.startedPath(inWork == 1 ? job_.paths[static_cast<size_t>(index)]
                                  : std::filesystem::path());
  }
  void fileFinished(int32_t, int32_t) override { job_.doneCount.fetch_add(1); }
  void finished(int32_t, int32_t total) override { port_.finished(total); }

 private:
  TransformJob& job_;
  TransformPort& port_;
};

FileWork transformWork(TransformJob& job) {
  return [&job](int32_t index, std::stop_token stop) { transformFile(job, index, stop); };
}

}  // namespace

void transformFile(TransformJob& job, int32_t index, std::stop_token stop) {
  FileOutcome& outcome = job.outcomes[static_cast<size_t>(index)];
  const auto start = std::chrono::steady_clock::now();
  transformOne(job, index, stop, outcome);
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void runTransformJob(TransformJob& job, TransformPort& port, std::stop_token stop) {
  job.outcomes.assign(job.paths.size(), FileOutcome{});
  TransformProgress progress(job, port);
  runFileJob(static_cast<int32_t>(job.paths.size()), job.workers, std::move(stop),
             transformWork(job), progress);
}

struct TransformRun::Progress : TransformProgress {
  using TransformProgress::TransformProgress;
};

TransformRun::TransformRun(TransformJob& job, TransformPort& port)
    : progress_(std::make_unique<Progress>(job, port)) {
  job.outcomes.assign(job.paths.size(), FileOutcome{});
  job_ = std::make_unique<BackgroundJob>(static_cast<int32_t>(job.paths.size()), job.workers,
                                         transformWork(job), *progress_);
}

TransformRun::~TransformRun() { join(); }

void TransformRun::requestStop() { job_->requestStop(); }

void TransformRun::join() { job_->join(); }

}  // namespace folivant
