#pragma once
// Turns "the focused window may have changed" signals into few "window.changed" events:
// debounced snapshots (with a ceiling on the wait), full trees or line diffs against the
// last snapshot of the same window, changes of quoted text only held back to one per
// frame interval, and context-only events for suppressed windows.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacCapture/ax_tree_snapshot.hpp"
#include "RecordReplayCore/ax_tree_differ.hpp"
#include "RecordReplayCore/recorded_event.hpp"
#include "platform/dispatch.hpp"

namespace rr {

class AXWindowWatcher : public std::enable_shared_from_this<AXWindowWatcher> {
 public:
  using Sink = std::function<void(const RecordedEvent&)>;
  using IsSuppressed =
      std::function<bool(int32_t pid, const std::optional<EventApp>&, const std::optional<EventWindow>&)>;
  using SnapshotProvider = std::function<std::optional<AXWindowSnapshot>()>;

  static std::shared_ptr<AXWindowWatcher> make(int64_t debounceMs, std::optional<int64_t> maxWaitMs,
                                               int64_t minContentFrameIntervalMs, Sink sink, IsSuppressed isSuppressed);

  void start();
  void stop();
  void resetBaseline();
  void notifyChanged(SnapshotProvider snapshot, int64_t timestampMs);
  void emitNow(AXWindowSnapshot snapshot, int64_t timestampMs);

  static bool isContentOnlyChange(const std::vector<std::string>& oldLines, const std::vector<std::string>& newLines);
  // A line with every quoted string replaced by "".
  static std::string blankQuoted(const std::string& line);

  int64_t debounceMs() const { return debounceMs_; }
  int64_t maxWaitMs() const { return maxWaitMs_; }
  int64_t minContentFrameIntervalMs() const { return minContentFrameIntervalMs_; }
  const platform::Queue& queue() const { return queue_; }

 private:
  AXWindowWatcher(int64_t debounceMs, std::optional<int64_t> maxWaitMs, int64_t minContentFrameIntervalMs, Sink sink,
                  IsSuppressed isSuppressed);
  void emit(const AXWindowSnapshot& s, int64_t timestampMs, bool allowDefer);
  void cancelPending();
  void cancelDeferred();
  void scheduleDeferred(int64_t afterMs);
  void stopOnQueue();

  Sink sink_;
  IsSuppressed isSuppressed_;
  AXTreeDiffer differ_;
  int64_t debounceMs_;
  int64_t maxWaitMs_;
  int64_t minContentFrameIntervalMs_;
  std::optional<AXWindowSnapshot> previous_;
  std::optional<uint64_t> lastFrameAt_;
  std::optional<std::pair<AXWindowSnapshot, int64_t>> deferredFrame_;
  platform::DelayedWork deferredWork_;
  std::optional<std::pair<SnapshotProvider, int64_t>> pending_;
  std::optional<uint64_t> pendingSince_;
  platform::DelayedWork pendingWork_;
  uint64_t revision_ = 0;
  bool active_ = true;
  platform::Queue queue_;
};

}  // namespace rr
