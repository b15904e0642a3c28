// Runs a built program of the project as a user would, for the command-line tests and benchmarks:
// in a given folder, standard input closed, its exit code and both outputs collected.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace folivant::test {

struct ProgramRun {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out, err;
};

// Runs `exe` with `args` in `folder` and waits for it. The outputs pass through two hidden files
// in `folder`, removed afterwards.
ProgramRun runProgram(const std::string& exe, const std::vector<std::string>& args,
                      const std::filesystem::path& folder);

// The lines of `text`, without their line ends.
std::vector<std::string> lines(const std::string& text);

std::string readText(const std::filesystem::path& path);

}  // namespace folivant::test
