#pragma once
// Decoding the contract from an already parsed JSON value, for readers that find a reply
// or target inside a larger object. Pulls in nlohmann: include it from .cpp files only.

#include "RRControlContract/notification.hpp"
#include "RRControlContract/record_command.hpp"
#include "RRControlContract/record_reply.hpp"
#include "base/json_read.hpp"

namespace rr {

base::Result<RRRecordCommand> recordCommandFromJSON(const base::json::Json& value);
base::Result<RecordingNotificationStatus> notificationStatusFromJSON(const base::json::Json& value);
base::Result<RecordingNotificationTarget> notificationTargetFromJSON(const base::json::Json& value);
base::Result<RRRecordReply> recordReplyFromJSON(const base::json::Json& value);

}  // namespace rr
