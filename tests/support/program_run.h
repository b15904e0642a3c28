// Runs a built program of the project as a user would, for the command-line tests and benchmarks:
// in a given folder, standard input closed, its exit code and both outputs collected.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace folivant::test {

struct ProgramRun {
  int exitCode = -1;  // -1 when it did not exit normally
  int signal = 0;     // the signal that ended it, when one did
  std::string out, err;
};

// How a run differs from the plain one.
struct RunOptions {
  // Where standard output goes (such as /dev/full); empty: collected into ProgramRun::out.
  std::string stdoutPath;
  // The file standard input reads; empty: /dev/null.
  std::string stdinPath;
  // Called in the test's process while the program runs, with its process id; the run then waits
  // for the program to end.
  std::function<void(pid_t)> whileRunning;
};

// Runs `exe` with `args` in `folder` and waits for it. The outputs pass through two files in a
// scratch folder of their own, removed afterwards. `signal` gets the signal that ended the
// program, when one did.
ProgramRun runProgram(const std::string& exe, const std::vector<std::string>& args,
                      const std::filesystem::path& folder, const RunOptions& options = {});

// The lines of `text`, without their line ends.
std::vector<std::string> lines(const std::string& text);

std::string readText(const std::filesystem::path& path);

}  // namespace folivant::test
