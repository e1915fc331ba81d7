#include "MacCapture/hud_views.hpp"

#include "MacCapture/recording_hud_style.hpp"
#include "platform/overlay/ui.hpp"

namespace rr {

// HUDSurfaceView

std::shared_ptr<HUDSurfaceView> HUDSurfaceView::make(ov::Color fill, ov::Rect frame) {
  return std::shared_ptr<HUDSurfaceView>(new HUDSurfaceView(std::move(fill), frame));
}

HUDSurfaceView::HUDSurfaceView(ov::Color fill, ov::Rect frame) : ov::View(frame), fill_(std::move(fill)) {
  refreshColor();
}

void HUDSurfaceView::setFill(ov::Color fill) {
  fill_ = std::move(fill);
  refreshColor();
}

void HUDSurfaceView::refreshColor() {
  effectiveAppearance().performAsCurrent([&] { layer()->setBackgroundColor(fill_.resolve()); });
}

void HUDSurfaceView::viewDidChangeEffectiveAppearance() { refreshColor(); }
void HUDSurfaceView::viewDidMoveToWindow() { refreshColor(); }

// HUDPanel

std::shared_ptr<HUDPanel> HUDPanel::make(ov::Rect contentRect, std::uint64_t styleMask) {
  auto panel = std::shared_ptr<HUDPanel>(new HUDPanel(contentRect, styleMask));
  panel->attach();
  return panel;
}

// HUDReadout

std::shared_ptr<HUDReadout> HUDReadout::make(std::string text) {
  return std::shared_ptr<HUDReadout>(new HUDReadout(std::move(text), {}));
}

void HUDReadout::mouseDown(const ov::MouseEvent& event) {
  if (ov::Window* w = window()) w->performDrag(event);
}

void HUDReadout::resetCursorRects() { addCursorRect(bounds(), ov::Cursor::openHand); }

// HUDDragHandle

std::shared_ptr<HUDDragHandle> HUDDragHandle::make() { return std::shared_ptr<HUDDragHandle>(new HUDDragHandle()); }

HUDDragHandle::HUDDragHandle() : ov::ImageView(rr::image(RecordingHUDIcon::grip), {}) {
  setContentTintColor(RecordingHUDStyle::secondary());
}

void HUDDragHandle::mouseDown(const ov::MouseEvent& event) {
  ov::Ui::shared().pushCursor(ov::Cursor::closedHand);
  ov::Window* w = window();
  if (!w) {
    ov::Ui::shared().popCursor();
    return;
  }
  w->performDrag(event, [] { ov::Ui::shared().popCursor(); });
}

void HUDDragHandle::resetCursorRects() { addCursorRect(bounds(), ov::Cursor::openHand); }

// HUDButton

std::shared_ptr<HUDButton> HUDButton::make(std::optional<RecordingHUDIcon> symbol, std::string title, std::string label,
                                           bool filled, std::function<void()> handler) {
  auto b = std::shared_ptr<HUDButton>(new HUDButton(filled, std::move(handler)));
  b->setTitle(std::move(title));
  // The button is its own target: the action lives as long as the button.
  HUDButton* self = b.get();
  b->setAction([self] { self->run(); });
  b->setFont(ov::Font::system(12, ov::FontWeight::medium));
  if (symbol) {
    b->setImage(rr::image(*symbol));
    b->setImagePosition(ov::ImagePosition::imageOnly);
  }
  b->setToolTip(label);
  b->setAccessibilityLabel(label);
  b->layer()->setCornerRadius(8);
  b->refreshTint();
  return b;
}

HUDButton::HUDButton(bool filled, std::function<void()> handler)
    : ov::Button({}, {}), handler_(std::move(handler)), filled_(filled) {}

void HUDButton::run() {
  if (handler_) {
    auto h = handler_;  // the handler may replace itself
    h();
  }
}

void HUDButton::refreshTint() {
  using S = RecordingHUDStyle;
  const ov::Color clear = ov::Color::clear();
  const ov::Color* background = &clear;
  const ov::Color* tint = &S::label();
  bool enabled = isEnabled(), highlighted = isHighlighted();
  if (filled_) {
    if (highlighted) background = &S::pressed();
    else if (hovered_ && enabled) background = &S::hover();
    else background = &S::buttonFill();
  } else if (enabled) {
    if (highlighted) background = &S::hover();
    else if (hovered_) background = &S::buttonFill();
    else tint = &S::secondary();
  } else if (!highlighted) {
    tint = &S::secondary();
  }
  if (!title().empty()) setTitleColor(*tint);
  setContentTintColor(*tint);
  effectiveAppearance().performAsCurrent([&] { layer()->setBackgroundColor(background->resolve()); });
}

void HUDButton::setEnabled(bool enabled) {
  ov::Button::setEnabled(enabled);
  setAlphaValue(enabled ? 1.0 : 0.42);
  refreshTint();
}

void HUDButton::setHighlighted(bool highlighted) {
  ov::Button::setHighlighted(highlighted);
  refreshTint();
}

void HUDButton::updateTrackingAreas() {
  ov::Button::updateTrackingAreas();
  if (area_) removeTrackingArea(area_);
  area_ = std::make_shared<ov::TrackingArea>(ov::TrackingArea{
      bounds(), ov::tracking::mouseEnteredAndExited | ov::tracking::activeAlways | ov::tracking::inVisibleRect});
  addTrackingArea(area_);
}

void HUDButton::mouseEntered(const ov::MouseEvent&) {
  hovered_ = true;
  refreshTint();
}

void HUDButton::mouseExited(const ov::MouseEvent&) {
  hovered_ = false;
  refreshTint();
}

void HUDButton::viewDidChangeEffectiveAppearance() { refreshTint(); }
void HUDButton::viewDidMoveToWindow() { refreshTint(); }

}  // namespace rr
