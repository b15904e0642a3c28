#include "jobs/job_runner.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace folivant {

int32_t processorCount() {
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : static_cast<int32_t>(std::min<unsigned>(count, 1024));
}

int32_t runFileJob(int32_t total, int32_t workers, std::stop_token stop, const FileWork& work,
                   JobProgressPort& port) {
  std::atomic<int32_t> next{0};
  std::atomic<int32_t> inWork{0};
  std::atomic<int32_t> done{0};
  auto worker = [&] {
    // Each index is taken once; the loop ends when the queue is empty or a stop was requested.
    while (!stop.stop_requested()) {
      const int32_t index = next.fetch_add(1);
      if (index >= total) break;
      port.fileStarted(index, inWork.fetch_add(1) + 1);
      work(index, stop);
      inWork.fetch_sub(1);
      port.fileFinished(index, done.fetch_add(1) + 1);
    }
  };

  const int32_t wanted = std::min(workers > 0 ? workers : processorCount(), std::max(total, 1));
  std::vector<std::jthread> threads;
  threads.reserve(static_cast<size_t>(wanted));
  int32_t started = 0;
  for (; started < wanted; ++started) {
    try {
      threads.emplace_back(worker);
    } catch (const std::system_error&) {
      break;  // fewer workers; at worst the calling thread does it all below
    }
    port.workerStarted(started + 1);
  }
  if (started == 0) {
    port.workerStarted(1);
    worker();
  }
  for (std::jthread& thread : threads) thread.join();
  port.finished(done.load(), total);
  return done.load();
}

BackgroundJob::BackgroundJob(int32_t total, int32_t workers, FileWork work, JobProgressPort& port)
    : work_(std::move(work)) {
  auto body = [this, total, workers, &port] {
    runFileJob(total, workers, stop_.get_token(), work_, port);
  };
  try {
    thread_ = std::jthread(body);
  } catch (const std::system_error&) {
    body();  // no thread: the job runs here, and its port learns of its end as usual
  }
}

BackgroundJob::~BackgroundJob() {
  stop_.request_stop();
  join();
}

void BackgroundJob::join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace folivant
