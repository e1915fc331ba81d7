#include "RecordReplayCore/recording_end_reason.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>

#include "RecordReplayCore/raw_value_table.hpp"

namespace rr {
namespace {

constexpr std::array<std::pair<RecordingEndReason, std::string_view>, 5> kEndReasons{{
    {RecordingEndReason::toolStopped, "tool_stopped"},
    {RecordingEndReason::controlsStopped, "recording_controls_stopped"},
    {RecordingEndReason::controlsCancelled, "recording_controls_cancelled"},
    {RecordingEndReason::maxDuration, "max_duration"},
    {RecordingEndReason::serviceTerminated, "service_terminated"},
}};

// Read, never written.
constexpr std::pair<std::string_view, RecordingEndReason> kLegacyEndReasons[] = {
    {"recording_time_limit_reached", RecordingEndReason::maxDuration},
};

constexpr std::array<std::pair<RecordingStatus, std::string_view>, 4> kStatuses{{
    {RecordingStatus::idle, "idle"},
    {RecordingStatus::recording, "recording"},
    {RecordingStatus::paused, "paused"},
    {RecordingStatus::stopped, "stopped"},
}};

}  // namespace

std::string_view rawValue(RecordingEndReason reason) { return raw_table::textOf(kEndReasons, reason); }

std::optional<RecordingEndReason> endReasonFromRawValue(std::string_view text) {
  return raw_table::valueOf(kEndReasons, text);
}

base::Result<RecordingEndReason> decodeEndReason(std::string_view text) {
  if (auto r = endReasonFromRawValue(text)) return *r;
  for (const auto& [s, r] : kLegacyEndReasons) {
    if (s == text) return r;
  }
  return base::fail("unknown endReason " + std::string(text));
}

std::string_view rawValue(RecordingStatus status) { return raw_table::textOf(kStatuses, status); }

std::optional<RecordingStatus> statusFromRawValue(std::string_view text) {
  return raw_table::valueOf(kStatuses, text);
}

RecordingTimeLimit::RecordingTimeLimit(double afterSeconds, const platform::Queue& queue,
                                       std::function<void()> onExpire) {
  // A year is far beyond any recording and keeps the conversion in range.
  double seconds = std::isnan(afterSeconds) ? 0 : std::min(afterSeconds, 86400.0 * 365);
  auto delay = std::chrono::duration_cast<platform::Duration>(
      std::chrono::duration<double>(std::max(seconds, 0.0)));
  item_ = queue.asyncAfter(delay, std::move(onExpire));
}

}  // namespace rr
