// Where status.ini lives: beside the executable, or in the per-user configuration folder when
// the executable's folder cannot be written (an installed program); loading looks in that order,
// saving writes to the first folder that takes the file.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "geometry/output_settings.h"
#include "ui/settings_file.h"

namespace folivant {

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

// The same for the record with the window's own settings beside it (settings_file.h).
StoredSettings loadStoredSettings(const std::vector<std::filesystem::path>& candidates);
bool saveStoredSettings(const OutputSettings& settings, const WindowOptions& options,
                        const std::vector<std::filesystem::path>& candidates);

}  // namespace folivant
