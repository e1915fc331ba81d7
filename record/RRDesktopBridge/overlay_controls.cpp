#include "RRDesktopBridge/overlay_controls.hpp"

#include <cstdlib>

#include "MacCapture/recording_overlay_panel.hpp"
#include "MacCapture/recording_screen_glow.hpp"
#include "platform/dispatch.hpp"

namespace rr {

namespace {

void requireMainThread() {
  if (!platform::isMainThread()) std::abort();
}

RecordingControlAction controlAction(RecordingOverlayPanel::Action action) {
  switch (action) {
    case RecordingOverlayPanel::Action::stop: return RecordingControlAction::stop;
    case RecordingOverlayPanel::Action::discard: return RecordingControlAction::discard;
    case RecordingOverlayPanel::Action::pause: return RecordingControlAction::pause;
    case RecordingOverlayPanel::Action::resume: break;
  }
  return RecordingControlAction::resume;
}

// The shared instances, held without owning them (they live as long as the process).
template <typename T>
std::shared_ptr<T> unowned(T& object) {
  return std::shared_ptr<T>(std::shared_ptr<T>(), &object);
}

}  // namespace

OverlayRecordingControls::OverlayRecordingControls()
    : OverlayRecordingControls(unowned(RecordingOverlayPanel::shared()), unowned(RecordingScreenGlow::shared())) {}

OverlayRecordingControls::OverlayRecordingControls(std::shared_ptr<RecordingOverlayPanel> panel,
                                                   std::shared_ptr<RecordingScreenGlow> glow)
    : panel_(std::move(panel)), glow_(std::move(glow)) {}

// The glow always goes first, so it is never seen on a bar that no longer records.
void OverlayRecordingControls::setPaused(bool paused) {
  requireMainThread();
  if (paused)
    glow_->hide();
  else
    glow_->show();
  panel_->setPaused(paused);
}

void OverlayRecordingControls::show(std::function<void(RecordingControlAction)> onAction) {
  requireMainThread();
  glow_->show();
  panel_->show(canPause_, [onAction = std::move(onAction)](RecordingOverlayPanel::Action action) {
    if (onAction) onAction(controlAction(action));
  });
}

void OverlayRecordingControls::hide() {
  requireMainThread();
  glow_->hide();
  panel_->hide();
}

void OverlayRecordingControls::showSubmitting() {
  requireMainThread();
  glow_->hide();
  panel_->showSubmitting();
}

void OverlayRecordingControls::showFailure(RecordingFailurePresentation failure, std::function<void()> onDismiss) {
  requireMainThread();
  if (failure != RecordingFailurePresentation::stop) glow_->hide();
  panel_->showFailure(failure, std::move(onDismiss));
}

}  // namespace rr
