#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

extern char** environ;

namespace folivant::bench {
namespace {

// The child's own high-water mark of resident memory (VmHWM), or -1 once it is gone. The kernel's
// rusage of a spawned child also counts the parent's peak at the moment of the spawn, which may
// hold several photographs; VmHWM belongs to the new program alone and never decreases, so the
// last value read before the child ends is its peak.
long residentPeakKb(pid_t pid) {
  FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "re");
  if (status == nullptr) return -1;
  long kb = -1;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  }
  std::fclose(status);
  return kb;
}

}  // namespace

OneProcessor::OneProcessor() {
  pinned_ = ::sched_getaffinity(0, sizeof saved_, &saved_) == 0;
  const int cpu = ::sched_getcpu();
  if (!pinned_ || cpu < 0) {
    pinned_ = false;
    return;
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  pinned_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
}

OneProcessor::~OneProcessor() {
  if (pinned_) ::sched_setaffinity(0, sizeof saved_, &saved_);
}

bool ChildRun::succeeded() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::optional<ChildRun> runQuietChild(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return std::nullopt;
  ChildRun run;
  for (;;) {
    // Read before asking whether it ended: the child is then still there or a zombie.
    run.peakKb = std::max(run.peakKb, residentPeakKb(pid));
    const pid_t ended = ::waitpid(pid, &run.status, WNOHANG);
    if (ended == pid) break;
    if (ended < 0) return std::nullopt;
    ::usleep(500);
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

}  // namespace folivant::bench
