#pragma once
// A session's metadata and its file session.json.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "RecordReplayCore/recording_end_reason.hpp"
#include "base/result.hpp"

namespace rr {

struct SessionMeta {
  std::string id;
  int64_t startedAtMs = 0;
  std::optional<int64_t> endedAtMs;
  // Absent while the session is open (recording, or interrupted and not yet recovered).
  std::optional<RecordingEndReason> endReason;
  std::string eventsPath;
  std::optional<bool> taskOnly;
  std::optional<int64_t> activeDurationMs;
  std::optional<int64_t> eventCount;
  std::optional<int64_t> suppressedEventCount;
  std::optional<std::map<std::string, int64_t>> suppressedEventCounts;

  static SessionMeta make(std::string id, int64_t startedAtMs, std::optional<int64_t> endedAtMs,
                          std::optional<RecordingEndReason> endReason, std::string eventsPath,
                          std::optional<int64_t> suppressedEventCount = std::nullopt,
                          std::optional<std::map<std::string, int64_t>> suppressedEventCounts =
                              std::nullopt,
                          std::optional<bool> taskOnly = std::nullopt,
                          std::optional<int64_t> activeDurationMs = std::nullopt);

  std::string startedAt() const;
  std::optional<std::string> endedAt() const;
  static int64_t now();

  // The compact session.json text (keys in their fixed order, "/" escaped).
  base::Result<std::string> encode() const;
  static base::Result<SessionMeta> decode(std::string_view json);

  friend bool operator==(const SessionMeta&, const SessionMeta&) = default;
};

}  // namespace rr
