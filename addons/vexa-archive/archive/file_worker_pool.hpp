#pragma once
// One or two threads that run a batch job together, while the caller waits or goes on with
// other work until it waits.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/io_error.hpp"

namespace addons::archive {

class FileWorkerPool {
 public:
  // Starts `workers` threads; a thread that cannot start is an error of kind "Other".
  static common::IoResult<std::unique_ptr<FileWorkerPool>> start(unsigned workers);
  ~FileWorkerPool();
  FileWorkerPool(const FileWorkerPool&) = delete;
  FileWorkerPool& operator=(const FileWorkerPool&) = delete;

  unsigned size() const { return static_cast<unsigned>(threads_.size()); }
  // Runs job(i) on worker i for every worker and returns when all have finished.
  void run(std::function<void(unsigned)> job);
  // Starts job(i) on every worker i and returns at once; one job at a time (a launch
  // first waits for the job before it).
  void launch(std::function<void(unsigned)> job);
  // Returns when the launched job, if any, has finished on every worker.
  void wait();

 private:
  FileWorkerPool() = default;
  void loop(unsigned index);

  std::vector<std::thread> threads_;
  bool spin_ = false;  // idle threads spin for work rather than yield while they look
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::function<void(unsigned)> job_;
  // Written under the mutex; read without it while spinning.
  std::atomic<unsigned long> generation_{0};
  std::atomic<unsigned> running_{0};
  std::atomic<bool> stopping_{false};
};

}  // namespace addons::archive
