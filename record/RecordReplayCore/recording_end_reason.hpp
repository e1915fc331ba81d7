#pragma once
// Why a recording ended, where a recording is in its life, and its length limit.

#include <functional>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "platform/dispatch.hpp"

namespace rr {

enum class RecordingEndReason {
  toolStopped,
  controlsStopped,
  controlsCancelled,
  maxDuration,
  serviceTerminated,
};

std::string_view rawValue(RecordingEndReason reason);
// Exact match of the current values only.
std::optional<RecordingEndReason> endReasonFromRawValue(std::string_view text);
// What stored files may hold: the current values and the one older spelling of the time
// limit; anything else fails with "unknown endReason <text>".
base::Result<RecordingEndReason> decodeEndReason(std::string_view text);

enum class RecordingStatus { idle, recording, paused, stopped };

std::string_view rawValue(RecordingStatus status);
std::optional<RecordingStatus> statusFromRawValue(std::string_view text);

struct RecordingLimits {
  static constexpr double maxDurationSeconds = 1800;
};

// One-shot expiry on a queue. Cancelling, or dropping the object, before the deadline
// means onExpire never runs; it cannot be re-armed.
class RecordingTimeLimit {
 public:
  RecordingTimeLimit(double afterSeconds, const platform::Queue& queue,
                     std::function<void()> onExpire);
  void cancel() { item_.cancel(); }

 private:
  platform::DelayedWork item_;
};

}  // namespace rr
