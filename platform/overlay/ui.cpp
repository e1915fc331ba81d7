#include "platform/overlay/ui.hpp"

#include <algorithm>
#include <cstdlib>

#include "platform/dispatch.hpp"
#include "platform/overlay/backends.hpp"
#include "platform/overlay/redraw.hpp"

namespace platform::overlay {

namespace detail {
namespace {
std::uint64_t& counter() {
  static std::uint64_t n = 0;
  return n;
}
}  // namespace
void changed() { ++counter(); }
std::uint64_t changeCount() { return counter(); }
}  // namespace detail

namespace {
// The instance and the ones it replaced: never destroyed, since windows held by
// process-wide objects may outlive any static.
struct Instances {
  Ui* current = nullptr;
  std::vector<std::unique_ptr<Ui>> all;
};
Instances& instances() {
  static auto* i = new Instances();
  return *i;
}
}  // namespace

Ui& Ui::shared() {
  Instances& i = instances();
  if (!i.current) {
    std::unique_ptr<Ui> ui;
    const char* headless = std::getenv("VEXA_OVERLAY_HEADLESS");
    if (!headless || !*headless) ui = makeX11Ui();
    if (!ui) ui = std::make_unique<HeadlessUi>();
    i.current = ui.get();
    i.all.push_back(std::move(ui));
  }
  return *i.current;
}

HeadlessUi& Ui::useHeadless() {
  Instances& i = instances();
  auto ui = std::make_unique<HeadlessUi>();
  HeadlessUi& ref = *ui;
  i.current = ui.get();
  i.all.push_back(std::move(ui));
  return ref;
}

Ui* Ui::useDisplay() {
  auto ui = makeX11Ui();
  if (!ui) return nullptr;
  Instances& i = instances();
  i.current = ui.get();
  i.all.push_back(std::move(ui));
  return i.current;
}

Appearance systemAppearanceForColours() { return Ui::shared().systemAppearance(); }

struct Ui::Observers {
  std::vector<std::pair<int, std::shared_ptr<std::function<void()>>>> list;  // kind, observer
};

Ui::Ui() : observers_(std::make_shared<Observers>()) {}
Ui::~Ui() = default;

std::optional<Screen> Ui::mainScreen() const {
  auto s = screens();
  if (s.empty()) return std::nullopt;
  return s.front();
}

std::optional<Screen> Ui::screenContaining(Point p) const {
  for (const auto& s : screens()) {
    if (s.frame.contains(p)) return s;
  }
  return std::nullopt;
}

namespace {
constexpr int kScreenParameters = 0;
constexpr int kDisplayOptions = 1;

ObserverToken addObserver(const std::shared_ptr<void>& owner, std::vector<std::pair<int, std::shared_ptr<std::function<void()>>>>& list,
                          int kind, std::function<void()> f) {
  auto fn = std::make_shared<std::function<void()>>(std::move(f));
  list.emplace_back(kind, fn);
  std::weak_ptr<void> weakOwner = owner;
  std::weak_ptr<std::function<void()>> weakFn = fn;
  auto* listPtr = &list;
  return ObserverToken(fn.get(), [weakOwner, weakFn, listPtr](void*) {
    if (weakOwner.expired()) return;
    auto target = weakFn.lock();
    listPtr->erase(std::remove_if(listPtr->begin(), listPtr->end(),
                                  [&](auto& e) { return e.second == target; }),
                   listPtr->end());
  });
}

void post(const std::vector<std::pair<int, std::shared_ptr<std::function<void()>>>>& list, int kind) {
  for (const auto& [k, fn] : list) {
    if (k != kind) continue;
    std::weak_ptr<std::function<void()>> weak = fn;
    Queue::main().async([weak] {
      if (auto f = weak.lock()) (*f)();
    });
  }
}
}  // namespace

ObserverToken Ui::observeScreenParameters(std::function<void()> observer) {
  return addObserver(observers_, observers_->list, kScreenParameters, std::move(observer));
}
ObserverToken Ui::observeDisplayOptions(std::function<void()> observer) {
  return addObserver(observers_, observers_->list, kDisplayOptions, std::move(observer));
}
void Ui::postScreenParametersChanged() { post(observers_->list, kScreenParameters); }

void Ui::setSystemAppearanceValue(Appearance appearance) {
  if (appearance == systemAppearance_) return;
  Appearance before = systemAppearance_;
  systemAppearance_ = std::move(appearance);
  for (auto& w : windowsOnScreen()) {
    // Windows with their own appearance are not affected.
    if (!w->appearance() && w->contentView()) w->contentView()->appearanceMayHaveChanged(before);
    w->setNeedsDisplay();
  }
  detail::changed();
}

void Ui::setReduceMotionValue(bool value) {
  if (value == reduceMotion_) return;
  reduceMotion_ = value;
  post(observers_->list, kDisplayOptions);
}

void Ui::pushCursor(Cursor cursor) { cursors_.push_back(cursor); }
void Ui::popCursor() {
  if (!cursors_.empty()) cursors_.pop_back();
}

namespace {
void collectCursorRects(View& v, Point origin, std::vector<View::CursorRect>& out) {
  if (v.isHidden()) return;
  Point o{origin.x + v.frame().x, origin.y + v.frame().y};
  for (const auto& c : v.cursorRects()) out.push_back({{o.x + c.rect.x, o.y + c.rect.y, c.rect.width, c.rect.height}, c.cursor});
  for (const auto& s : v.subviews()) collectCursorRects(*s, o, out);
}
}  // namespace

Cursor Ui::currentCursor() const {
  if (!cursors_.empty()) return cursors_.back();
  Point p = mouseLocation();
  if (auto w = windowAt(p)) {
    std::vector<View::CursorRect> rects;
    if (w->contentView()) collectCursorRects(*w->contentView(), {w->frame().x - w->contentView()->frame().x, w->frame().y - w->contentView()->frame().y}, rects);
    for (auto it = rects.rbegin(); it != rects.rend(); ++it) {
      if (it->rect.contains(p)) return it->cursor;
    }
  }
  return Cursor::arrow;
}

std::vector<std::shared_ptr<Window>> Ui::windowsOnScreen() const {
  std::vector<std::shared_ptr<Window>> out;
  for (const auto& weak : order_) {
    if (auto w = weak.lock(); w && w->isVisible()) out.push_back(std::move(w));
  }
  return out;
}

std::shared_ptr<Window> Ui::findWindow(std::string_view identifier) const {
  for (auto& w : windowsOnScreen()) {
    if (w->identifier() == identifier) return w;
  }
  return nullptr;
}

std::shared_ptr<View> Ui::findView(std::string_view identifier) const {
  for (auto& w : windowsOnScreen()) {
    if (!w->contentView()) continue;
    if (auto v = w->contentView()->findView(identifier)) return v;
  }
  return nullptr;
}

std::shared_ptr<Window> Ui::windowAt(Point p) const {
  for (auto& w : windowsOnScreen()) {
    if (!w->ignoresMouseEvents() && w->frame().contains(p)) return w;
  }
  return nullptr;
}

void Ui::windowOrdered(Window& window, bool visible) {
  order_.erase(std::remove_if(order_.begin(), order_.end(),
                              [&](const std::weak_ptr<Window>& w) {
                                auto l = w.lock();
                                return !l || l.get() == &window;
                              }),
               order_.end());
  if (visible) {
    // In front of its level: before the first window at the same or a lower level.
    auto it = std::find_if(order_.begin(), order_.end(), [&](const std::weak_ptr<Window>& w) {
      auto l = w.lock();
      return l && l->level() <= window.level();
    });
    order_.insert(it, window.weak_from_this());
  }
  windowsReordered();
  detail::changed();
}

namespace {
// Every tracking area of the windows on screen with its rectangle in screen coordinates.
void collectAreas(View& v, Point origin, std::vector<std::tuple<std::shared_ptr<View>, std::shared_ptr<TrackingArea>, Rect>>& out) {
  if (v.isHidden()) return;
  Point o{origin.x + v.frame().x, origin.y + v.frame().y};
  for (const auto& a : v.trackingAreas()) {
    Rect r = (a->options & tracking::inVisibleRect) ? v.bounds() : a->rect;
    out.emplace_back(v.shared_from_this(), a, Rect{o.x + r.x, o.y + r.y, r.width, r.height});
  }
  for (const auto& s : v.subviews()) collectAreas(*s, o, out);
}
}  // namespace

void Ui::deliverMouse(MouseEvent::Kind kind, Point p) {
  using Kind = MouseEvent::Kind;
  if (dragWindow_) {
    if (kind == Kind::dragged || kind == Kind::moved) {
      dragWindow_->setFrameOrigin({dragOrigin_.x + p.x - dragStart_.x, dragOrigin_.y + p.y - dragStart_.y});
    } else if (kind == Kind::up) {
      endWindowDrag();
    }
    return;
  }
  auto eventFor = [&](const Window& w, Kind k) {
    MouseEvent e;
    e.kind = k;
    e.screenLocation = p;
    e.locationInWindow = {p.x - w.frame().x, p.y - w.frame().y};
    return e;
  };
  if (kind == Kind::down) {
    auto w = windowAt(p);
    if (w && w->contentView()) {
      MouseEvent e = eventFor(*w, kind);
      if (View* v = w->contentView()->hitTest(e.locationInWindow)) {
        pressedWindow_ = w;
        pressedViewRef_ = v->weak_from_this();
        pressedView_ = v;
        auto keep = v->shared_from_this();
        v->mouseDown(e);
      }
    }
  } else if (kind == Kind::dragged || kind == Kind::up) {
    auto v = pressedViewRef_.lock();
    if (v && pressedWindow_) {
      MouseEvent e = eventFor(*pressedWindow_, kind);
      if (kind == Kind::dragged) v->mouseDragged(e);
      else v->mouseUp(e);
    }
    if (kind == Kind::up) {
      pressedWindow_.reset();
      pressedViewRef_.reset();
      pressedView_ = nullptr;
    }
  }
  if (dragWindow_) return;
  // Entered and exited, from the tracking areas of the windows that take the mouse.
  std::vector<std::tuple<std::shared_ptr<View>, std::shared_ptr<TrackingArea>, Rect>> areas;
  std::vector<std::shared_ptr<Window>> windows = windowsOnScreen();
  for (auto& w : windows) {
    if (w->ignoresMouseEvents() || !w->contentView()) continue;
    collectAreas(*w->contentView(), {w->frame().x - w->contentView()->frame().x, w->frame().y - w->contentView()->frame().y}, areas);
  }
  auto front = windowAt(p);
  std::vector<std::pair<std::weak_ptr<View>, std::shared_ptr<TrackingArea>>> now;
  for (auto& [v, a, r] : areas) {
    if (r.contains(p) && front && v->window() == front.get()) now.emplace_back(v, a);
  }
  auto has = [](auto& list, const std::shared_ptr<TrackingArea>& a) {
    return std::any_of(list.begin(), list.end(), [&](auto& e) { return e.second == a; });
  };
  auto before = inside_;
  inside_ = now;
  for (auto& [weak, a] : before) {
    if (has(now, a)) continue;
    if (auto v = weak.lock(); v && v->window()) v->mouseExited(eventFor(*v->window(), Kind::exited));
  }
  for (auto& [weak, a] : now) {
    if (has(before, a)) continue;
    if (auto v = weak.lock(); v && v->window()) v->mouseEntered(eventFor(*v->window(), Kind::entered));
  }
}

void Ui::beginWindowDrag(Window& window, const MouseEvent& event, std::function<void()> finished) {
  dragWindow_ = window.shared_from_this();
  dragStart_ = event.screenLocation;
  dragOrigin_ = window.frame().origin();
  dragFinished_ = std::move(finished);
  // The drag takes over from the view that was pressed, as the system's drag loop does.
  pressedWindow_.reset();
  pressedViewRef_.reset();
  pressedView_ = nullptr;
}

void Ui::endWindowDrag() {
  dragWindow_.reset();
  auto finished = std::move(dragFinished_);
  dragFinished_ = nullptr;
  if (finished) finished();
}

// HeadlessUi

HeadlessUi::HeadlessUi() {
  screens_ = {Screen{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 2}};
  mouse_ = {720, 450};
}

void HeadlessUi::setScreens(std::vector<Screen> screens) {
  screens_ = std::move(screens);
  postScreenParametersChanged();
}

std::int64_t HeadlessUi::createWindow(Window&) { return nextNumber_++; }

void HeadlessUi::moveMouse(Point p) {
  mouse_ = p;
  deliverMouse(pressed_ ? MouseEvent::Kind::dragged : MouseEvent::Kind::moved, p);
}

void HeadlessUi::mouseDown(Point p) {
  mouse_ = p;
  pressed_ = true;
  deliverMouse(MouseEvent::Kind::down, p);
}

void HeadlessUi::mouseUp(Point p) {
  mouse_ = p;
  pressed_ = false;
  deliverMouse(MouseEvent::Kind::up, p);
}

Point HeadlessUi::screenCentre(const View& view) {
  Rect r = view.frameInWindow();
  Point o{0, 0};
  if (Window* w = view.window()) o = w->frame().origin();
  return {o.x + r.midX(), o.y + r.midY()};
}

namespace {
base::Result<std::shared_ptr<View>> reachable(const Ui& ui, std::string_view identifier) {
  auto v = ui.findView(identifier);
  if (!v) return base::fail("no view \"" + std::string(identifier) + "\" on screen");
  if (v->isHiddenOrHasHiddenAncestor()) return base::fail("view \"" + std::string(identifier) + "\" is hidden");
  if (v->window() && v->window()->ignoresMouseEvents())
    return base::fail("the window of \"" + std::string(identifier) + "\" ignores the mouse");
  return v;
}
}  // namespace

base::Result<void> HeadlessUi::click(std::string_view identifier) {
  auto v = reachable(*this, identifier);
  if (!v) return v.failure();
  Point c = screenCentre(**v);
  moveMouse(c);
  mouseDown(c);
  mouseUp(c);
  return {};
}

base::Result<void> HeadlessUi::hover(std::string_view identifier) {
  auto v = reachable(*this, identifier);
  if (!v) return v.failure();
  moveMouse(screenCentre(**v));
  return {};
}

}  // namespace platform::overlay
