#include "ui/scan_view.h"

#include <cstdio>

namespace folivant {

const char* stepText(ScanStep step) {
  return step == ScanStep::kReading ? kReadingText : kAnalyzingText;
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

void ScanViewPort::reanalysisStarted() { view_.setCaption(kReanalyseCaption); }

void ScanViewPort::fileInWork(const std::filesystem::path& path) {
  view_.setFileText(path.native());
}

void ScanViewPort::stepInWork(ScanStep step) { view_.setStepText(stepText(step)); }

void ScanViewPort::addRow(int32_t row, const std::string& fileName) { view_.addRow(row, fileName); }

void ScanViewPort::rowMeasured(int32_t row, const RowFacts& facts) {
  if (facts.read) view_.setCell(row, 1, imageSizeText(facts.width, facts.height));
  if (facts.status) {
    view_.setCell(row, 2, fileSizeText(facts.status->bytes));
    view_.setCell(row, 3, updateTimeText(facts.status->modified));
  }
}

void ScanViewPort::finished() { view_.finished(); }

}  // namespace folivant
