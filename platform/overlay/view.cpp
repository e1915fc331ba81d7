#include "platform/overlay/view.hpp"

#include <algorithm>

#include "platform/overlay/redraw.hpp"
#include "platform/overlay/ui.hpp"
#include "platform/overlay/window.hpp"

namespace platform::overlay {

std::shared_ptr<View> View::make(Rect frame) { return std::shared_ptr<View>(new View(frame)); }

View::View(Rect frame) : frame_(frame), layer_(Layer::make()) { layer_->setFrame(frame); }

View::~View() {
  for (auto& s : subviews_) s->superview_ = nullptr;
}

void View::setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

void View::setFrame(Rect frame) {
  bool resized = frame.width != frame_.width || frame.height != frame_.height;
  frame_ = frame;
  layer_->setFrame(frame);
  if (resized) {
    for (auto& s : subviews_) {
      if (s->fillsSuperview_) s->setFrame(bounds());
    }
    layout();
    if (window()) updateTrackingAreas();
  }
  detail::changed();
}

void View::setHidden(bool hidden) {
  hidden_ = hidden;
  layer_->setHidden(hidden);
}

bool View::isHiddenOrHasHiddenAncestor() const {
  for (const View* v = this; v; v = v->superview_) {
    if (v->hidden_) return true;
  }
  return false;
}

void View::setAppearance(std::optional<Appearance> appearance) {
  Appearance before = effectiveAppearance();
  appearance_ = std::move(appearance);
  appearanceMayHaveChanged(before);
}

Appearance View::effectiveAppearance() const {
  for (const View* v = this; v; v = v->superview_) {
    if (v->appearance_) return *v->appearance_;
    if (v->window_) return v->window_->effectiveAppearance();
  }
  return Ui::shared().systemAppearance();
}

// Calls the hook on every view below (and including) this one whose effective appearance
// differs from what it was; `before` is this view's previous effective appearance.
void View::appearanceMayHaveChanged(const Appearance& before) {
  if (effectiveAppearance() == before) return;
  viewDidChangeEffectiveAppearance();
  detail::changed();
  for (auto& s : std::vector<std::shared_ptr<View>>(subviews_)) {
    if (!s->appearance_) s->appearanceMayHaveChanged(before);
  }
}

void View::setToolTip(std::optional<std::string> tip) { toolTip_ = std::move(tip); }
void View::setAccessibilityLabel(std::optional<std::string> label) { accessibilityLabel_ = std::move(label); }
void View::setAccessibilityElement(bool value) { accessibilityElement_ = value; }

Window* View::window() const {
  const View* v = this;
  while (v->superview_) v = v->superview_;
  return v->window_;
}

void View::addSubview(const std::shared_ptr<View>& view) {
  if (!view || view.get() == this) return;
  auto keep = view;
  view->removeFromSuperview();
  Appearance before = view->effectiveAppearance();
  view->superview_ = this;
  subviews_.push_back(view);
  if (view->fillsSuperview_) view->setFrame(bounds());
  view->appearanceMayHaveChanged(before);
  if (Window* w = window()) view->moveToWindow(w);
  detail::changed();
}

void View::removeFromSuperview() {
  if (!superview_) return;
  auto keep = shared_from_this();
  auto& list = superview_->subviews_;
  list.erase(std::remove(list.begin(), list.end(), keep), list.end());
  bool hadWindow = window() != nullptr || superview_->window() != nullptr;
  superview_ = nullptr;
  if (hadWindow) moveToWindow(nullptr);
  detail::changed();
}

void View::moveToWindow(Window* w) {
  viewDidMoveToWindow();
  if (w) {
    updateTrackingAreas();
    invalidateCursorRects();
  }
  for (auto& s : std::vector<std::shared_ptr<View>>(subviews_)) s->moveToWindow(w);
}

void View::notifyBackingChange() {
  viewDidChangeBackingProperties();
  for (auto& s : std::vector<std::shared_ptr<View>>(subviews_)) s->notifyBackingChange();
}

std::shared_ptr<View> View::findView(std::string_view identifier) {
  if (identifier_ == identifier) return shared_from_this();
  for (auto& s : subviews_) {
    if (auto found = s->findView(identifier)) return found;
  }
  return nullptr;
}

Point View::convertToWindow(Point p) const {
  for (const View* v = this; v; v = v->superview_) {
    if (!v->superview_ && v->window_) break;  // the content view sits at the window's origin
    p.x += v->frame_.x;
    p.y += v->frame_.y;
  }
  return p;
}

Point View::convertFromWindow(Point p) const {
  Point o = convertToWindow({0, 0});
  return {p.x - o.x, p.y - o.y};
}

Rect View::frameInWindow() const {
  Point o = convertToWindow({0, 0});
  return {o.x, o.y, frame_.width, frame_.height};
}

Size View::fittingSize() const {
  Size s = intrinsicContentSize();
  Size r{std::max(0.0, s.width), std::max(0.0, s.height)};
  if (fixedWidth_) r.width = *fixedWidth_;
  if (fixedHeight_) r.height = *fixedHeight_;
  return r;
}

void View::setFixedSize(std::optional<double> width, std::optional<double> height) {
  fixedWidth_ = width;
  fixedHeight_ = height;
  if (superview_) superview_->layout();
}

void View::setFillsSuperview(bool value) {
  fillsSuperview_ = value;
  if (value && superview_) setFrame(superview_->bounds());
}

void View::setNeedsDisplay() { detail::changed(); }

void View::addTrackingArea(const std::shared_ptr<TrackingArea>& area) {
  if (area) trackingAreas_.push_back(area);
}

void View::removeTrackingArea(const std::shared_ptr<TrackingArea>& area) {
  trackingAreas_.erase(std::remove(trackingAreas_.begin(), trackingAreas_.end(), area), trackingAreas_.end());
}

void View::addCursorRect(Rect rect, Cursor cursor) { cursorRects_.push_back({rect, cursor}); }

void View::invalidateCursorRects() {
  cursorRects_.clear();
  resetCursorRects();
}

View* View::hitTest(Point pointInSuperview) {
  if (hidden_ || !frame_.contains(pointInSuperview)) return nullptr;
  Point local{pointInSuperview.x - frame_.x, pointInSuperview.y - frame_.y};
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    if (View* hit = (*it)->hitTest(local)) return hit;
  }
  return this;
}

}  // namespace platform::overlay
