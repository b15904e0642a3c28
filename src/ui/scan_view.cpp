/*
 * Formats scan results as text and carries the scan job's reports to the window. Each ScanViewPort
 * method only packs its values into an action and posts it; the view and the model are touched
 * when that action runs. The actions hold a pointer to the port, so it has to outlive them.
 */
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
  // A time that cannot be expressed as a calendar date gives an empty text.
  if (::localtime_r(&time, &local) == nullptr) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string rowCellText(const RowFacts& facts, int32_t column) {
  switch (column) {
    case 1:
      // Read state and file status are tested separately, so an unreadable file can still show its
      // size and time.
      return facts.read ? imageSizeText(facts.width, facts.height) : std::string();
    case 2:
      return facts.status ? fileSizeText(facts.status->bytes) : std::string();
    case 3:
      return facts.status ? updateTimeText(facts.status->modified) : std::string();
    default:
      return {};
  }
}

void ScanViewPort::reanalysisStarted() {
  post_([this] { view_.setCaption(kReanalyseCaption); });
}

void ScanViewPort::fileInWork(const std::filesystem::path& path) {
  // The text is copied into the action because `path` is only a reference, and the action may run
  // after this call returns.
  post_([this, text = path.native()] { view_.setFileText(text); });
}

void ScanViewPort::stepInWork(ScanStep step) {
  post_([this, step] { view_.setStepText(stepText(step)); });
}

void ScanViewPort::addRow(int32_t row, const std::string& fileName) {
  // The lambda is mutable so that the captured name can be moved into the model.
  post_([this, row, name = fileName]() mutable {
    if (!model_.addRow(row, std::move(name))) stop_.request_stop();
  });
}

void ScanViewPort::entryFound(int32_t row, const PageEntry& entry) {
  post_([this, row, entry] { model_.setEntry(row, entry); });
}

void ScanViewPort::rowMeasured(int32_t row, const RowFacts& facts) {
  post_([this, row, facts] { model_.setFacts(row, facts); });
}

void ScanViewPort::finished() {
  post_([this] { view_.finished(); });
}

}  // namespace folivant
