/*
 * Runs a program in a forked child and gathers how it ended and what it wrote. The child redirects
 * its three standard streams and moves to the given folder before the exec, while the parent may
 * call a hook, then waits. Only after that wait are the output files read back, so the text is
 * complete. They live in a scratch folder that goes away when the run returns.
 */
#include "program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "test_support.h"

namespace folivant::test {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
  const std::vector<uint8_t> bytes = readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

ProgramRun runProgram(const std::string& exe, const std::vector<std::string>& args,
                      const fs::path& folder, const RunOptions& options) {
  // Outside `folder`, so that a test can look at everything the program left in it.
  const TempDir outputs;
  const fs::path outPath =
      options.stdoutPath.empty() ? outputs / "stdout" : fs::path(options.stdoutPath);
  const fs::path errPath = outputs / "stderr";
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Opened before the chdir, so a relative redirect path is taken from the test's own working
    // folder, not from `folder`.
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in =
        ::open(options.stdinPath.empty() ? "/dev/null" : options.stdinPath.c_str(), O_RDONLY);
    // `_exit` skips the exit handlers and buffered output inherited from the test process. A
    // failed setup or exec thus shows up as exit code 127.
    if (out < 0 || err < 0 || in < 0 || ::chdir(folder.c_str()) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv;
    // execv wants writable char pointers, hence the copies. They are all in place before a pointer
    // is taken, so none moves afterwards.
    std::string program = exe;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ProgramRun run;
  if (pid > 0 && options.whileRunning) options.whileRunning(pid);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  }
  if (options.stdoutPath.empty()) run.out = readText(outPath);
  run.err = readText(errPath);
  return run;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  // "a\n\nb\n" gives "a", "" and "b": an empty line counts, but a final line end adds none.
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

}  // namespace folivant::test
