// The settings record's stored value and the profile text around it. The file is edited in place
// rather than regenerated, so comments, other sections and line endings that a user or another
// system put there survive every save.
#include "ui/settings_file.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "base/file_names.h"
#include "base/output_file.h"
#include "image/file_io.h"

namespace folivant {

namespace {

constexpr size_t kRecordBytes = sizeof(OutputSettings);
constexpr size_t kValueChars = 2 * kRecordBytes + 2;
constexpr std::string_view kSectionName = "setting";
constexpr std::string_view kKeyName = "0";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::array<uint8_t, kRecordBytes> recordBytes(const OutputSettings& settings) {
  const int32_t fields[] = {settings.pageSizeIndex, settings.dpiIndex,  settings.landscape,
                            settings.pageSplit,     settings.grayscale, settings.documentation};
  std::array<uint8_t, kRecordBytes> bytes{};
  for (size_t i = 0; i < kRecordBytes; ++i) {
    bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(fields[i / 4]) >> (8 * (i % 4)));
  }
  return bytes;
}

OutputSettings recordFromBytes(const std::array<uint8_t, kRecordBytes>& bytes) {
  int32_t fields[6] = {};
  for (size_t i = 0; i < kRecordBytes; ++i) {
    fields[i / 4] = static_cast<int32_t>(static_cast<uint32_t>(fields[i / 4]) |
                                         (static_cast<uint32_t>(bytes[i]) << (8 * (i % 4))));
  }
  return OutputSettings{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<uint8_t> hexByte(char high, char low) {
  const int h = hexDigitValue(high);
  const int l = hexDigitValue(low);
  if (h < 0 || l < 0) return std::nullopt;
  return static_cast<uint8_t>(h * 16 + l);
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// One line of the file: [begin, end) includes its line ending, [textBegin, textEnd) does not
// (and leaves out a UTF-8 byte-order mark at the start of the file).
struct ProfileLine {
  size_t begin = 0;
  size_t textBegin = 0;
  size_t textEnd = 0;
  size_t end = 0;
};

std::vector<ProfileLine> splitLines(std::string_view text) {
  std::vector<ProfileLine> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    const size_t newline = text.find('\n', begin);
    const size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    size_t textEnd = newline == std::string_view::npos ? text.size() : newline;
    if (textEnd > begin && text[textEnd - 1] == '\r') --textEnd;
    size_t textBegin = begin;
    if (begin == 0 && text.substr(0, textEnd).starts_with(kUtf8Mark)) textBegin = kUtf8Mark.size();
    lines.push_back(ProfileLine{begin, textBegin, textEnd, end});
    begin = end;
  }
  return lines;
}

// The name of a section header line ("[ name ] anything"), or nothing for any other line.
std::optional<std::string_view> sectionName(std::string_view line) {
  line = trimmed(line);
  if (!line.starts_with('[')) return std::nullopt;
  const size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return trimmed(line.substr(1, close - 1));
}

// Where key `0` of the first `[setting]` section is, as the profile functions look it up: only the
// first section of that name counts, and within it the first line of that key.
struct SettingLocation {
  std::optional<size_t> sectionLine;
  std::optional<size_t> keyLine;
  size_t lastFilledLine = 0;  // the section's last non-blank line (its header at least)
};

SettingLocation locateSetting(std::string_view text, const std::vector<ProfileLine>& lines,
                              std::string_view section, std::string_view key) {
  SettingLocation location;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line =
        text.substr(lines[i].textBegin, lines[i].textEnd - lines[i].textBegin);
    if (const auto name = sectionName(line)) {
      if (location.sectionLine) break;
      if (equalsIgnoringCase(*name, section)) {
        location.sectionLine = i;
        location.lastFilledLine = i;
      }
      continue;
    }
    if (!location.sectionLine) continue;
    if (!trimmed(line).empty()) location.lastFilledLine = i;
    // A line without '=' is a key without a value: it hides any later line of the same key.
    const std::string_view lineKey = trimmed(line.substr(0, line.find('=')));
    if (!location.keyLine && lineKey == key) location.keyLine = i;
  }
  return location;
}

std::optional<std::string_view> profileValue(std::string_view text, std::string_view section,
                                             std::string_view key) {
  const std::vector<ProfileLine> lines = splitLines(text);
  const SettingLocation location = locateSetting(text, lines, section, key);
  if (!location.keyLine) return std::nullopt;
  const ProfileLine& line = lines[*location.keyLine];
  const std::string_view content = text.substr(line.textBegin, line.textEnd - line.textBegin);
  const size_t equals = content.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return trimmed(content.substr(equals + 1));
}

// The file's own line ending (that of its first line that has one), LF for a file without any.
std::string_view lineEndingOf(std::string_view text) {
  const size_t newline = text.find('\n');
  if (newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r') return "\r\n";
  return "\n";
}

std::string withProfileValue(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value) {
  const std::vector<ProfileLine> lines = splitLines(text);
  const SettingLocation location = locateSetting(text, lines, section, key);
  const std::string_view eol = lineEndingOf(text);
  const std::string keyLine = std::string(key) + "=" + std::string(value);
  std::string result;
  if (location.keyLine) {
    const ProfileLine& line = lines[*location.keyLine];
    result.append(text.substr(0, line.textBegin));
    result.append(keyLine);
    result.append(text.substr(line.textEnd));
  } else if (location.sectionLine) {
    const ProfileLine& line = lines[location.lastFilledLine];
    result.append(text.substr(0, line.end));
    if (line.end == line.textEnd) result.append(eol);  // the file's last line had no ending
    result.append(keyLine).append(eol);
    result.append(text.substr(line.end));
  } else {
    result.append(text);
    if (!text.empty() && text.back() != '\n') result.append(eol);
    result.append("[").append(section).append("]").append(eol);
    result.append(keyLine).append(eol);
  }
  return result;
}

enum class FileText { kLoaded, kMissing, kUnusable };

// The whole text of a settings file. Files larger than the limit or holding NUL bytes (UTF-16 or
// binary files) are not ours to parse or to rewrite.
FileText readSettingsText(const std::filesystem::path& path, std::string& text, mode_t* mode) {
  text.clear();
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return errno == ENOENT ? FileText::kMissing : FileText::kUnusable;
  }
  if (!S_ISREG(status.st_mode)) return FileText::kUnusable;
  if (mode != nullptr) *mode = status.st_mode & 07777;
  FILE* file = openForReading(path);
  if (file == nullptr) return FileText::kUnusable;
  FileCloser closer(file);
  char buffer[16384];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    if (text.size() + got > kMaxSettingsFileBytes) return FileText::kUnusable;
    text.append(buffer, got);
  }
  if (std::ferror(file) != 0) return FileText::kUnusable;
  if (text.find('\0') != std::string::npos) return FileText::kUnusable;
  return FileText::kLoaded;
}

}  // namespace

std::string encodeSettingsValue(const OutputSettings& settings) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto bytes = recordBytes(settings);
  std::string value;
  value.reserve(kValueChars);
  uint32_t sum = 0;
  auto appendByte = [&](uint8_t byte) {
    value.push_back(kDigits[byte >> 4]);
    value.push_back(kDigits[byte & 0xF]);
  };
  for (uint8_t byte : bytes) {
    appendByte(byte);
    sum += byte;
  }
  appendByte(static_cast<uint8_t>(sum & 0xFF));
  return value;
}

std::optional<OutputSettings> decodeSettingsValue(std::string_view value) {
  if (value.size() != kValueChars) return std::nullopt;
  std::array<uint8_t, kRecordBytes> bytes{};
  uint32_t sum = 0;
  for (size_t i = 0; i < kRecordBytes; ++i) {
    const auto byte = hexByte(value[2 * i], value[2 * i + 1]);
    if (!byte) return std::nullopt;
    bytes[i] = *byte;
    sum += *byte;
  }
  const auto checksum = hexByte(value[kValueChars - 2], value[kValueChars - 1]);
  if (!checksum || *checksum != static_cast<uint8_t>(sum & 0xFF)) return std::nullopt;
  return recordFromBytes(bytes);
}

OutputSettings readSettingsFile(const std::filesystem::path& path) {
  std::string text;
  if (readSettingsText(path, text, nullptr) != FileText::kLoaded) return OutputSettings{};
  const auto value = profileValue(text, kSectionName, kKeyName);
  if (!value) return OutputSettings{};
  const auto decoded = decodeSettingsValue(*value);
  if (!decoded) return OutputSettings{};
  return normalizedSettings(*decoded);
}

namespace {

// Rewrites the file with `edit` applied to its text, as writeSettingsFile describes.
template <typename Edit>
bool rewriteSettingsFile(const std::filesystem::path& path, Edit edit) {
  std::string text;
  mode_t mode = 0;
  const FileText existing = readSettingsText(path, text, &mode);
  if (existing == FileText::kUnusable) return false;

  // Replace the file a symbolic link points to, not the link.
  std::filesystem::path target = path;
  if (existing == FileText::kLoaded) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(path, error);
    if (!error) target = std::move(resolved);
  }

  const std::string updated = edit(std::move(text));
  OutputFile output(target.parent_path());
  if (!output.ok()) return false;
  if (existing == FileText::kLoaded) (void)output.setMode(mode);
  if (std::fwrite(updated.data(), 1, updated.size(), output.stream()) != updated.size()) {
    return false;
  }
  return output.replace(target) == 0;
}

constexpr std::string_view kOn = "on";
constexpr std::string_view kOff = "off";

std::string_view onOff(bool value) { return value ? kOn : kOff; }

void readOnOff(std::string_view text, std::string_view key, bool& target) {
  const auto value = profileValue(text, kOwnSectionName, key);
  if (!value) return;
  if (equalsIgnoringCase(*value, kOn)) target = true;
  if (equalsIgnoringCase(*value, kOff)) target = false;
}

// A PDF's name as the file may hold it: a plain file name of printable characters that is neither
// hidden nor a folder step, so that no stored value can send the PDF out of `documents`.
bool isPdfName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name.front() == '.') return false;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == 0x7F) return false;
  }
  return true;
}

bool isStoredLanguage(std::string_view language) {
  if (language.empty() || language.size() > 64) return false;
  for (const char c : language) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '+';
    if (!word) return false;
  }
  return true;
}

}  // namespace

bool writeSettingsFile(const std::filesystem::path& path, const OutputSettings& settings) {
  return rewriteSettingsFile(path, [&](std::string text) {
    return withProfileValue(text, kSectionName, kKeyName, encodeSettingsValue(settings));
  });
}

StoredSettings readStoredSettings(const std::filesystem::path& path) {
  StoredSettings stored;
  stored.settings = readSettingsFile(path);
  std::string text;
  if (readSettingsText(path, text, nullptr) != FileText::kLoaded) return stored;
  WindowOptions& options = stored.options;
  // A Letter or Legal choice counts only while the record still holds the size written in its
  // place: a record changed since by a program that knows only A and B sizes wins.
  if (const auto paper = profileValue(text, kOwnSectionName, "paper")) {
    for (const int32_t size : {kPageSizeLetter, kPageSizeLegal}) {
      if (equalsIgnoringCase(*paper, pageSizeName(size)) &&
          stored.settings.pageSizeIndex == kInchPaperRecordIndex) {
        stored.settings.pageSizeIndex = size;
      }
    }
  }
  if (const auto finder = profileValue(text, kOwnSectionName, "finder")) {
    if (equalsIgnoringCase(*finder, "edges")) options.finder = OutlineFinder::kEdges;
  }
  if (const auto mapping = profileValue(text, kOwnSectionName, "mapping")) {
    if (equalsIgnoringCase(*mapping, "perspective")) options.mapping = PageMapping::kPerspective;
  }
  readOnOff(text, "cameraOrientation", options.cameraOrientation);
  readOnOff(text, "pdf", options.makePdf);
  readOnOff(text, "pageView", options.pageView);
  readOnOff(text, "dewarp", options.flattening.dewarp);
  readOnOff(text, "whiten", options.flattening.whiten);
  if (const auto name = profileValue(text, kOwnSectionName, "pdfName"); name && isPdfName(*name)) {
    options.pdfName = std::string(*name);
  }
  if (const auto language = profileValue(text, kOwnSectionName, "pdfLanguage");
      language && isStoredLanguage(*language)) {
    options.pdfLanguage = std::string(*language);
  }
  return stored;
}

bool writeStoredSettings(const std::filesystem::path& path, const OutputSettings& settings,
                         const WindowOptions& options) {
  OutputSettings record = settings;
  const bool inchPaper = settings.pageSizeIndex >= kPageSizeCount;
  if (inchPaper) record.pageSizeIndex = kInchPaperRecordIndex;
  return rewriteSettingsFile(path, [&](std::string text) {
    text = withProfileValue(text, kSectionName, kKeyName, encodeSettingsValue(record));
    const std::pair<std::string_view, std::string> values[] = {
        {"paper", inchPaper ? pageSizeName(settings.pageSizeIndex) : ""},
        {"finder", options.finder == OutlineFinder::kEdges ? "edges" : "threshold"},
        {"mapping", options.mapping == PageMapping::kPerspective ? "perspective" : "bilinear"},
        {"cameraOrientation", std::string(onOff(options.cameraOrientation))},
        {"pdf", std::string(onOff(options.makePdf))},
        {"pdfName", isPdfName(options.pdfName) ? options.pdfName : kDefaultPdfName},
        {"pdfLanguage", isStoredLanguage(options.pdfLanguage) ? options.pdfLanguage : ""},
        {"pageView", std::string(onOff(options.pageView))},
        {"dewarp", std::string(onOff(options.flattening.dewarp))},
        {"whiten", std::string(onOff(options.flattening.whiten))},
    };
    for (const auto& [key, value] : values) {
      text = withProfileValue(text, kOwnSectionName, key, value);
    }
    return text;
  });
}

}  // namespace folivant
