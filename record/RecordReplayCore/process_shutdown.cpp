#include "RecordReplayCore/process_shutdown.hpp"

#include <algorithm>

#include "platform/signal_source.hpp"

namespace rr {

ProcessShutdown::ProcessShutdown(const std::vector<int>& signals, std::function<void(std::optional<int>)> cleanup)
    : cleanup_(std::move(cleanup)) {
  std::vector<int> seen;
  for (int signo : signals) {
    if (std::find(seen.begin(), seen.end(), signo) != seen.end()) continue;
    seen.push_back(signo);
    // The handler holds the object weakly through the shared flag and the clean-up.
    std::weak_ptr<bool> flag = finished_;
    auto* self = this;
    sources_.push_back(std::make_unique<platform::SignalSource>(signo, platform::Queue::main(), [flag, self, signo] {
      if (auto alive = flag.lock()) self->finish(signo);
    }));
  }
}

ProcessShutdown::~ProcessShutdown() {
  sources_.clear();  // restores each signal's previous action
  finished_.reset();
}

void ProcessShutdown::finish(std::optional<int> signal) {
  if (*finished_) return;
  *finished_ = true;
  if (cleanup_) cleanup_(signal);
}

}  // namespace rr
