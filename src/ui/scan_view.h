// What the searching dialog and the file list show of a scan or re-analysis: the step texts, the
// re-analysis caption, the list's column texts, and the port that carries the scan job's values to
// the window. The job reports values; the words and formats are the window's.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <stop_token>
#include <string>

#include "jobs/scan_job.h"
#include "ui/folder_model.h"

namespace folivant {

inline constexpr const char* kReadingText = "Reading...";
inline constexpr const char* kAnalyzingText = "Analyzing...";
inline constexpr const char* kReanalyseCaption = "Rectangle Searching...";

const char* stepText(ScanStep step);  // "Reading..." or "Analyzing..."

// The list columns' texts.
std::string imageSizeText(int32_t width, int32_t height);  // "4000 x 3000"
std::string fileSizeText(int64_t bytes);                   // "123456"
std::string updateTimeText(std::time_t time);              // "2026/12/14 09:05:07", local time
// The text of column 1 (image size), 2 (file size) or 3 (update time) for what the scan learnt of
// a row; empty while it is not known (a file that could not be read has no image size).
std::string rowCellText(const RowFacts& facts, int32_t column);

// The searching dialog as texts. Called on the window's thread.
class ScanView {
 public:
  virtual ~ScanView() = default;
  virtual void setCaption(const std::string& caption) = 0;
  virtual void setFileText(const std::string& text) = 0;  // the file in work, full path (bytes)
  virtual void setStepText(const std::string& text) = 0;  // "Reading..." or "Analyzing..."
  virtual void finished() = 0;                            // the job has ended: close
};

// Runs `action` on the window's thread, after every action posted before it; never waits for it.
using PostToWindow = std::function<void(std::function<void()> action)>;

// The scan job's port for the window: every report is posted to the window's thread, where rows,
// outlines and facts go into the folder model (which the file list shows) and the step texts into
// the dialog. The end is posted last, so that the dialog closes only once every row is in.
class ScanViewPort : public ScanPort {
 public:
  // `stop` is the job's: a row the model cannot take stops the scan, since every later row would
  // be refused too.
  ScanViewPort(ScanView& view, FolderModel& model, PostToWindow post, std::stop_source stop)
      : view_(view), model_(model), post_(std::move(post)), stop_(std::move(stop)) {}
  void reanalysisStarted() override;
  void fileInWork(const std::filesystem::path& path) override;
  void stepInWork(ScanStep step) override;
  void addRow(int32_t row, const std::string& fileName) override;
  void entryFound(int32_t row, const PageEntry& entry) override;
  void rowMeasured(int32_t row, const RowFacts& facts) override;
  void finished() override;

 private:
  ScanView& view_;
  FolderModel& model_;
  PostToWindow post_;
  std::stop_source stop_;
};

}  // namespace folivant
