#include "platform/overlay/window.hpp"

#include <algorithm>

#include "platform/overlay/redraw.hpp"
#include "platform/overlay/ui.hpp"

namespace platform::overlay {

std::shared_ptr<Window> Window::make(Rect contentRect, std::uint64_t styleMask) {
  auto w = std::shared_ptr<Window>(new Window(contentRect, styleMask));
  w->attach();
  return w;
}

Window::Window(Rect contentRect, std::uint64_t styleMask) : styleMask_(styleMask), frame_(contentRect) {
  content_ = View::make({0, 0, contentRect.width, contentRect.height});
  content_->window_ = this;
}

void Window::attach() { number_ = Ui::shared().createWindow(*this); }

Window::~Window() {
  if (content_) content_->window_ = nullptr;
  for (auto& c : children_) c->parent_ = nullptr;
  if (!closed_) Ui::shared().destroyWindow(*this);
}

void Window::setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

namespace {
const Screen* screenOf(const std::vector<Screen>& screens, Rect frame) {
  Point c{frame.midX(), frame.midY()};
  for (const auto& s : screens) {
    if (s.frame.contains(c)) return &s;
  }
  return nullptr;
}
}  // namespace

Rect Window::constrainFrameRect(Rect frame, const Screen* screen) const {
  if (!screen) return frame;
  double top = screen->visibleFrame.maxY();
  if (frame.maxY() > top) frame.y = top - frame.height;
  return frame;
}

void Window::setFrame(Rect frame, bool display) {
  auto screens = Ui::shared().screens();
  frame = constrainFrameRect(frame, screenOf(screens, frame));
  double dx = frame.x - frame_.x, dy = frame.y - frame_.y;
  bool resized = frame.width != frame_.width || frame.height != frame_.height;
  double scaleBefore = backingScaleFactor();
  frame_ = frame;
  if (resized && content_) content_->setFrame({0, 0, frame.width, frame.height});
  for (auto& c : children_) c->setFrameOrigin({c->frame_.x + dx, c->frame_.y + dy});
  Ui::shared().windowChanged(*this);
  if (content_ && backingScaleFactor() != scaleBefore) content_->notifyBackingChange();
  setNeedsDisplay();
  if (display) displayIfNeeded();
}

void Window::setFrameOrigin(Point origin) { setFrame({origin.x, origin.y, frame_.width, frame_.height}, false); }

void Window::setContentSize(Size size) {
  // Borderless: the content is the whole window. Keep the top-left corner, as the system does.
  setFrame({frame_.x, frame_.y + frame_.height - size.height, size.width, size.height}, false);
}

void Window::setContentView(std::shared_ptr<View> view) {
  if (content_) {
    content_->window_ = nullptr;
    content_->moveToWindow(nullptr);
  }
  content_ = std::move(view);
  if (content_) {
    content_->removeFromSuperview();
    Appearance before = content_->effectiveAppearance();
    content_->window_ = this;
    content_->setFrame({0, 0, frame_.width, frame_.height});
    content_->appearanceMayHaveChanged(before);
    content_->moveToWindow(this);
  }
  setNeedsDisplay();
}

void Window::setLevel(int level) {
  level_ = level;
  Ui::shared().windowChanged(*this);
}
void Window::setCollectionBehavior(std::uint64_t behavior) { collection_ = behavior; }
void Window::setAlphaValue(double alpha) {
  alpha_ = std::clamp(alpha, 0.0, 1.0);
  Ui::shared().windowChanged(*this);
  setNeedsDisplay();
}
void Window::setOpaque(bool opaque) {
  opaque_ = opaque;
  setNeedsDisplay();
}
void Window::setBackgroundColor(Color colour) {
  background_ = std::move(colour);
  setNeedsDisplay();
}
void Window::setHasShadow(bool shadow) { shadow_ = shadow; }
void Window::setIgnoresMouseEvents(bool ignores) {
  ignoresMouse_ = ignores;
  Ui::shared().windowChanged(*this);
}

void Window::setAppearance(std::optional<Appearance> appearance) {
  Appearance before = effectiveAppearance();
  appearance_ = std::move(appearance);
  if (content_) content_->appearanceMayHaveChanged(before);
  setNeedsDisplay();
}

Appearance Window::effectiveAppearance() const {
  if (appearance_) return *appearance_;
  return Ui::shared().systemAppearance();
}

double Window::backingScaleFactor() const {
  auto screens = Ui::shared().screens();
  if (const Screen* s = screenOf(screens, frame_)) return s->backingScaleFactor;
  auto main = Ui::shared().mainScreen();
  return main ? main->backingScaleFactor : 1.0;
}

void Window::orderFrontRegardless() {
  if (closed_) return;
  visible_ = true;
  Ui::shared().windowOrdered(*this, true);
  for (auto& c : children_) c->orderFrontRegardless();
  setNeedsDisplay();
}

void Window::orderOut() {
  for (auto& c : children_) c->orderOut();
  if (!visible_) return;
  visible_ = false;
  Ui::shared().windowOrdered(*this, false);
}

void Window::close() {
  if (closed_) return;
  orderOut();
  closed_ = true;
  if (parent_) parent_->removeChildWindow(*this);
  Ui::shared().destroyWindow(*this);
}

void Window::addChildWindow(const std::shared_ptr<Window>& child) {
  if (!child || child.get() == this) return;
  if (child->parent_) child->parent_->removeChildWindow(*child);
  child->parent_ = this;
  children_.push_back(child);
  if (visible_ && child->visible_) child->orderFrontRegardless();
}

void Window::removeChildWindow(const Window& child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == &child; });
  if (it == children_.end()) return;
  (*it)->parent_ = nullptr;
  children_.erase(it);
}

void Window::performDrag(const MouseEvent& event, std::function<void()> finished) {
  Ui::shared().beginWindowDrag(*this, event, std::move(finished));
}

void Window::setNeedsDisplay() {
  needsDisplay_ = true;
  detail::changed();
  Ui::shared().setNeedsDisplay(*this);
}

void Window::displayIfNeeded() {
  if (needsDisplay_) display();
}

void Window::display() {
  needsDisplay_ = false;
  Ui::shared().displayNow(*this);
}

}  // namespace platform::overlay
