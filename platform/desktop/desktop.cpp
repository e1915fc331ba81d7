#include "platform/desktop/ax_types.hpp"
#include "platform/desktop/run_loop.hpp"
#include "platform/desktop/workspace.hpp"

namespace platform::desktop {

bool Rect::contains(Point p) const {
  double minX = width < 0 ? x + width : x, maxX = width < 0 ? x : x + width;
  double minY = height < 0 ? y + height : y, maxY = height < 0 ? y : y + height;
  return p.x >= minX && p.x < maxX && p.y >= minY && p.y < maxY;
}

std::optional<RunningApplication> Workspace::application(int32_t pid) {
  for (auto& app : runningApplications())
    if (app.pid == pid) return app;
  return std::nullopt;
}

namespace {
thread_local RunLoop* currentLoop = nullptr;
}

RunLoop* RunLoop::current() { return currentLoop; }

void RunLoop::perform(std::function<void()> block) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_.push_back(std::move(block));
  }
  cv_.notify_one();
}

void RunLoop::run() {
  currentLoop = this;
  for (;;) {
    std::function<void()> block;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      cv_.wait(lock, [&] { return stopped_ || !blocks_.empty(); });
      if (stopped_) break;
      block = std::move(blocks_.front());
      blocks_.pop_front();
    }
    block();
  }
  currentLoop = nullptr;
}

void RunLoop::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  cv_.notify_all();
}

}  // namespace platform::desktop
