#pragma once
// The desktop host's request, decoded from the add-on's JSON.

#include <optional>
#include <string>
#include <string_view>

#include "RRCaptureRuntime/capture_values.hpp"
#include "RRControlContract/notification.hpp"
#include "base/result.hpp"

namespace rr {

struct DesktopRecordingRequest {
  std::string command;
  std::optional<std::string> recordingsPath;
  std::optional<RecordingNotificationTarget> notificationTarget;
  std::optional<std::string> recordingStartedAt;
  std::optional<std::string> expectedSessionID;
  std::optional<bool> retainControlsAfterStop;
  std::optional<RecordingFailurePresentation> presentationFailure;

  // `command` must be a string; other keys may be absent or null; unknown keys are
  // ignored; any key of the wrong type fails the whole request.
  static base::Result<DesktopRecordingRequest> decode(std::string_view json);
  std::string encode() const;
};

}  // namespace rr
