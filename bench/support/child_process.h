// What the benchmarks that time other programs share: keeping the calling thread on one
// processor, and running a program with its output thrown away while watching its memory.
#pragma once

#include <sched.h>

#include <optional>
#include <string>
#include <vector>

namespace folivant::bench {

// Keeps the calling thread, and the threads it starts, on the processor it is running on until
// the end of the scope. The two processors of a virtual machine can run at quite different speeds
// for minutes at a time; a ratio is only fair when both sides run on the same one.
class OneProcessor {
 public:
  OneProcessor();
  OneProcessor(const OneProcessor&) = delete;
  OneProcessor& operator=(const OneProcessor&) = delete;
  ~OneProcessor();

 private:
  cpu_set_t saved_{};
  bool pinned_ = false;
};

struct ChildRun {
  int status = 0;      // as waitpid gives it
  long peakKb = -1;    // the child's own peak resident memory
  double seconds = 0;  // from the start to the end, wall clock
  bool succeeded() const;
};

// Runs `args` (the program's path first) with standard output and error going to /dev/null and
// waits for it, reading its peak resident memory as it runs; nothing when it cannot be started or
// is lost.
std::optional<ChildRun> runQuietChild(std::vector<std::string> args);

}  // namespace folivant::bench
