#pragma once
// The floating bar of a running recording: a drag grip, a red dot, the elapsed time and
// the pause or resume, discard and done buttons, with a hint bubble above it, a
// submitting state (spinner and shimmering text) and a failure state (a short text in
// place of the controls). It never changes the recording: it reports what the user
// pressed and shows what it is told. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "MacCapture/hud_views.hpp"
#include "MacCapture/overlay_clock.hpp"
#include "MacCapture/recording_appearance.hpp"
#include "MacCapture/recording_submitting_label.hpp"
#include "RRCaptureRuntime/capture_values.hpp"
#include "platform/overlay/controls.hpp"
#include "platform/overlay/window.hpp"

namespace rr {

class RecordingOverlayPanel : public std::enable_shared_from_this<RecordingOverlayPanel> {
 public:
  enum class Action : std::uint8_t { stop, discard, pause, resume };

  static constexpr double kRefreshInterval = 0.25;
  static constexpr double kHintSeconds = 4;
  static constexpr double kFailureDismissSeconds = 4;
  static constexpr double kHeight = 36;
  static constexpr double kBottomMargin = 32;
  static constexpr double kHintMaxWidth = 480;

  // The process-wide bar, made on first use.
  static RecordingOverlayPanel& shared();
  static std::shared_ptr<RecordingOverlayPanel> make(OverlayClock clock = OverlayClock::system());

  // "%02d:%02d" of whole minutes and seconds; no hours field.
  static std::string timeText(double seconds);

  // A new bar for a new recording, with the pause button when canPause.
  void show(bool canPause, std::function<void(Action)> onAction);
  void hide();
  // True after a pause took effect and after a resume failed; false after a resume.
  void setPaused(bool paused);
  void showSubmitting();
  // The failure text in place of the controls; submission and unknown call onDismiss
  // 4 seconds later.
  void showFailure(RecordingFailurePresentation failure, std::function<void()> onDismiss);
  // Forces light or dark on the bar and its hint, now and for later bars.
  void setAppearance(RecordingAppearance appearance);

  // What is on screen.
  const std::shared_ptr<HUDPanel>& window() const { return window_; }
  const std::shared_ptr<platform::overlay::Window>& hintWindow() const { return hintWindow_; }
  const std::shared_ptr<HUDReadout>& readout() const { return readout_; }
  const std::shared_ptr<HUDSurfaceView>& dot() const { return dot_; }
  const std::shared_ptr<platform::overlay::StackView>& row() const { return row_; }
  const std::shared_ptr<HUDButton>& pauseButton() const { return pauseButton_; }
  const std::shared_ptr<HUDButton>& discardButton() const { return discardButton_; }
  const std::shared_ptr<HUDButton>& doneButton() const { return doneButton_; }
  const std::shared_ptr<platform::overlay::ProgressIndicator>& spinner() const { return spinner_; }
  const std::shared_ptr<RecordingSubmittingLabel>& statusLabel() const { return sendingLabel_; }
  std::string hintText() const;
  bool isSubmitting() const { return submitting_; }
  bool isPaused() const { return window_ && !began_; }
  const std::optional<RecordingAppearance>& appearance() const { return appearance_; }

 private:
  explicit RecordingOverlayPanel(OverlayClock clock);

  void makeWindow();
  void refresh();
  void pausePressed();
  void discardPressed();
  void donePressed();

  OverlayClock clock_;
  std::shared_ptr<HUDPanel> window_;
  std::shared_ptr<platform::overlay::StackView> row_;
  std::shared_ptr<platform::overlay::Window> hintWindow_;
  std::shared_ptr<platform::overlay::Label> message_;
  double messageUntil_ = 0;
  std::function<void(Action)> action_;
  OverlayClock::Timer timer_;
  std::optional<double> began_;
  double elapsed_ = 0;
  std::shared_ptr<HUDReadout> readout_;
  std::shared_ptr<HUDSurfaceView> dot_;
  std::optional<RecordingAppearance> appearance_;
  std::shared_ptr<HUDButton> pauseButton_;
  std::shared_ptr<HUDButton> doneButton_;
  std::shared_ptr<HUDButton> discardButton_;
  std::shared_ptr<platform::overlay::ProgressIndicator> spinner_;
  std::shared_ptr<RecordingSubmittingLabel> sendingLabel_;
  bool supportsPause_ = false;
  bool submitting_ = false;
};

}  // namespace rr
