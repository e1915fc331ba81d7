#pragma once
// The chat that receives a recording's completion notice, and the state of that notice.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_writer.hpp"
#include "base/result.hpp"

namespace rr {

enum class RecordingNotificationStatus : std::uint8_t { pending, sent, failed };

std::string_view rawValue(RecordingNotificationStatus status);
std::optional<RecordingNotificationStatus> notificationStatusFromRaw(std::string_view raw);

std::string encodeNotificationStatus(RecordingNotificationStatus status);
base::Result<RecordingNotificationStatus> decodeNotificationStatus(std::string_view json);

// Holds what it is given; the runtime decides whether a target is usable.
struct RecordingNotificationTarget {
  std::string runnerStatePath;
  std::string agentId;
  std::string conversationKey;
  std::string workspacePath;
  std::optional<std::string> notificationLanguage;  // a language tag; absent: the process's

  friend bool operator==(const RecordingNotificationTarget&,
                         const RecordingNotificationTarget&) = default;

  base::json::Value toJSON() const;
  std::string encode() const;
  static base::Result<RecordingNotificationTarget> decode(std::string_view json);
};

}  // namespace rr
