#pragma once
// Unbounded queues between the script thread, the tap thread and the delivery threads.
// A send never blocks, and a send whose receiver is gone is dropped.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace hotvane {

// Many senders, one receiver; the receiver never waits (the tap thread polls it).
template <typename T>
class Channel {
  struct State {
    std::mutex mutex;
    std::deque<T> items;
    int senders = 0;
    bool receiverAlive = true;
  };

 public:
  class Sender {
   public:
    explicit Sender(std::shared_ptr<State> s) : s_(std::move(s)) {
      std::lock_guard lock(s_->mutex);
      ++s_->senders;
    }
    Sender(const Sender& o) : Sender(o.s_) {}
    Sender& operator=(const Sender&) = delete;
    ~Sender() {
      std::lock_guard lock(s_->mutex);
      --s_->senders;
    }
    void send(T item) const {
      std::lock_guard lock(s_->mutex);
      if (s_->receiverAlive) s_->items.push_back(std::move(item));
    }

   private:
    std::shared_ptr<State> s_;
  };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<State> s) : s_(std::move(s)) {}
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() {
      std::lock_guard lock(s_->mutex);
      s_->receiverAlive = false;
      s_->items.clear();
    }
    std::optional<T> tryReceive() {
      std::lock_guard lock(s_->mutex);
      if (s_->items.empty()) return std::nullopt;
      T item = std::move(s_->items.front());
      s_->items.pop_front();
      return item;
    }
    bool disconnected() const {
      std::lock_guard lock(s_->mutex);
      return s_->senders == 0;
    }

   private:
    std::shared_ptr<State> s_;
  };

  static std::pair<std::unique_ptr<Sender>, std::unique_ptr<Receiver>> make() {
    auto s = std::make_shared<State>();
    return {std::make_unique<Sender>(s), std::make_unique<Receiver>(s)};
  }
};

// What a delivery thread waits on: the object's guard (alive until the script object is
// stopped, cancelled or collected) and its listener's messages (alive while the listener
// keeps its sender). The thread wakes when either changes.
template <typename Message>
class Mailbox {
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Message> messages;
    bool guardAlive = true;
    int senders = 0;
  };

 public:
  // Held by the script object; dropping it ends the delivery at once.
  class Guard {
   public:
    explicit Guard(std::shared_ptr<State> s) : s_(std::move(s)) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      std::lock_guard lock(s_->mutex);
      s_->guardAlive = false;
      s_->cv.notify_all();
    }

   private:
    std::shared_ptr<State> s_;
  };

  // Held by the listener on the tap thread.
  class Sender {
   public:
    explicit Sender(std::shared_ptr<State> s) : s_(std::move(s)) {
      std::lock_guard lock(s_->mutex);
      ++s_->senders;
    }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() {
      std::lock_guard lock(s_->mutex);
      --s_->senders;
      s_->cv.notify_all();
    }
    void send(Message m) const {
      std::lock_guard lock(s_->mutex);
      s_->messages.push_back(std::move(m));
      s_->cv.notify_all();
    }
    // Whether the script object still holds its guard.
    bool guardAlive() const {
      std::lock_guard lock(s_->mutex);
      return s_->guardAlive;
    }

   private:
    std::shared_ptr<State> s_;
  };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<State> s) : s_(std::move(s)) {}
    // The next message, or nullopt once the guard or every sender is gone. A gone guard
    // ends delivery even with messages waiting; a gone sender only after they are taken.
    std::optional<Message> wait() {
      std::unique_lock lock(s_->mutex);
      s_->cv.wait(lock, [&] { return !s_->guardAlive || !s_->messages.empty() || s_->senders == 0; });
      if (!s_->guardAlive || s_->messages.empty()) return std::nullopt;
      Message m = std::move(s_->messages.front());
      s_->messages.pop_front();
      return m;
    }
    std::optional<Message> tryReceive() {
      std::lock_guard lock(s_->mutex);
      if (s_->messages.empty()) return std::nullopt;
      Message m = std::move(s_->messages.front());
      s_->messages.pop_front();
      return m;
    }

   private:
    std::shared_ptr<State> s_;
  };

  struct Ends {
    std::shared_ptr<Guard> guard;
    std::unique_ptr<Sender> sender;
    std::unique_ptr<Receiver> receiver;
  };
  static Ends make() {
    auto s = std::make_shared<State>();
    return {std::make_shared<Guard>(s), std::make_unique<Sender>(s), std::make_unique<Receiver>(s)};
  }
};

}  // namespace hotvane
