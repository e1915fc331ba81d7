#pragma once
// The runtime's environment on a machine without the desktop capture stack: a capture
// session that records nothing but its session's own events, controls that a test can
// script through files, and the time limit on the main queue. The production host uses
// it until the real capture is wired in.
//
// VEXA_RR_HEADLESS_CONTROLS=<folder>: the controls append what they show to
//   <folder>/controls.log (one word per line) and take the user's actions, one per line
//   ("stop", "discard", "pause", "resume", "dismiss"), from <folder>/actions.
// VEXA_RR_HEADLESS_TIME_LIMIT_SECONDS=<s>: arms the time limit after at most s seconds.
// VEXA_RR_HEADLESS_ACCESSIBILITY=denied: the process is not trusted for accessibility.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "RRCaptureRuntime/runtime_environment.hpp"
#include "platform/dispatch.hpp"

namespace rr {

class HeadlessCapture : public RecordingCaptureSession {
 public:
  base::Result<void> start() override { return {}; }
  void stop(bool) override {}
};

class MainQueueDeadline : public RecordingDeadline {
 public:
  MainQueueDeadline(double seconds, std::function<void()> onExpire);
  void cancel() override { item_.cancel(); }

 private:
  platform::DelayedWork item_;
};

class HeadlessControls : public RecordingControls, public std::enable_shared_from_this<HeadlessControls> {
 public:
  // Without a folder the controls only remember what they show.
  explicit HeadlessControls(std::optional<std::string> folder);

  void configure(bool canPause) override;
  void setPaused(bool paused) override;
  void show(std::function<void(RecordingControlAction)> onAction) override;
  void hide() override;
  void showSubmitting() override;
  void showFailure(RecordingFailurePresentation failure, std::function<void()> onDismiss) override;

 private:
  void note(const std::string& line);
  void poll();

  std::optional<std::string> folder_;
  bool canPause_ = false;
  std::function<void(RecordingControlAction)> onAction_;
  std::function<void()> onDismiss_;
  std::size_t consumed_ = 0;
  platform::DelayedWork poll_;
};

struct HeadlessEnvironment {
  static RecordingRuntimeEnvironment make();
  static bool accessibilityTrusted();
};

}  // namespace rr
