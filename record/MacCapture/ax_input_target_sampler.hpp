#pragma once
// Samples targets ahead of input for elements the accessibility interface reports without
// a window number (file dialogs of eligible applications): the focused text field every
// 200 ms and the element under the pointer when it moves; an input event then takes the
// sample taken just before it.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "MacCapture/ax_target_resolver.hpp"
#include "RecordReplayCore/recorded_event.hpp"
#include "platform/desktop/workspace.hpp"
#include "platform/dispatch.hpp"

namespace rr {

class AXInputTargetSampler : public std::enable_shared_from_this<AXInputTargetSampler> {
 public:
  struct Options {
    AXReaderRef reader;
    int32_t recorderPID = 0;
    // Running applications. Unless given, the frontmost pid is the workspace's frontmost
    // application, and the eligible ones are the desktop application's own processes.
    std::shared_ptr<platform::desktop::Workspace> workspace;
    std::function<std::optional<int32_t>()> frontmostPID;
    PidPredicate eligiblePID;  // the given predicate; the recorder itself is never eligible
    std::function<int64_t()> now;  // default: wall-clock milliseconds
  };
  static constexpr int64_t kFocusIntervalMs = 200;
  static constexpr int64_t kMatchWindowMs = 700;
  static constexpr std::size_t kMaxSamples = 4;

  static std::shared_ptr<AXInputTargetSampler> make(Options options);
  ~AXInputTargetSampler();

  void start();
  void stop();
  void contextChanged(int32_t pid, const std::string& name, int64_t at);
  void pointerMoved(Point point);
  std::optional<TargetIdentity> target(const RecordedEvent& event);
  void observeInput(const RecordedEvent& event);
  void scrollObserved(int64_t at);

  const platform::Queue& queue() const { return queue_; }

 private:
  struct Sample {
    TargetIdentity target;
    int64_t at = 0;
    std::optional<Point> point;
    std::optional<int64_t> until;
  };
  explicit AXInputTargetSampler(Options options);
  void refreshFocus();
  void refreshPointer();
  void schedulePointer();  // lock held
  void tick(uint64_t timerGeneration);
  static void close(std::vector<Sample>& samples, int64_t t, std::optional<int32_t> pid = std::nullopt);
  static void append(std::vector<Sample>& samples, Sample sample);

  Options o_;
  platform::Queue queue_;
  AXTargetResolver resolver_;
  std::mutex lock_;
  platform::DelayedWork timer_;
  uint64_t timerGeneration_ = 0;
  bool active_ = false;
  uint64_t revision_ = 0;
  std::vector<Sample> focus_, pointer_;
  std::optional<Point> pendingPoint_, lastPoint_;
  bool pointerScheduled_ = false;
  std::optional<int32_t> nativePID_, scopePID_;
};

}  // namespace rr
