#pragma once
// Work split over threads and taken back in order: threads take items 0, 1, ...
// and put their results; the caller waits for the results one after another.
// A thread takes an item only while it is fewer than `ahead` items in front of
// the one awaited, so results do not pile up. Safe to call from any thread.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace base {

template <class T>
class OrderedQueue {
 public:
  OrderedQueue(std::size_t count, std::size_t ahead) : done_(count), ahead_(ahead) {}

  // The next item to work on; none once every item is taken or the queue stopped.
  std::optional<std::size_t> take() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return stopped_ || next_ >= done_.size() || next_ < awaited_ + ahead_; });
    if (stopped_ || next_ >= done_.size()) return std::nullopt;
    return next_++;
  }

  void put(std::size_t at, T result) {
    std::lock_guard guard(lock_);
    done_[at] = std::move(result);
    changed_.notify_all();
  }

  // Waits for the result of item `at` (awaited in order: 0, 1, ...), which must
  // have been taken.
  T wait(std::size_t at) {
    std::unique_lock guard(lock_);
    awaited_ = at;
    changed_.notify_all();
    changed_.wait(guard, [&] { return done_[at].has_value(); });
    T result = std::move(*done_[at]);
    done_[at].reset();
    return result;
  }

  // No more items are handed out; items being worked on are finished.
  void stop() {
    std::lock_guard guard(lock_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::optional<T>> done_;
  std::size_t next_ = 0, awaited_ = 0, ahead_;
  bool stopped_ = false;
};

// Threads working through an OrderedQueue, stopped and joined when this ends,
// however it ends. `make_worker` is called once per thread, on the caller's, and
// gives that thread's work: a callable from item index to T that throws nothing.
template <class T>
class OrderedThreads {
 public:
  template <class MakeWorker>
  OrderedThreads(std::size_t threads, std::size_t items, std::size_t ahead, MakeWorker&& make_worker)
      : queue_(items, ahead) {
    try {
      for (std::size_t t = 0; t < threads; ++t) {
        threads_.emplace_back([this, work = make_worker()]() mutable {
          while (auto at = queue_.take()) queue_.put(*at, work(*at));
        });
      }
    } catch (...) {
      queue_.stop();  // the threads already started end before they are joined
      throw;
    }
  }
  ~OrderedThreads() { queue_.stop(); }  // then the threads are joined

  T wait(std::size_t at) { return queue_.wait(at); }
  // No more items are handed out.
  void stop() { queue_.stop(); }

 private:
  OrderedQueue<T> queue_;
  std::vector<std::jthread> threads_;
};

}  // namespace base
