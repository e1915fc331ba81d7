#pragma once
// The reply to every recording command. Only `ok` is always set; every other field is
// written only when present.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "RRControlContract/notification.hpp"
#include "base/json_writer.hpp"
#include "base/result.hpp"

namespace rr {

struct RRRecordReply {
  bool ok = false;
  std::optional<std::string> error;
  std::optional<std::string> sessionId;
  std::optional<std::string> eventsPath;
  std::optional<std::string> metadataPath;
  std::optional<std::string> actionsPath;
  std::optional<std::int64_t> actionCount;
  std::optional<bool> taskOnly;
  std::optional<std::int64_t> startedAtMs;
  std::optional<std::int64_t> endedAtMs;
  std::optional<std::int64_t> observedAtMs;
  std::optional<std::int64_t> eventCount;
  std::optional<std::string> endReason;
  std::optional<bool> recording;
  std::optional<bool> paused;
  std::optional<std::int64_t> activeDurationMs;
  std::optional<bool> alreadyActive;
  std::optional<std::int64_t> suppressedEventCount;
  std::optional<std::string> warning;
  std::optional<std::string> generationOwner;
  std::optional<RecordingNotificationStatus> completionNotification;
  std::optional<bool> buttonNotificationEnabled;
  std::optional<bool> alreadyDelivered;
  std::optional<bool> stopping;
  std::optional<std::string> presentationAction;

  RRRecordReply() = default;
  // The memberwise form the builders use; note that actionsPath, actionCount and taskOnly
  // come last. The eight fields it does not take start absent.
  explicit RRRecordReply(bool ok, std::optional<std::string> error = std::nullopt,
                         std::optional<std::string> sessionId = std::nullopt,
                         std::optional<std::string> eventsPath = std::nullopt,
                         std::optional<std::string> metadataPath = std::nullopt,
                         std::optional<std::int64_t> startedAtMs = std::nullopt,
                         std::optional<std::int64_t> endedAtMs = std::nullopt,
                         std::optional<std::int64_t> observedAtMs = std::nullopt,
                         std::optional<std::int64_t> eventCount = std::nullopt,
                         std::optional<std::string> endReason = std::nullopt,
                         std::optional<bool> recording = std::nullopt,
                         std::optional<bool> alreadyActive = std::nullopt,
                         std::optional<std::int64_t> suppressedEventCount = std::nullopt,
                         std::optional<std::string> warning = std::nullopt,
                         std::optional<std::string> actionsPath = std::nullopt,
                         std::optional<std::int64_t> actionCount = std::nullopt,
                         std::optional<bool> taskOnly = std::nullopt);

  friend bool operator==(const RRRecordReply&, const RRRecordReply&) = default;

  base::json::Value toJSON() const;
  std::string encode() const;
  static base::Result<RRRecordReply> decode(std::string_view json);
};

}  // namespace rr
