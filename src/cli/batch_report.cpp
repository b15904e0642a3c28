/*
 * Builds JSON lines about inputs and appends them to a report file through a POSIX descriptor. A
 * report line reuses the outline object made earlier, if there is one, and is turned into text by
 * the same one-line dump. The file object goes through open, append and close in that order; the
 * first write error is remembered and surfaces at close.
 */
#include "cli/batch_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "base/file_names.h"
#include "jobs/output_names.h"

namespace folivant::cli {

namespace {

// A strict dump throws type_error on invalid UTF-8, so the JSON library itself serves as the
// validator.
bool isUtf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t count = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k) {
      group = group << 8 | (k < count ? static_cast<uint8_t>(bytes[i + k]) : 0u);
    }
    for (size_t k = 0; k < 4; ++k) {
      // `count` bytes yield count + 1 digits and the rest is padding: the single byte "M" (77)
      // gives indices 19 and 16, so "TQ==".
      text += k <= count ? kDigits[(group >> (18 - 6 * k)) & 63] : '=';
    }
  }
  return text;
}

}  // namespace

nlohmann::ordered_json outlineJson(int32_t width, int32_t height, const PageEntry& entry) {
  auto point = [](const Point& p) { return nlohmann::ordered_json::array({p.x, p.y}); };
  nlohmann::ordered_json outline;
  outline["width"] = width;
  outline["height"] = height;
  outline["rotation"] = entry.rotation;
  outline["topLeft"] = point(entry.topLeft);
  outline["bottomLeft"] = point(entry.bottomLeft);
  outline["bottomRight"] = point(entry.bottomRight);
  outline["topRight"] = point(entry.topRight);
  outline["foldTop"] = point(entry.foldTop);
  outline["foldBottom"] = point(entry.foldBottom);
  return outline;
}

std::string jsonLine(const nlohmann::ordered_json& value) {
  // Indent -1 keeps the text on one line; the replace handler puts U+FFFD for bad bytes where the
  // default would throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string reportLine(const InputReport& report) {
  nlohmann::ordered_json line;
  line["file"] = report.file.string();
  line["outcome"] = report.outcome;
  line["reason"] = report.reason;
  // Set to an array first, so that an input without pages shows [] and not null.
  line["pages"] = nlohmann::ordered_json::array();
  for (const std::filesystem::path& page : report.pages) line["pages"].push_back(page.string());
  line["outline"] = report.outline ? *report.outline : nlohmann::ordered_json();
  line["seconds"] = report.seconds;
  if (!isUtf8(report.file.string())) line["fileBase64"] = base64(report.file.native());
  return jsonLine(line);
}

ReportFile::~ReportFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ReportFile::open(const std::filesystem::path& path, std::string& error) {
  // Checked before the open, since O_CREAT would already make the file.
  if (pageFormatFor(fileExtension(path)) != PageFormat::kNone) {
    error = "--report " + path.string() + " is named like a photograph; it is never written to";
    return false;
  }
  path_ = path;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd_ < 0) {
    error =
        "cannot write the report " + path.string() + ": " + std::generic_category().message(errno);
    return false;
  }
  return true;
}

void ReportFile::append(const std::string& line) {
  if (fd_ < 0 || error_ != 0) return;
  // Joined beforehand so that the line and its end go out in one write call.
  const std::string text = line + "\n";
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd_, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // A write of 0 sets no errno, so EIO stands in for it.
      error_ = wrote < 0 ? errno : EIO;
      return;
    }
    done += static_cast<size_t>(wrote);
  }
}

bool ReportFile::close(std::string& error) {
  // An earlier write error is kept over one from closing, as it is the first cause.
  if (fd_ >= 0 && ::close(fd_) != 0 && error_ == 0) error_ = errno;
  // Keeps the destructor from closing the descriptor a second time.
  fd_ = -1;
  if (error_ == 0) return true;
  error =
      "cannot write the report " + path_.string() + ": " + std::generic_category().message(error_);
  return false;
}

}  // namespace folivant::cli
