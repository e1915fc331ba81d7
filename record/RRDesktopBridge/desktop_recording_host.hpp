#pragma once
// The single entry through which the application drives recordings: one request at a
// time on the main thread, one reply back. Validates which fields go with which
// command, keeps the configured recordings root, builds the runtime on first need and
// forwards to it.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "RRCaptureRuntime/recording_runtime.hpp"
#include "RRDesktopBridge/desktop_recording_request.hpp"

namespace rr {

// The host's own error codes (the whole `error` of a reply).
struct DesktopHostError {
  static constexpr std::string_view kMainThreadRequired = "recording_main_thread_required";
  static constexpr std::string_view kShutdownIncomplete = "recording_shutdown_incomplete";
  static constexpr std::string_view kHostClosed = "recording_host_closed";
  static constexpr std::string_view kAbsolutePathRequired = "recording_absolute_path_required";
  static constexpr std::string_view kHostAlreadyConfigured = "recording_host_already_configured";
  static constexpr std::string_view kInvalidPresentationRequest = "recording_invalid_presentation_request";
  static constexpr std::string_view kInvalidReviewRequest = "recording_invalid_review_request";
  static constexpr std::string_view kUnknownCommand = "recording_unknown_command";
  static constexpr std::string_view kHostNotConfigured = "recording_host_not_configured";
  static constexpr std::string_view kInvalidCompletionRequest = "recording_invalid_completion_request";
  static constexpr std::string_view kInvalidNotificationTarget = "recording_invalid_notification_target";
  static constexpr std::string_view kHostUnavailable = "recording_host_unavailable";
  static constexpr std::string_view kSessionChanged = "recording_session_changed";
  static constexpr std::string_view kInvalidRequest = "recording_invalid_request";
};

struct DesktopCaptureAdmissionError {
  static constexpr std::string_view kAccessibilityRequired = "recording_accessibility_required";
};

class DesktopRecordingHost {
 public:
  using EnvironmentFactory = std::function<RecordingRuntimeEnvironment()>;

  DesktopRecordingHost(std::function<bool()> accessibilityTrusted, bool recordsHostWindows,
                       EnvironmentFactory makeEnvironment);

  RRRecordReply handle(const DesktopRecordingRequest& request);

  const std::optional<std::filesystem::path>& root() const { return root_; }
  const std::shared_ptr<RecordingRuntime>& runtime() const { return runtime_; }
  bool closed() const { return closed_; }

 private:
  std::shared_ptr<RecordingRuntime> makeRuntime();

  std::function<bool()> accessibilityTrusted_;
  EnvironmentFactory makeEnvironment_;
  bool recordsHostWindows_;
  std::optional<std::filesystem::path> root_;
  std::shared_ptr<RecordingRuntime> runtime_;
  bool closed_ = false;
};

}  // namespace rr
