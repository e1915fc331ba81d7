#include "archive/file_worker_pool.hpp"

#include <sched.h>

#include <chrono>
#include <system_error>

namespace addons::archive {
namespace {

// How long a thread that ran out of work looks for more before it sleeps: batches follow
// each other closely, and waking a sleeping thread on a busy machine can take longer than
// writing the batch. With a processor to spare for every thread and the caller it spins;
// with fewer it gives its processor to the others while it looks, since the thread it
// waits for may need that very processor.
constexpr auto kSpin = std::chrono::microseconds(100);
constexpr auto kYield = std::chrono::microseconds(50);

bool processors_to_spare(unsigned workers) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return false;
  return static_cast<unsigned>(CPU_COUNT(&set)) > workers + 1;
}

template <typename Ready>
void spin_until(bool spin, Ready ready) {
  if (!spin) {
    const auto until = std::chrono::steady_clock::now() + kYield;
    while (!ready() && std::chrono::steady_clock::now() < until) ::sched_yield();
    return;
  }
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (unsigned i = 0; !ready(); ++i) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if ((i & 63) == 63 && std::chrono::steady_clock::now() > until) return;
  }
}

}  // namespace

common::IoResult<std::unique_ptr<FileWorkerPool>> FileWorkerPool::start(unsigned workers) {
  std::unique_ptr<FileWorkerPool> pool(new FileWorkerPool());
  pool->spin_ = processors_to_spare(workers);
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

void FileWorkerPool::run(std::function<void(unsigned)> job) {
  launch(std::move(job));
  wait();
}

void FileWorkerPool::launch(std::function<void(unsigned)> job) {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return running_ == 0; });
  job_ = std::move(job);
  running_ = static_cast<unsigned>(threads_.size());
  ++generation_;
  wake_.notify_all();
}

void FileWorkerPool::wait() {
  spin_until(spin_, [&] { return running_.load() == 0; });
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return running_ == 0; });
  job_ = nullptr;
}

void FileWorkerPool::loop(unsigned index) {
  unsigned long seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    lock.unlock();
    spin_until(spin_, [&] { return stopping_.load() || generation_.load() != seen; });
    lock.lock();
    wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    const auto* job = &job_;  // stays put until every worker is done with it
    lock.unlock();
    (*job)(index);
    lock.lock();
    if (--running_ == 0) done_.notify_one();
  }
}

}  // namespace addons::archive
