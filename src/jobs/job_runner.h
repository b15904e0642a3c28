// The one way the program runs work over many files on threads: N workers take file indices from
// a shared queue, each file's work checks a stop token between its stages, and progress goes
// through one port. The folder scan, the re-analysis, the transform job and the command line's
// detect and process all run on it; the preview load uses its single-file form.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <thread>

namespace folivant {

// The number of processors, at least 1: how many workers a job runs by default.
int32_t processorCount();

// What a running job tells the one watching it. Called on the workers' threads, several at once;
// an implementation forwards without waiting for the thread that watches.
class JobProgressPort {
 public:
  virtual ~JobProgressPort() = default;
  // A worker started; `count` workers have started so far.
  virtual void workerStarted(int32_t /*count*/) {}
  // The work on file `index` begins, and how many files are in work now (this one included).
  virtual void fileStarted(int32_t /*index*/, int32_t /*inWork*/) {}
  // The work on file `index` ended (done, failed or dropped at a stop); `done` files have ended.
  virtual void fileFinished(int32_t /*index*/, int32_t /*done*/) {}
  // Every worker has ended: `done` of `total` files were worked on.
  virtual void finished(int32_t /*done*/, int32_t /*total*/) {}
};

// The work on one file. It checks `stop` between its stages and returns early when a stop is
// requested; its result goes wherever the caller keeps one value per index.
using FileWork = std::function<void(int32_t index, std::stop_token stop)>;

// Runs `work` for the indices 0 .. total-1 on up to `workers` threads (0: processorCount()) and
// returns when all have ended. Indices are handed out in order; once `stop` is requested no
// further index is handed out, and the files in work end at their next check. Where no thread can
// be had, the calling thread does the work. The number of files worked on.
int32_t runFileJob(int32_t total, int32_t workers, std::stop_token stop, const FileWork& work,
                   JobProgressPort& port);

// runFileJob on a thread of its own, for a window that must keep answering meanwhile. The end of
// this object requests a stop and waits for the job.
class BackgroundJob {
 public:
  BackgroundJob(int32_t total, int32_t workers, FileWork work, JobProgressPort& port);
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;
  ~BackgroundJob();

  void requestStop() { stop_.request_stop(); }
  bool stopRequested() const { return stop_.stop_requested(); }
  // Waits for the job to end. Safe to call more than once.
  void join();

 private:
  std::stop_source stop_;
  FileWork work_;
  std::jthread thread_;
};

}  // namespace folivant
