#pragma once
// The runtime's environment on a Linux desktop: the capture pipeline (event tap recorder
// over the X session's input, coordinator, accessibility observation and the browser
// bridge) built for each run of capture, the recording bar and screen glow on the X
// display, and the time limit as a main-queue timer.
// Chosen over the headless stand-in when an X display can be opened and no
// VEXA_RR_HEADLESS_* variable is set.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "RRCaptureRuntime/runtime_environment.hpp"
#include "RRDesktopBridge/linux_desktop_services.hpp"
#include "platform/dispatch.hpp"

namespace platform::desktop::atspi {
class FocusWitness;
}

namespace platform::event_tap {
struct Event;
}

namespace rr {

class RecordingService;
class RecordingCoordinator;
class MacEventTapRecorder;
class AXCaptureObserver;
class TessalineCaptureSource;
class FocusTimeline;
class TextEvidence;
class FollowedApplicationContext;

// Where input comes from: the X session's RECORD listener in production, the scripted
// session in tests. start() answers a reason when input cannot be listened to.
struct LinuxInputSource {
  std::function<std::optional<std::string>()> start;
  std::function<void()> stop;
  // A count that moves whenever the input focus may have moved (absent: not known, ask
  // every time).
  std::function<std::optional<uint64_t>()> focusChanges;
  // Hands every input to a callback as soon as it is read (empty: stop), where the source
  // can.
  std::function<void(std::function<void(const platform::event_tap::Event&)>)> observe;
  static LinuxInputSource xrecord();
};

class LinuxRecordingCapture : public RecordingCaptureSession {
 public:
  // Main thread only.
  LinuxRecordingCapture(std::shared_ptr<RecordingService> service, LinuxDesktopServices desktop, LinuxInputSource input);
  ~LinuxRecordingCapture() override;

  base::Result<void> start() override;
  void stop(bool discard) override;

  bool hasBrowserSource() const { return browser_ != nullptr; }

 private:
  struct TapPump;
  struct FocusFeed;
  void pumpTap();
  void followFocus();

  std::shared_ptr<RecordingCoordinator> coordinator_;
  std::unique_ptr<MacEventTapRecorder> recorder_;
  std::shared_ptr<AXCaptureObserver> observer_;
  std::shared_ptr<RecordingService> service_;
  LinuxDesktopServices desktop_;
  LinuxInputSource input_;
  std::shared_ptr<TessalineCaptureSource> browser_;
  bool stopped_ = false;
  bool inputStarted_ = false;
  std::shared_ptr<TapPump> pump_;
  std::shared_ptr<FocusTimeline> focus_;
  std::shared_ptr<TextEvidence> evidence_;
  std::shared_ptr<FollowedApplicationContext> context_;
  std::function<std::optional<int32_t>()> frontmost_;
  std::shared_ptr<FocusFeed> focusFeed_;
  std::shared_ptr<platform::desktop::atspi::FocusWitness> witness_;
};

struct LinuxEnvironment {
  // True when no VEXA_RR_HEADLESS_* variable is set and $DISPLAY opens.
  static bool available();
  static RecordingRuntimeEnvironment make();
  // The process may read other applications: the session's accessibility bus answers and
  // reports accessibility enabled. Where it does not, recording does not start.
  static bool accessibilityTrusted();
  // Another application's grant: accessibility is granted to the whole session at once, so
  // it is the session's answer, absent when the session has no accessibility bus to ask.
  static std::optional<bool> accessibilityGranted();
  // The trust check of the environment a host of this process builds: the accessibility
  // bus on a real X session, the headless stand-in's otherwise.
  using Trust = bool (*)();
  static Trust chosenTrust();
  // What a recording host of this process builds its runtimes with, the add-on's and the
  // helper's alike: a real X session records for real; without one (or when a test
  // scripts the desktop through the headless variables) the headless stand-in serves.
  using Factory = RecordingRuntimeEnvironment (*)();
  static Factory chosen();
};

}  // namespace rr
