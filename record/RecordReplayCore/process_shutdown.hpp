#pragma once
// Clean-up that runs once, on the main queue, at the first of SIGINT/SIGTERM (taken over
// from their default action while this object lives) or an explicit finish().

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class SignalSource;
}

namespace rr {

class ProcessShutdown {
 public:
  ProcessShutdown(const std::vector<int>& signals, std::function<void(std::optional<int>)> cleanup);
  ~ProcessShutdown();
  ProcessShutdown(const ProcessShutdown&) = delete;
  ProcessShutdown& operator=(const ProcessShutdown&) = delete;

  // Runs the clean-up unless it already ran. Main thread only.
  void finish(std::optional<int> signal);
  bool finished() const { return *finished_; }

 private:
  std::shared_ptr<bool> finished_ = std::make_shared<bool>(false);
  std::function<void(std::optional<int>)> cleanup_;
  std::vector<std::unique_ptr<platform::SignalSource>> sources_;
};

}  // namespace rr
