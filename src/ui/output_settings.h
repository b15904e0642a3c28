// The six output choices (paper size, resolution, orientation, page split, gray, "Documentation")
// and their file: the `[setting]` section's key `0` in status.ini holds the record's 24 bytes as
// hexadecimal text with a checksum byte, in the form the settings file has always had, so that
// files move between systems. Loaded when the main window is created, saved when it closes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folivant {

// Exactly six int32 in this order; its byte image is the stored value.
struct OutputSettings {
  int32_t pageSizeIndex = 6;  // 0..7 A0..A7, 8..15 B0..B7
  int32_t dpiIndex = 2;       // 0..4: 150, 200, 300, 400, 600 DPI
  int32_t landscape = 0;
  int32_t pageSplit = 1;
  int32_t grayscale = 1;
  int32_t documentation = 1;
  friend bool operator==(const OutputSettings&, const OutputSettings&) = default;
};
static_assert(sizeof(OutputSettings) == 24, "OutputSettings is exactly 24 bytes");

// A settings file larger than this is not ours: it reads as damaged and is never rewritten.
inline constexpr uint64_t kMaxSettingsFileBytes = 1 << 20;

// The stored value: the 24 bytes (each field little-endian, fields in order) as 48 upper-case hex
// digits, then their sum modulo 256 as two more: 50 characters.
std::string encodeSettingsValue(const OutputSettings& settings);

// The record of a stored value, as stored (no range check). Either digit case is accepted; a value
// of the wrong length, with a character that is not a hex digit, or whose checksum does not match
// gives nothing. Surrounding whitespace is the caller's business.
std::optional<OutputSettings> decodeSettingsValue(std::string_view value);

// The record brought into the ranges the rest of the program relies on: an index out of range
// takes its default, every flag becomes 0 or 1 (any non-zero value is 1), and landscape clears the
// page split.
OutputSettings normalizedSettings(OutputSettings settings);

// The normalised record stored in the file, or the defaults when the file is missing, unreadable,
// larger than kMaxSettingsFileBytes, contains a NUL byte, has no `[setting]` section, no key `0`
// in the first such section, or a damaged value. Section and key names are compared ignoring ASCII
// case; whitespace around names and values is ignored.
OutputSettings readSettingsFile(const std::filesystem::path& path);

// Stores the record as key `0` of section `[setting]`, leaving every other byte of an existing
// file as it was: the key's line is replaced, or a line is added after the section's last
// non-blank line, or the section is appended at the end of the file; new lines take the file's
// line ending (LF for a new file). The file is replaced atomically (a failure leaves the old one)
// and keeps its permission bits. False, touching nothing, when the folder is missing or not
// writable, or when the existing file cannot be read or is not a settings file we may rewrite
// (too large, NUL bytes, not a regular file).
bool writeSettingsFile(const std::filesystem::path& path, const OutputSettings& settings);

// The folder of the running executable (from /proc/self/exe); empty when it cannot be found.
std::filesystem::path executableDirectory();

// Where the settings file may be, in the order load looks: beside the executable, then the
// per-user folder: `xdgConfigHome`/folivant when it is an absolute path, else
// `home`/.config/folivant when that is absolute, else none. An empty `exeDir` leaves out the first.
std::vector<std::filesystem::path> settingsFileCandidates(const std::filesystem::path& exeDir,
                                                          std::string_view xdgConfigHome,
                                                          std::string_view home);

// The same for this process: $XDG_CONFIG_HOME and $HOME (or the password database's home folder
// when HOME is unset).
std::vector<std::filesystem::path> settingsFileCandidates(const std::filesystem::path& exeDir);

// Reads the file that a save would write, when it exists; otherwise the first candidate that
// exists; the defaults when none does.
OutputSettings loadOutputSettings(const std::vector<std::filesystem::path>& candidates);
OutputSettings loadOutputSettings();

// Writes into the first candidate whose folder is writable, creating the folder of every candidate
// after the first (the per-user folder) when it is missing. False when no folder takes the file or
// the write failed.
bool saveOutputSettings(const OutputSettings& settings,
                        const std::vector<std::filesystem::path>& candidates);
bool saveOutputSettings(const OutputSettings& settings);

}  // namespace folivant
