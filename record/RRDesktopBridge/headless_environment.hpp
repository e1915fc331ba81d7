#pragma once
// The runtime's environment on a machine without the desktop capture stack: a capture
// session that records nothing but its session's own events, the recording overlay on
// the headless overlay backend, which a test can script through files, and the time
// limit on the main queue.
//
// VEXA_RR_HEADLESS_CONTROLS=<folder>: the controls append what they are asked to show to
//   <folder>/controls.log (one word per line) and take the user's actions, one per line,
//   from <folder>/actions: "stop", "discard", "pause" and "resume" press the bar's done,
//   discard and pause buttons, "dismiss" dismisses a failure; the capture takes input
//   lines from <folder>/input.
// VEXA_RR_HEADLESS_TIME_LIMIT_SECONDS=<s>: arms the time limit after at most s seconds.
// VEXA_RR_HEADLESS_ACCESSIBILITY=denied: the process is not trusted for accessibility.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "RRCaptureRuntime/runtime_environment.hpp"
#include "platform/dispatch.hpp"

namespace rr {

class RecordingService;

// Without a folder it captures nothing. With one, each line "click X Y" appended to
// <folder>/input while it runs becomes a mouse click of the session.
class HeadlessCapture : public RecordingCaptureSession, public std::enable_shared_from_this<HeadlessCapture> {
 public:
  HeadlessCapture(std::shared_ptr<RecordingService> service, std::optional<std::string> folder);
  base::Result<void> start() override;
  void stop(bool discard) override;

 private:
  void poll();
  void take(bool ingest);

  std::shared_ptr<RecordingService> service_;
  std::optional<std::string> folder_;
  std::optional<std::string> sessionID_;
  std::size_t consumed_ = 0;
  bool running_ = false;
  platform::DelayedWork poll_;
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
  // Without a folder nothing is logged or scripted. `screen` shows the controls (the
  // overlay); absent, they are only remembered.
  explicit HeadlessControls(std::optional<std::string> folder, std::shared_ptr<RecordingControls> screen = nullptr);

  void configure(bool canPause) override;
  void setPaused(bool paused) override;
  void show(std::function<void(RecordingControlAction)> onAction) override;
  void hide() override;
  void showSubmitting() override;
  void showFailure(RecordingFailurePresentation failure, std::function<void()> onDismiss) override;

 private:
  void note(const std::string& line);
  void poll();
  void act(RecordingControlAction action);

  std::optional<std::string> folder_;
  std::shared_ptr<RecordingControls> screen_;
  bool canPause_ = false;
  std::function<void(RecordingControlAction)> onAction_;
  // Shared with the screen's dismissal so that a failure is dismissed once.
  std::shared_ptr<std::function<void()>> onDismiss_;
  std::size_t consumed_ = 0;
  platform::DelayedWork poll_;
};

struct HeadlessEnvironment {
  static RecordingRuntimeEnvironment make();
  static bool accessibilityTrusted();
};

}  // namespace rr
