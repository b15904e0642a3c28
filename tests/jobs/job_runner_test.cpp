// The job runner: every file is worked on exactly once by at most N workers at a time, a stop
// hands out no further file and reaches the files in work, and the port hears of every step.
#include "jobs/job_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace folivant {
namespace {

struct CountingPort : JobProgressPort {
  std::mutex lock;
  int32_t workers = 0;
  int32_t mostInWork = 0;
  std::vector<int32_t> finishedFiles;
  int32_t finishedDone = -1, finishedTotal = -1;
  void workerStarted(int32_t count) override {
    std::lock_guard<std::mutex> hold(lock);
    workers = count;
  }
  void fileStarted(int32_t, int32_t inWork) override {
    std::lock_guard<std::mutex> hold(lock);
    mostInWork = std::max(mostInWork, inWork);
  }
  void fileFinished(int32_t index, int32_t) override {
    std::lock_guard<std::mutex> hold(lock);
    finishedFiles.push_back(index);
  }
  void finished(int32_t done, int32_t total) override {
    finishedDone = done;
    finishedTotal = total;
  }
};

TEST(JobRunnerTest, EveryFileOnceByAtMostTheWorkersAsked) {
  struct Case {
    int32_t total, workers;
  };
  const Case cases[] = {{0, 4}, {1, 4}, {10, 1}, {10, 3}, {50, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.total << " files, " << c.workers << " workers");
    std::vector<std::atomic<int32_t>> visits(static_cast<size_t>(c.total));
    std::atomic<int32_t> busy{0}, mostBusy{0};
    CountingPort port;
    const int32_t done = runFileJob(
        c.total, c.workers, {},
        [&](int32_t index, std::stop_token) {
          const int32_t now = busy.fetch_add(1) + 1;
          int32_t seen = mostBusy.load();
          while (now > seen && !mostBusy.compare_exchange_weak(seen, now)) {
          }
          visits[static_cast<size_t>(index)].fetch_add(1);
          busy.fetch_sub(1);
        },
        port);
    EXPECT_EQ(done, c.total);
    for (const auto& count : visits) EXPECT_EQ(count.load(), 1);
    EXPECT_LE(mostBusy.load(), c.workers);
    EXPECT_LE(port.mostInWork, c.workers);
    EXPECT_GE(port.workers, 1);
    EXPECT_LE(port.workers, std::max(c.total, 1));
    EXPECT_EQ(port.finishedFiles.size(), static_cast<size_t>(c.total));
    EXPECT_EQ(port.finishedDone, c.total);
    EXPECT_EQ(port.finishedTotal, c.total);
  }
}

// A stop reaches the work in hand through its token, and no file is handed out after it.
TEST(JobRunnerTest, StopReachesTheFilesInWorkAndEndsTheQueue) {
  std::atomic<int32_t> seenStopped{0};
  std::atomic<int32_t> taken{0};
  std::stop_source stop;
  CountingPort port;
  const int32_t done = runFileJob(
      100, 2, stop.get_token(),
      [&](int32_t index, std::stop_token token) {
        taken.fetch_add(1);
        if (index == 3) stop.request_stop();
        if (token.stop_requested()) seenStopped.fetch_add(1);
      },
      port);
  EXPECT_GE(taken.load(), 4);
  EXPECT_LE(taken.load(), 5);  // the other worker may have taken one file before the stop
  EXPECT_GE(seenStopped.load(), 1);
  EXPECT_EQ(done, taken.load());
  EXPECT_EQ(port.finishedTotal, 100);
}

TEST(JobRunnerTest, BackgroundJobEndsWithItsOwnerAndStopsWhenAsked) {
  std::atomic<int32_t> taken{0};
  CountingPort port;
  {
    BackgroundJob job(
        1000, 2,
        [&](int32_t, std::stop_token token) {
          taken.fetch_add(1);
          while (!token.stop_requested()) std::this_thread::yield();
        },
        port);
    job.requestStop();
  }  // the end waits for the job
  EXPECT_LE(taken.load(), 2);
  EXPECT_EQ(port.finishedTotal, 1000);
  EXPECT_EQ(port.finishedDone, taken.load());
}

}  // namespace
}  // namespace folivant
