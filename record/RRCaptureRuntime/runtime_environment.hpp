#pragma once
// What the recording runtime needs from the outside world: the ports it drives and one
// value of injected operations. The runtime touches nothing platform-specific itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "RRCaptureRuntime/capture_values.hpp"
#include "RRControlContract/notification.hpp"
#include "RecordReplayCore/capture_filter.hpp"
#include "base/result.hpp"

namespace rr {

class RecordingService;
class RecordingActionJournal;

enum class RecordingControlAction : std::uint8_t { stop, discard, pause, resume };

struct CaptureReadiness {
  static constexpr int revision = 1;
};

class RecordingCaptureSession {
 public:
  virtual ~RecordingCaptureSession() = default;
  virtual base::Result<void> start() = 0;
  virtual void stop(bool discard) = 0;
};

class RecordingControls {
 public:
  virtual ~RecordingControls() = default;
  virtual void configure(bool /*canPause*/) {}
  virtual void setPaused(bool /*paused*/) {}
  virtual void show(std::function<void(RecordingControlAction)> onAction) = 0;
  virtual void hide() = 0;
  virtual void showSubmitting() {}
  virtual void showFailure(RecordingFailurePresentation /*failure*/, std::function<void()> /*onDismiss*/) {}
};

class RecordingDeadline {
 public:
  virtual ~RecordingDeadline() = default;
  virtual void cancel() = 0;
};

class RecordingRuntimeLease {
 public:
  virtual ~RecordingRuntimeLease() = default;
  virtual void release() = 0;
};

class RecordingNotificationClient {
 public:
  virtual ~RecordingNotificationClient() = default;
  virtual base::Result<RecordingNotificationTarget> resolve(const std::string& workspacePath) = 0;
  // Called on a background queue; success means the runner accepted the notice.
  virtual base::Result<void> send(const RecordingNotificationTarget& target, const std::string& text,
                                  const std::optional<std::string>& systemPrompt) = 0;
};

struct RecordingRuntimeEnvironment {
  using FilterLoad = std::pair<RecordFilter, std::optional<std::string>>;

  std::function<std::shared_ptr<RecordingCaptureSession>(const std::shared_ptr<RecordingService>&)> makeCapture;
  std::shared_ptr<RecordingControls> controls;
  std::function<std::shared_ptr<RecordingDeadline>(double seconds, std::function<void()> onExpire)> scheduleLimit;
  std::function<FilterLoad()> loadFilter = defaultLoadFilter;
  std::function<base::Result<void>()> validateStart = [] { return base::Result<void>(); };
  // Absent: no lease is taken.
  std::function<base::Result<std::shared_ptr<RecordingRuntimeLease>>()> acquireLease;
  std::shared_ptr<RecordingNotificationClient> notificationClient;
  std::shared_ptr<RecordingActionJournal> actionJournal;
  std::optional<std::int32_t> recorderPID;
  std::optional<std::string> recorderBundleIdentifier;
  // May be called from any thread.
  std::function<void(const std::string&)> log = defaultLog;

  // capture-filter.json beside the default recordings root.
  static FilterLoad defaultLoadFilter();
  // The line and a newline on standard error.
  static void defaultLog(const std::string& line);
};

}  // namespace rr
