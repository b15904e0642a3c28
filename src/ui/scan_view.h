// What the searching dialog and the file list show of a scan or re-analysis: the step texts, the
// re-analysis caption, the list's column texts, and the adapter that turns the scan job's values
// into them. The job reports values; the words and formats are the window's.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "jobs/scan_job.h"

namespace folivant {

inline constexpr const char* kReadingText = "Reading...";
inline constexpr const char* kAnalyzingText = "Analyzing...";
inline constexpr const char* kReanalyseCaption = "Rectangle Searching...";

const char* stepText(ScanStep step);  // "Reading..." or "Analyzing..."

// The list columns' texts.
std::string imageSizeText(int32_t width, int32_t height);  // "4000 x 3000"
std::string fileSizeText(int64_t bytes);                   // "123456"
std::string updateTimeText(std::time_t time);              // "2026/12/14 09:05:07", local time

// The dialog and the list as texts. Called on the job's threads, like the port it is fed by.
class ScanView {
 public:
  virtual ~ScanView() = default;
  virtual void setCaption(const std::string& caption) = 0;
  virtual void setFileText(const std::string& text) = 0;  // the file in work, full path (bytes)
  virtual void setStepText(const std::string& text) = 0;  // "Reading..." or "Analyzing..."
  virtual void addRow(int32_t row, const std::string& fileName) = 0;
  virtual void setCell(int32_t row, int32_t column, const std::string& text) = 0;  // columns 1..3
  virtual void finished() = 0;
};

// Feeds a view from the scan job's port.
class ScanViewPort : public ScanPort {
 public:
  explicit ScanViewPort(ScanView& view) : view_(view) {}
  void reanalysisStarted() override;
  void fileInWork(const std::filesystem::path& path) override;
  void stepInWork(ScanStep step) override;
  void addRow(int32_t row, const std::string& fileName) override;
  void rowMeasured(int32_t row, const RowFacts& facts) override;
  void finished() override;

 private:
  ScanView& view_;
};

}  // namespace folivant
