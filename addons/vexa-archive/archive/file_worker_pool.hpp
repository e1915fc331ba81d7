#pragma once
// One or two threads that run a batch job together while the caller waits.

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
  void run(const std::function<void(unsigned)>& job);

 private:
  FileWorkerPool() = default;
  void loop(unsigned index);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(unsigned)>* job_ = nullptr;
  unsigned long generation_ = 0;
  unsigned running_ = 0;
  bool stopping_ = false;
};

}  // namespace addons::archive
