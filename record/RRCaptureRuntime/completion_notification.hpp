#pragma once
// The completion notice of a recording stopped from the controls: which session is bound
// to which chat, the notice's texts, its delivery state, and the final replies kept so
// the agent can claim them by start time. Main thread only.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "RRControlContract/notification.hpp"
#include "RRControlContract/record_reply.hpp"
#include "RecordReplayCore/recording_ui_strings.hpp"
#include "base/uuid.hpp"

namespace rr {

class RecordingCompletionNotification {
 public:
  struct Notice {
    RecordingNotificationTarget target;
    std::string text;
    std::string systemPrompt;
  };
  struct Message {
    std::string text;
    std::string systemPrompt;
  };

  void bind(const std::string& sessionID, const RecordingNotificationTarget& target);
  std::optional<RecordingNotificationStatus> status(const std::string& sessionID) const;
  bool isBound(const std::string& sessionID, const std::optional<RecordingNotificationTarget>& target) const;
  std::optional<Notice> complete(const RRRecordReply& reply, const std::optional<base::Uuid>& taskID);
  static std::optional<Message> message(const RRRecordReply& reply, std::optional<RecordingUILanguage> language);
  // ISO-8601 with milliseconds in the process's time zone ("Z" at offset zero).
  static std::optional<std::string> startTime(const RRRecordReply& reply);
  static std::string formatStartTime(std::int64_t ms);
  void settle(const std::string& sessionID, bool accepted);
  void markClaimed(const std::string& sessionID);
  std::optional<RRRecordReply> take(const std::string& startedAt, const std::optional<base::Uuid>& taskID);

  bool hasBinding() const { return binding_.has_value(); }
  std::optional<std::string> boundSessionID() const {
    return binding_ ? std::optional<std::string>(binding_->first) : std::nullopt;
  }

 private:
  struct Receipt {
    RRRecordReply reply;
    std::optional<base::Uuid> taskID;
  };
  std::optional<std::pair<std::string, RecordingNotificationTarget>> binding_;
  std::map<std::string, RecordingNotificationStatus> states_;
  std::map<std::string, Receipt> receipts_;
  std::set<std::string> claimed_;
};

}  // namespace rr
