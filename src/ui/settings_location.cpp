#include "ui/settings_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#include "ui/settings_file.h"

namespace folivant {

namespace {

// A path is taken as absolute only when it starts with '/': a relative XDG or HOME value would
// put the file wherever the program happens to be started.
bool isAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

}  // namespace

std::filesystem::path executableDirectory() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !exe.is_absolute()) return {};
  return exe.parent_path();
}

std::vector<std::filesystem::path> settingsFileCandidates(const std::filesystem::path& exeDir,
                                                          std::string_view xdgConfigHome,
                                                          std::string_view home) {
  std::vector<std::filesystem::path> candidates;
  if (!exeDir.empty()) candidates.push_back(exeDir / "status.ini");
  if (isAbsolutePath(xdgConfigHome)) {
    candidates.push_back(std::filesystem::path(xdgConfigHome) / "folivant" / "status.ini");
  } else if (isAbsolutePath(home)) {
    candidates.push_back(std::filesystem::path(home) / ".config" / "folivant" / "status.ini");
  }
  return candidates;
}

std::vector<std::filesystem::path> settingsFileCandidates(const std::filesystem::path& exeDir) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  return settingsFileCandidates(exeDir, xdg != nullptr ? xdg : "", homeFolder());
}

namespace {

// The file a load reads: the one a save would write, when it exists; otherwise the first candidate
// that exists; none when none does.
std::optional<std::filesystem::path> fileToLoad(
    const std::vector<std::filesystem::path>& candidates) {
  // Saves go to the first candidate whose folder is writable, so a file there is the newest one,
  // even when a read-only copy sits beside an installed executable.
  for (const auto& candidate : candidates) {
    if (::access(candidate.parent_path().c_str(), W_OK) != 0) continue;
    std::error_code error;
    if (std::filesystem::exists(candidate, error)) return candidate;
    break;
  }
  for (const auto& candidate : candidates) {
    std::error_code error;
    if (std::filesystem::exists(candidate, error)) return candidate;
  }
  return std::nullopt;
}

// The file a save writes: the first candidate whose folder is writable, making the folder of every
// candidate after the first when it is missing.
std::optional<std::filesystem::path> fileToSave(
    const std::vector<std::filesystem::path>& candidates) {
  for (size_t i = 0; i < candidates.size(); ++i) {
    const std::filesystem::path folder = candidates[i].parent_path();
    if (i > 0) {
      std::error_code ignored;
      std::filesystem::create_directories(folder, ignored);
    }
    if (::access(folder.c_str(), W_OK) == 0) return candidates[i];
  }
  return std::nullopt;
}

}  // namespace

OutputSettings loadOutputSettings(const std::vector<std::filesystem::path>& candidates) {
  const auto file = fileToLoad(candidates);
  return file ? readSettingsFile(*file) : OutputSettings{};
}

OutputSettings loadOutputSettings() {
  return loadOutputSettings(settingsFileCandidates(executableDirectory()));
}

StoredSettings loadStoredSettings(const std::vector<std::filesystem::path>& candidates) {
  const auto file = fileToLoad(candidates);
  return file ? readStoredSettings(*file) : StoredSettings{};
}

bool saveOutputSettings(const OutputSettings& settings,
                        const std::vector<std::filesystem::path>& candidates) {
  const auto file = fileToSave(candidates);
  return file && writeSettingsFile(*file, settings);
}

bool saveOutputSettings(const OutputSettings& settings) {
  return saveOutputSettings(settings, settingsFileCandidates(executableDirectory()));
}

bool saveStoredSettings(const OutputSettings& settings, const WindowOptions& options,
                        const std::vector<std::filesystem::path>& candidates) {
  const auto file = fileToSave(candidates);
  return file && writeStoredSettings(*file, settings, options);
}

}  // namespace folivant
