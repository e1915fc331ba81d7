#pragma once
// The builders of every successful reply that describes a session.

#include <optional>

#include "RRControlContract/record_reply.hpp"
#include "RecordReplayCore/recording_service.hpp"

namespace rr {

struct RRRecordReplies {
  static constexpr std::string_view kCancelledWarning =
      "the user discarded this recording with the recording controls — do not distill it.";
  static constexpr std::string_view kTerminatedWarning =
      "the recorder process exited unexpectedly; this recording is incomplete — tell the user and ask whether to "
      "record again before distilling it.";
  static constexpr std::string_view kNoTaskActionsWarning =
      "No CU actions were captured for the selected task. Do not generate a skill.";
  static constexpr std::string_view kNoEventsWarning =
      "recording captured 0 user events. No user actions were recorded. Do not generate a skill from this "
      "evidence alone.";

  static RRRecordReply active(const SessionMeta& meta, RecordingService& service, const SessionStore& store,
                              bool alreadyActive);
  static RRRecordReply ended(const SessionMeta& meta, RecordingService& service, const SessionStore& store);
  static RRRecordReply status(const std::optional<SessionMeta>& meta, RecordingService& service,
                              const SessionStore& store);
  static RRRecordReply status(RecordingService& service, const SessionStore& store);
  static RRRecordReply error(std::string text);

  // The session's store: the task-scoped one for a task-only meta.
  static SessionStore storeOf(const SessionMeta& meta, const SessionStore& store);
};

}  // namespace rr
