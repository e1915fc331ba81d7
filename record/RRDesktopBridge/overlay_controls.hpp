#pragma once
// The runtime's on-screen controls over the recording overlay: the bar reports what the
// user pressed, and the screen glow shows while the recording runs (not paused, not being
// submitted). Main thread only, but configure().

#include <functional>
#include <memory>

#include "RRCaptureRuntime/runtime_environment.hpp"

namespace rr {

class RecordingOverlayPanel;
class RecordingScreenGlow;

class OverlayRecordingControls : public RecordingControls {
 public:
  // The process-wide bar and glow.
  OverlayRecordingControls();
  OverlayRecordingControls(std::shared_ptr<RecordingOverlayPanel> panel, std::shared_ptr<RecordingScreenGlow> glow);

  void configure(bool canPause) override { canPause_ = canPause; }
  void setPaused(bool paused) override;
  void show(std::function<void(RecordingControlAction)> onAction) override;
  void hide() override;
  void showSubmitting() override;
  void showFailure(RecordingFailurePresentation failure, std::function<void()> onDismiss) override;

  RecordingOverlayPanel& panel() const { return *panel_; }
  RecordingScreenGlow& glow() const { return *glow_; }

 private:
  std::shared_ptr<RecordingOverlayPanel> panel_;
  std::shared_ptr<RecordingScreenGlow> glow_;
  bool canPause_ = false;
};

}  // namespace rr
