#include "archive/file_worker_pool.hpp"

#include <system_error>

namespace addons::archive {

common::IoResult<std::unique_ptr<FileWorkerPool>> FileWorkerPool::start(unsigned workers) {
  std::unique_ptr<FileWorkerPool> pool(new FileWorkerPool());
  for (unsigned i = 0; i < workers; ++i) {
    try {
      pool->threads_.emplace_back([p = pool.get(), i] { p->loop(i); });
    } catch (const std::system_error& e) {
      return common::IoError::custom(common::IoKind::Other, e.code().message());
    }
  }
  return pool;
}

FileWorkerPool::~FileWorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void FileWorkerPool::run(const std::function<void(unsigned)>& job) {
  std::unique_lock lock(mutex_);
  job_ = &job;
  running_ = static_cast<unsigned>(threads_.size());
  ++generation_;
  wake_.notify_all();
  done_.wait(lock, [&] { return running_ == 0; });
  job_ = nullptr;
}

void FileWorkerPool::loop(unsigned index) {
  unsigned long seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    const auto* job = job_;
    lock.unlock();
    (*job)(index);
    lock.lock();
    if (--running_ == 0) done_.notify_one();
  }
}

}  // namespace addons::archive
