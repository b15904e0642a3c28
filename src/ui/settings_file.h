// The settings file, status.ini: the `[setting]` section's key `0` holds the OutputSettings
// record's 24 bytes as hexadecimal text with a checksum byte, in the form the file has always had,
// so that files move between systems. Read when the main window is created, written when it closes;
// where the file lives is settings_location.h's business.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "geometry/output_settings.h"
#include "ui/window_options.h"

namespace folivant {

// A settings file larger than this is not ours: it reads as damaged and is never rewritten.
inline constexpr uint64_t kMaxSettingsFileBytes = 1 << 20;

// The stored value: the 24 bytes (each field little-endian, fields in order) as 48 upper-case hex
// digits, then their sum modulo 256 as two more: 50 characters.
std::string encodeSettingsValue(const OutputSettings& settings);

// The record of a stored value, as stored (no range check). Either digit case is accepted; a value
// of the wrong length, with a character that is not a hex digit, or whose checksum does not match
// gives nothing. Surrounding whitespace is the caller's business.
std::optional<OutputSettings> decodeSettingsValue(std::string_view value);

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

// The window's own settings live in a section of their own, `[folivant]`, which readers of the
// record alone pass over: a key per setting, a Letter or Legal choice among them. The record then
// holds A4, the nearest size it can, in place of an inch paper size.
inline constexpr const char* kOwnSectionName = "folivant";
inline constexpr int32_t kInchPaperRecordIndex = 4;  // A4

struct StoredSettings {
  OutputSettings settings;  // pageSizeIndex may be Letter or Legal
  WindowOptions options;
};

// The record as readSettingsFile reads it, with the window's settings from our section; a key that
// is missing or holds a value we do not know keeps its default. A Letter or Legal choice is taken
// only while the record holds A4, the size written in its place.
StoredSettings readStoredSettings(const std::filesystem::path& path);

// Writes the record as writeSettingsFile does (A4 in place of Letter or Legal) and every key of
// our section, in one replacement of the file, under the same rules.
bool writeStoredSettings(const std::filesystem::path& path, const OutputSettings& settings,
                         const WindowOptions& options);

}  // namespace folivant
