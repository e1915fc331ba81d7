#include "MacCapture/recording_overlay_panel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "MacCapture/recording_hud_icon.hpp"
#include "MacCapture/recording_hud_style.hpp"
#include "MacCapture/recording_overlay_strings.hpp"
#include "platform/overlay/ui.hpp"

namespace rr {

namespace ov = platform::overlay;

namespace {

constexpr std::uint64_t kCollection = ov::collection::canJoinAllSpaces | ov::collection::stationary |
                                      ov::collection::ignoresCycle | ov::collection::fullScreenAuxiliary;

void place(ov::StackView& row, const std::shared_ptr<ov::View>& view, double width, double height) {
  row.addArrangedSubview(view);
  view->setFixedSize(width, height);
}

std::optional<ov::Appearance> windowAppearance(const std::optional<RecordingAppearance>& appearance) {
  if (!appearance) return std::nullopt;
  return systemAppearance(*appearance);
}

// Bottom centre of a visible frame, the bar's bottom edge 32 points above it.
ov::Point barOrigin(const ov::Screen& screen, double width) {
  const ov::Rect v = screen.visibleFrame;
  return {v.midX() - width / 2, v.minY() + RecordingOverlayPanel::kBottomMargin};
}

}  // namespace

RecordingOverlayPanel& RecordingOverlayPanel::shared() {
  static auto* panel = new std::shared_ptr<RecordingOverlayPanel>(make());  // lives as long as the process
  return **panel;
}

std::shared_ptr<RecordingOverlayPanel> RecordingOverlayPanel::make(OverlayClock clock) {
  return std::shared_ptr<RecordingOverlayPanel>(new RecordingOverlayPanel(std::move(clock)));
}

RecordingOverlayPanel::RecordingOverlayPanel(OverlayClock clock)
    : clock_(std::move(clock)),
      readout_(HUDReadout::make()),
      dot_(HUDSurfaceView::make(ov::Color::clear(), {})) {}

std::string RecordingOverlayPanel::timeText(double seconds) {
  const double whole = std::isfinite(seconds) ? std::floor(std::max(0.0, seconds)) : 0.0;
  const auto total = static_cast<long long>(std::min(whole, 1e15));
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld", total / 60, total % 60);
  return text;
}

std::string RecordingOverlayPanel::hintText() const { return message_ ? message_->stringValue() : std::string(); }

void RecordingOverlayPanel::makeWindow() {
  auto window = HUDPanel::make({0, 0, 0, 0}, ov::style::nonactivatingPanel);
  window->setIdentifier("recording-controls");
  window->setAppearance(windowAppearance(appearance_));
  window->setBackgroundColor(ov::Color::clear());
  window->setOpaque(false);
  window->setHasShadow(true);
  window->setHidesOnDeactivate(false);
  window->setReleasedWhenClosed(false);
  window->setLevel(ov::level::popUpMenu);
  window->setBecomesKeyOnlyIfNeeded(true);
  window->setCollectionBehavior(kCollection);

  auto row = ov::StackView::make();
  row->setSpacing(4);
  row->setEdgeInsets({4, 4, 4, 6});

  std::weak_ptr<RecordingOverlayPanel> weak = weak_from_this();
  auto grip = HUDDragHandle::make();
  grip->setIdentifier("recording-drag-handle");
  grip->setToolTip(RecordingOverlayStrings::moveControls());
  grip->setAccessibilityLabel(RecordingOverlayStrings::moveControls());
  place(*row, grip, 24, 28);
  row->setCustomSpacing(2, *grip);

  auto dot = HUDSurfaceView::make(RecordingHUDStyle::danger(), {0, 0, 6, 6});
  dot->layer()->setCornerRadius(3);
  dot->setAccessibilityElement(false);
  place(*row, dot, 6, 6);
  row->setCustomSpacing(6, *dot);

  auto readout = HUDReadout::make("00:00");
  readout->setIdentifier("recording-timer");
  readout->setFont(ov::Font::monospacedDigitSystem(12, ov::FontWeight::medium));
  readout->setTextColor(RecordingHUDStyle::label());
  readout->setToolTip(RecordingOverlayStrings::moveControls());
  row->addArrangedSubview(readout);
  row->setCustomSpacing(10, *readout);

  if (supportsPause_) {
    pauseButton_ = HUDButton::make(RecordingHUDIcon::pause, "", RecordingOverlayStrings::pauseRecording(), false,
                                   [weak] {
                                     if (auto self = weak.lock()) self->pausePressed();
                                   });
    pauseButton_->setIdentifier("recording-pause");
    place(*row, pauseButton_, 28, 28);
  }
  discardButton_ = HUDButton::make(RecordingHUDIcon::discard, "", RecordingOverlayStrings::discardRecording(), false,
                                   [weak] {
                                     if (auto self = weak.lock()) self->discardPressed();
                                   });
  discardButton_->setIdentifier("recording-discard");
  place(*row, discardButton_, 28, 28);
  doneButton_ = HUDButton::make(std::nullopt, RecordingOverlayStrings::done(), RecordingOverlayStrings::stopRecording(),
                                true, [weak] {
                                  if (auto self = weak.lock()) self->donePressed();
                                });
  doneButton_->setIdentifier("recording-stop");
  place(*row, doneButton_, std::max(std::ceil(doneButton_->intrinsicContentSize().width) + 16, 48.0), 26);
  dot_ = dot;
  readout_ = readout;

  const double width = std::ceil(row->fittingSize().width);
  auto surface = HUDSurfaceView::make(RecordingHUDStyle::surface(), {0, 0, width, kHeight});
  surface->layer()->setCornerRadius(12);
  surface->layer()->setMasksToBounds(true);
  window->setContentView(surface);
  surface->addSubview(row);
  row->setFillsSuperview(true);

  auto spinner = ov::ProgressIndicator::make();
  spinner->setHidden(true);
  spinner->setIdentifier("recording-submitting");
  spinner->setAccessibilityLabel(RecordingOverlayStrings::submitting());
  surface->addSubview(spinner);

  auto status = RecordingSubmittingLabel::make();
  status->setStringValue(RecordingOverlayStrings::submitting());
  status->setIdentifier("recording-status");
  status->setHidden(true);
  surface->addSubview(status);

  window->setContentSize({width, kHeight});

  auto message = ov::Label::make();
  message->setFont(ov::Font::system(12, ov::FontWeight::medium));
  message->setAlignment(ov::TextAlignment::center);
  message->setTextColor(RecordingHUDStyle::toastLabel());
  auto bubble = HUDSurfaceView::make(RecordingHUDStyle::toast(), {0, 0, width, 20});
  bubble->layer()->setCornerRadius(8);
  bubble->layer()->setMasksToBounds(true);
  bubble->addSubview(message);
  message->setFillsSuperview(true);
  auto hint = ov::Window::make({0, 0, width, 20}, ov::style::nonactivatingPanel);
  hint->setOpaque(false);
  hint->setBackgroundColor(ov::Color::clear());
  hint->setIgnoresMouseEvents(true);
  hint->setHasShadow(false);
  hint->setReleasedWhenClosed(false);
  hint->setHidesOnDeactivate(false);
  hint->setAppearance(windowAppearance(appearance_));
  hint->setLevel(ov::level::popUpMenu);
  hint->setCollectionBehavior(kCollection);
  hint->setContentView(bubble);
  window->addChildWindow(hint);
  hint->orderOut();

  // Clicks on the bar and its hint are the recorder's own, never the user's work.
  for (const auto& w : {std::static_pointer_cast<ov::Window>(window), hint})
    if (w->windowNumber() > 0) ControlsWindowIDs::shared().insert(static_cast<std::uint32_t>(w->windowNumber()));
  window_ = window;
  row_ = row;
  spinner_ = spinner;
  sendingLabel_ = status;
  message_ = message;
  hintWindow_ = hint;
}

void RecordingOverlayPanel::show(bool canPause, std::function<void(Action)> onAction) {
  hide();
  supportsPause_ = canPause;
  action_ = std::move(onAction);
  began_ = clock_.uptime();
  elapsed_ = 0;
  messageUntil_ = 0;
  submitting_ = false;
  makeWindow();

  auto& ui = ov::Ui::shared();
  auto screen = ui.screenContaining(ui.mouseLocation());
  if (!screen) screen = ui.mainScreen();
  if (screen) window_->setFrameOrigin(barOrigin(*screen, window_->frame().width));
  window_->orderFrontRegardless();
  refresh();

  std::weak_ptr<RecordingOverlayPanel> weak = weak_from_this();
  timer_ = clock_.schedule(kRefreshInterval, true, [weak] {
    if (auto self = weak.lock()) self->refresh();
  });
}

void RecordingOverlayPanel::refresh() {
  if (!window_ || submitting_) return;
  const double now = clock_.uptime();
  readout_->setStringValue(timeText(elapsed_ + (began_ ? now - *began_ : 0)));
  dot_->setFill(began_ ? RecordingHUDStyle::danger() : RecordingHUDStyle::muted());

  if (pauseButton_) {
    const bool paused = !began_;
    const std::string wanted =
        paused ? RecordingOverlayStrings::resumeRecording() : RecordingOverlayStrings::pauseRecording();
    if (pauseButton_->toolTip() != wanted) {
      pauseButton_->setImage(image(paused ? RecordingHUDIcon::resume : RecordingHUDIcon::pause));
      pauseButton_->setToolTip(wanted);
      pauseButton_->setAccessibilityLabel(wanted);
    }
  }

  if (message_ && now >= messageUntil_) message_->setStringValue("");
  if (!hintWindow_ || !message_) return;
  if (message_->stringValue().empty()) {
    hintWindow_->orderOut();
    return;
  }
  const double width = std::min(std::ceil(message_->intrinsicContentSize().width) + 16, kHintMaxWidth);
  const ov::Rect bar = window_->frame();
  hintWindow_->setFrame({bar.midX() - width / 2, bar.maxY() + 4, width, 20}, true);
  if (!hintWindow_->isVisible()) hintWindow_->orderFrontRegardless();
}

void RecordingOverlayPanel::setPaused(bool paused) {
  if (!window_ || submitting_) return;
  const double now = clock_.uptime();
  if (paused && !began_) {
    // A failed resume: the time stays frozen and the hint says so.
    messageUntil_ = now + kHintSeconds;
    if (message_) message_->setStringValue(RecordingOverlayStrings::resumeFailed());
  } else if (paused) {
    elapsed_ += now - *began_;
    began_.reset();
  } else if (!began_) {
    began_ = now;
    messageUntil_ = 0;
  }
  refresh();
}

void RecordingOverlayPanel::pausePressed() {
  if (submitting_ || !action_) return;
  auto action = action_;
  action(began_ ? Action::pause : Action::resume);
}

void RecordingOverlayPanel::discardPressed() {
  if (submitting_ || !action_) return;
  auto action = action_;
  action(Action::discard);
}

void RecordingOverlayPanel::donePressed() {
  if (submitting_ || !action_) return;
  auto action = action_;
  showSubmitting();
  // One turn later, so the submitting state is drawn before the runtime starts stopping.
  clock_.nextTurn([action] { action(Action::stop); });
}

void RecordingOverlayPanel::showSubmitting() {
  if (!window_ || !window_->isVisible() || submitting_) return;
  submitting_ = true;
  timer_.reset();
  if (hintWindow_) hintWindow_->orderOut();
  if (row_) row_->setHidden(true);
  for (const auto& b : {doneButton_, pauseButton_, discardButton_}) {
    if (b) b->setEnabled(false);
  }
  if (!sendingLabel_ || !spinner_) return;
  sendingLabel_->setStringValue(RecordingOverlayStrings::submitting());
  const double w = window_->frame().width, h = window_->frame().height;
  const ov::Size fit = sendingLabel_->fittingSize();
  const double textWidth = std::min(w - 48, fit.width);
  const ov::Rect spin{(w - 24 - textWidth) / 2, (h - 16) / 2, 16, 16};
  spinner_->setFrame(spin);
  sendingLabel_->setFrame({spin.maxX() + 8, (h - fit.height) / 2, textWidth, fit.height});
  sendingLabel_->setHidden(false);
  spinner_->setHidden(false);
  spinner_->startAnimation();
  sendingLabel_->startShimmer();
  window_->displayIfNeeded();
}

void RecordingOverlayPanel::showFailure(RecordingFailurePresentation failure, std::function<void()> onDismiss) {
  if (!window_) {
    supportsPause_ = true;
    makeWindow();
    if (auto screen = ov::Ui::shared().mainScreen()) window_->setFrameOrigin(barOrigin(*screen, window_->frame().width));
  }
  if (!window_) return;
  if (sendingLabel_) {
    timer_.reset();
    if (spinner_) {
      spinner_->stopAnimation();
      spinner_->setHidden(true);
    }
    sendingLabel_->stopShimmer();
    if (hintWindow_) hintWindow_->orderOut();
    if (row_) row_->setHidden(true);
    for (const auto& b : {doneButton_, pauseButton_, discardButton_}) {
      if (b) b->setEnabled(false);
    }
    submitting_ = false;
    sendingLabel_->setStringValue(RecordingOverlayStrings::failure(failure));
    const double w = window_->frame().width, h = window_->frame().height;
    const ov::Size fit = sendingLabel_->fittingSize();
    sendingLabel_->setFrame({(w - fit.width) / 2, (h - fit.height) / 2, fit.width, fit.height});
    sendingLabel_->setHidden(false);
    window_->orderFrontRegardless();
    // Ordering the bar front brings its child windows along: the empty hint stays away.
    if (hintWindow_) hintWindow_->orderOut();
  }
  // A failed stop stays until the bar goes; the others let their owner move on.
  if (failure == RecordingFailurePresentation::stop) return;
  timer_ = clock_.schedule(kFailureDismissSeconds, false, [onDismiss = std::move(onDismiss)] {
    if (onDismiss) onDismiss();
  });
}

void RecordingOverlayPanel::hide() {
  action_ = nullptr;
  timer_.reset();
  if (spinner_) spinner_->stopAnimation();
  if (sendingLabel_) sendingLabel_->stopShimmer();
  if (hintWindow_) {
    hintWindow_->orderOut();
    hintWindow_->close();
    if (hintWindow_->windowNumber() > 0)
      ControlsWindowIDs::shared().remove(static_cast<std::uint32_t>(hintWindow_->windowNumber()));
    hintWindow_.reset();
  }
  if (window_) {
    window_->orderOut();
    window_->close();
    if (window_->windowNumber() > 0) ControlsWindowIDs::shared().remove(static_cast<std::uint32_t>(window_->windowNumber()));
  }
  window_.reset();
  row_.reset();
  pauseButton_.reset();
  doneButton_.reset();
  discardButton_.reset();
  spinner_.reset();
  sendingLabel_.reset();
  message_.reset();
  submitting_ = false;
  began_.reset();
}

void RecordingOverlayPanel::setAppearance(RecordingAppearance appearance) {
  if (appearance_ == appearance) return;
  appearance_ = appearance;
  if (window_) window_->setAppearance(systemAppearance(appearance));
  if (hintWindow_) hintWindow_->setAppearance(systemAppearance(appearance));
}

}  // namespace rr
