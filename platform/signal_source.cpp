#include "platform/signal_source.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

struct SignalSource::Registration {
  Registration(Queue q, std::function<void()> h) : queue(std::move(q)), handler(std::move(h)) {}
  Queue queue;
  std::function<void()> handler;
  std::atomic<bool> live{true};
  std::atomic<bool> pending{false};
};

namespace {

int gPipe[2] = {-1, -1};

extern "C" void onSignal(int signo) {
  const int saved = errno;
  unsigned char b = static_cast<unsigned char>(signo);
  ssize_t r = ::write(gPipe[1], &b, 1);  // a full pipe already holds a wake-up
  (void)r;
  errno = saved;
}

struct Registry {
  std::mutex m;
  std::map<int, std::vector<std::shared_ptr<SignalSource::Registration>>> sources;
  std::map<int, struct sigaction> previous;
  bool started = false;

  void deliver(int signo) {
    std::vector<std::shared_ptr<SignalSource::Registration>> targets;
    {
      std::lock_guard<std::mutex> lk(m);
      auto it = sources.find(signo);
      if (it != sources.end()) targets = it->second;
    }
    for (auto& r : targets) {
      // One queued run per burst; it runs only while the source is alive.
      if (r->pending.exchange(true)) continue;
      r->queue.async([r] {
        r->pending = false;
        if (r->live) r->handler();
      });
    }
  }

  void startLocked() {
    if (started) return;
    started = true;
    if (::pipe2(gPipe, O_CLOEXEC) != 0) return;
    ::fcntl(gPipe[1], F_SETFL, O_NONBLOCK);
    std::thread([this] {
      unsigned char buf[64];
      for (;;) {
        ssize_t n = ::read(gPipe[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) deliver(buf[i]);
      }
    }).detach();
  }
};

Registry& registry() {
  static Registry* r = new Registry;  // lives as long as the watcher thread
  return *r;
}

}  // namespace

SignalSource::SignalSource(int signo, Queue queue, std::function<void()> handler)
    : signo_(signo), registration_(std::make_shared<Registration>(std::move(queue), std::move(handler))) {
  Registry& reg = registry();
  std::lock_guard<std::mutex> lk(reg.m);
  reg.startLocked();
  auto& list = reg.sources[signo];
  if (list.empty()) {
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    struct sigaction old {};
    ::sigaction(signo, &sa, &old);
    reg.previous[signo] = old;
  }
  list.push_back(registration_);
}

SignalSource::~SignalSource() {
  registration_->live = false;
  Registry& reg = registry();
  std::lock_guard<std::mutex> lk(reg.m);
  auto& list = reg.sources[signo_];
  std::erase(list, registration_);
  if (list.empty()) {
    ::sigaction(signo_, &reg.previous[signo_], nullptr);
    reg.previous.erase(signo_);
    reg.sources.erase(signo_);
  }
}

}  // namespace platform
