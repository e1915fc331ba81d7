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
