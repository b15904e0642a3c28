// The JSON that folivant-batch writes about its inputs: the outline of a photograph (a `detect`
// line, and the outline of a `process` report line), and the `--report` file, one line per input
// appended as a whole, so that pipelines and re-runs can read what each input came to. Names
// need not be UTF-8: their bytes are shown with U+FFFD in their place, and a name that is not
// UTF-8 is given exactly once more as base64 ("fileBase64").
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "geometry/page_entry.h"

namespace folivant::cli {

// width, height (the photograph as read), rotation and the six points, as `detect` prints them.
nlohmann::ordered_json outlineJson(int32_t width, int32_t height, const PageEntry& entry);

// The text of a JSON value on one line, every string in it valid UTF-8.
std::string jsonLine(const nlohmann::ordered_json& value);

// What became of one input.
struct InputReport {
  std::filesystem::path file;
  const char* outcome = "done";                   // "done", "skipped", "failed" or "stopped"
  std::string reason;                             // empty when done
  std::vector<std::filesystem::path> pages;       // the pages written
  std::optional<nlohmann::ordered_json> outline;  // when the photograph was read
  double seconds = 0;                             // its work on a worker
};

// The report line: file, outcome, reason, pages, outline (null when none), seconds, and
// fileBase64 when the name is not UTF-8.
std::string reportLine(const InputReport& report);

// The report file, opened for appending: lines of several runs, or of several processes at once
// on a local disk, follow each other whole, since each is one write at the file's end.
class ReportFile {
 public:
  ReportFile() = default;
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  ~ReportFile();

  // Opens (makes when missing) `path`; false with `error` when it cannot be written, or when its
  // name is that of a photograph, which a report must never be appended to.
  bool open(const std::filesystem::path& path, std::string& error);
  // Appends `line` and a line end. A failed write is kept for close() to report; nothing more is
  // written after one.
  void append(const std::string& line);
  // Closes the file: false, with `error`, when any line could not be written.
  bool close(std::string& error);

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace folivant::cli
