#include "platform/desktop/x11/x11_accessibility.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/desktop/x11/x11_workspace.hpp"

namespace platform::desktop::x11 {
namespace {

// An element the X server itself describes: the whole screen, an application or one of
// its top-level windows.
struct ServerElement final : AXElementRef::Object {
  enum class Kind { systemWide, application, window };
  ServerElement(Kind k, int32_t p, uint32_t w) : kind(k), pid(p), window(w) {}
  Kind kind;
  int32_t pid;
  uint32_t window;
  bool equals(const Object& other) const override {
    auto* o = dynamic_cast<const ServerElement*>(&other);
    return o && o->kind == kind && o->pid == pid && o->window == window;
  }
  std::size_t hash() const override {
    return std::hash<int>()(static_cast<int>(kind)) ^ (std::hash<int32_t>()(pid) << 1) ^ (std::hash<uint32_t>()(window) << 2);
  }
};

const ServerElement* serverElement(const AXElementRef& e) { return dynamic_cast<const ServerElement*>(e.object()); }

AXElementRef make(ServerElement::Kind kind, int32_t pid, uint32_t window) {
  return AXElementRef(std::make_shared<ServerElement>(kind, pid, window));
}

const TopLevelWindow* find(const std::vector<TopLevelWindow>& list, uint32_t number) {
  for (auto& w : list)
    if (w.number == number) return &w;
  return nullptr;
}

bool hasWindows(const std::vector<TopLevelWindow>& list, int32_t pid) {
  return std::any_of(list.begin(), list.end(), [&](const TopLevelWindow& w) { return w.pid == pid; });
}

AXValue noValue() { return AXErrorValue{axerr::noValue}; }

AXValue applicationAttribute(const std::string& name, int32_t pid, const std::vector<TopLevelWindow>& list,
                             std::optional<uint32_t> focus) {
  if (name == "AXRole") return std::string("AXApplication");
  if (name == "AXTitle") {
    for (auto& w : list)
      if (w.pid == pid && w.className) return *w.className;
    return noValue();
  }
  if (name == "AXWindows" || name == "AXChildren") {
    AXArray windows;
    for (auto& w : list)
      if (w.pid == pid) windows.push_back(make(ServerElement::Kind::window, pid, w.number));
    return windows;
  }
  if (name == "AXFocusedWindow" || name == "AXMainWindow") {
    const TopLevelWindow* w = focus ? find(list, *focus) : nullptr;
    if (!w || w->pid != pid) return noValue();
    return make(ServerElement::Kind::window, pid, w->number);
  }
  if (name == "AXFrontmost") {
    const TopLevelWindow* w = focus ? find(list, *focus) : nullptr;
    return w && w->pid == pid;
  }
  if (name == "AXFocusedUIElement") return noValue();
  return AXErrorValue{axerr::attributeUnsupported};
}

AXValue windowAttribute(const std::string& name, const TopLevelWindow& w, std::optional<uint32_t> focus,
                        const std::function<AXElementRef()>& parent) {
  if (name == "AXRole") return std::string("AXWindow");
  if (name == "AXSubrole") return std::string("AXStandardWindow");
  if (name == "AXTitle") return w.title && !w.title->empty() ? AXValue(*w.title) : noValue();
  if (name == "AXParent") return parent();
  if (name == "AXPosition") return Point{w.frame.x, w.frame.y};
  if (name == "AXSize") return Size{w.frame.width, w.frame.height};
  if (name == "AXFrame") return w.frame;
  if (name == "AXChildren") return AXArray{};
  if (name == "AXMain" || name == "AXFocused") return focus == w.number;
  if (name == "AXDocument" || name == "AXIdentifier" || name == "AXDescription") return noValue();
  return AXErrorValue{axerr::attributeUnsupported};
}

std::optional<Rect> frameOf(const std::optional<AXArray>& values) {
  if (!values || values->size() != 2) return std::nullopt;
  auto* p = (*values)[0].get<Point>();
  auto* s = (*values)[1].get<Size>();
  if (!p || !s) return std::nullopt;
  return Rect{p->x, p->y, s->width, s->height};
}

// How far two frames are apart, edge by edge.
double distance(const Rect& a, const Rect& b) {
  return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.width - b.width) + std::fabs(a.height - b.height);
}

// A window frame the server and the bus report differently by a border at most.
constexpr double kFrameSlack = 8;

}  // namespace

X11Accessibility::X11Accessibility(std::shared_ptr<AccessibilityBackend> tree)
    : source_([tree] { return tree; }) {}

X11Accessibility::X11Accessibility(TreeSource source) : source_(std::move(source)) {}

std::shared_ptr<AccessibilityBackend> X11Accessibility::currentTree() const { return source_ ? source_() : nullptr; }

AXElementRef X11Accessibility::treeApplication(AccessibilityBackend* tree, int32_t pid) {
  if (!tree || pid <= 0) return {};
  AXElementRef app = tree->application(pid);
  int32_t owner = 0;
  if (!app || tree->pid(app, owner) != axerr::success || owner != pid) return {};
  // A reader may hand out an element for any process; only one that answers is known.
  std::optional<AXValue> role;
  if (tree->copyAttribute(app, "AXRole", role) != axerr::success) return {};
  return app;
}

AXElementRef X11Accessibility::application(int32_t pid) {
  const auto tree = currentTree();
  if (auto app = treeApplication(tree.get(), pid)) return app;
  return make(ServerElement::Kind::application, pid, 0);
}

AXElementRef X11Accessibility::systemWide() { return make(ServerElement::Kind::systemWide, 0, 0); }

int X11Accessibility::pid(const AXElementRef& element, int32_t& out) {
  const auto tree = currentTree();
  const ServerElement* e = serverElement(element);
  if (!e) return tree ? tree->pid(element, out) : axerr::invalidUIElement;
  if (e->kind == ServerElement::Kind::systemWide) return axerr::illegalArgument;
  if (e->pid <= 0) return axerr::invalidUIElement;
  out = e->pid;
  return axerr::success;
}

int X11Accessibility::copyAttribute(const AXElementRef& element, std::string_view name, std::optional<AXValue>& out) {
  out.reset();
  std::optional<AXArray> values;
  int code = copyAttributes(element, {std::string(name)}, values);
  if (code != axerr::success) return code;
  if (auto* error = values->front().get<AXErrorValue>()) return error->code;
  out = values->front();
  return axerr::success;
}

int X11Accessibility::copyAttributes(const AXElementRef& element, const std::vector<std::string>& names,
                                     std::optional<AXArray>& out) {
  const auto tree = currentTree();
  out.reset();
  const ServerElement* e = serverElement(element);
  if (!e) return tree ? tree->copyAttributes(element, names, out) : axerr::invalidUIElement;
  const auto list = topLevelWindows();
  const auto focus = focusedTopLevel();
  AXArray values;
  switch (e->kind) {
    case ServerElement::Kind::systemWide:
      for (auto& n : names) {
        if (n == "AXRole") values.push_back(std::string("AXSystemWide"));
        else if (n == "AXFocusedApplication") {
          const TopLevelWindow* w = focus ? find(list, *focus) : nullptr;
          values.push_back(w && w->pid ? AXValue(application(*w->pid)) : noValue());
        } else values.push_back(n == "AXFocusedUIElement" ? noValue() : AXValue(AXErrorValue{axerr::attributeUnsupported}));
      }
      break;
    case ServerElement::Kind::application:
      if (e->pid <= 0 || !hasWindows(list, e->pid)) return axerr::invalidUIElement;
      for (auto& n : names) values.push_back(applicationAttribute(n, e->pid, list, focus));
      break;
    case ServerElement::Kind::window: {
      const TopLevelWindow* w = find(list, e->window);
      if (!w || w->pid != e->pid) return axerr::invalidUIElement;  // closed, or the number was reused
      const int32_t owner = e->pid;
      auto parent = [this, owner] { return application(owner); };
      for (auto& n : names) values.push_back(windowAttribute(n, *w, focus, parent));
      break;
    }
  }
  out = std::move(values);
  return axerr::success;
}

int X11Accessibility::setAttribute(const AXElementRef& element, std::string_view name, const AXValue& value) {
  const auto tree = currentTree();
  if (name == "AXManualAccessibility" || name == "AXEnhancedUserInterface") {
    // Toolkits build their trees once the session says an assistive client is there; the
    // switches are the session's, so any application's element may ask.
    const ServerElement* e = serverElement(element);
    std::optional<AXValue> role;
    const bool application = e ? e->kind == ServerElement::Kind::application
                               : tree && tree->copyAttribute(element, "AXRole", role) == axerr::success && role &&
                                     role->get<std::string>() && *role->get<std::string>() == "AXApplication";
    if (!application) return axerr::attributeUnsupported;
    if (!value.get<bool>() || !*value.get<bool>()) return axerr::illegalArgument;
    if (!treeRequest_) return axerr::attributeUnsupported;
    return treeRequest_(name == "AXEnhancedUserInterface") ? axerr::success : axerr::cannotComplete;
  }
  if (!serverElement(element) && tree) return tree->setAttribute(element, name, value);
  return axerr::attributeUnsupported;
}

int X11Accessibility::elementAtPosition(const AXElementRef& root, float x, float y, AXElementRef& out) {
  const auto tree = currentTree();
  const ServerElement* r = serverElement(root);
  if (!r) return tree ? tree->elementAtPosition(root, x, y, out) : axerr::invalidUIElement;
  const Point point{x, y};
  // The server knows the stacking order, the bus does not: the window in front decides
  // whose tree is asked.
  const auto hit = topLevelUnder(point, [r](const TopLevelWindow& w) {
    if (r->kind == ServerElement::Kind::application) return w.pid == r->pid;
    if (r->kind == ServerElement::Kind::window) return w.number == r->window;
    return true;
  });
  if (!hit || !hit->pid) return axerr::noValue;
  if (AXElementRef app = treeApplication(tree.get(), *hit->pid)) {
    if (tree->elementAtPosition(app, x, y, out) == axerr::success && out) return axerr::success;
  }
  out = r->kind == ServerElement::Kind::window ? root : make(ServerElement::Kind::application, *hit->pid, 0);
  return axerr::success;
}

int X11Accessibility::actionNames(const AXElementRef& element, std::optional<AXValue>& out) {
  const auto tree = currentTree();
  if (!serverElement(element)) {
    if (tree) return tree->actionNames(element, out);
    return axerr::invalidUIElement;
  }
  out = AXValue(AXArray{});
  return axerr::success;
}

int X11Accessibility::setMessagingTimeout(const AXElementRef& element, float seconds) {
  const auto tree = currentTree();
  if (!serverElement(element) && tree) return tree->setMessagingTimeout(element, seconds);
  // Asking about a server element can lead into the tree (a hit test, a window's number):
  // the bound holds there too.
  if (tree) tree->setMessagingTimeout(element, seconds);
  return axerr::success;
}

int X11Accessibility::windowNumber(const AXElementRef& element, uint32_t& out) {
  const auto tree = currentTree();
  if (const ServerElement* e = serverElement(element)) {
    if (e->kind != ServerElement::Kind::window) return axerr::failure;
    out = e->window;
    return axerr::success;
  }
  if (!tree) return axerr::failure;
  // The element's window on the bus: itself or its "AXWindow".
  AXElementRef window = element;
  std::optional<AXValue> role;
  if (tree->copyAttribute(element, "AXRole", role) != axerr::success || !role) return axerr::failure;
  if (auto* r = role->get<std::string>(); !r || *r != "AXWindow") {
    std::optional<AXValue> holder;
    if (tree->copyAttribute(element, "AXWindow", holder) != axerr::success || !holder) return axerr::failure;
    auto* w = holder->get<AXElementRef>();
    if (!w || !*w) return axerr::failure;
    window = *w;
  }
  int32_t owner = 0;
  if (tree->pid(window, owner) != axerr::success) return axerr::failure;
  std::optional<AXArray> extents;
  tree->copyAttributes(window, {"AXPosition", "AXSize"}, extents);
  const auto frame = frameOf(extents);
  std::vector<TopLevelWindow> candidates;
  for (auto& w : topLevelWindows())
    if (w.pid == owner) candidates.push_back(w);
  if (candidates.empty()) return axerr::failure;
  if (!frame) {
    if (candidates.size() != 1) return axerr::failure;
    out = candidates.front().number;
    return axerr::success;
  }
  // The closest frame wins when it is close and no other window is as close.
  std::sort(candidates.begin(), candidates.end(),
            [&](const TopLevelWindow& a, const TopLevelWindow& b) { return distance(a.frame, *frame) < distance(b.frame, *frame); });
  const double best = distance(candidates[0].frame, *frame);
  if (best > kFrameSlack) return axerr::failure;
  if (candidates.size() > 1 && distance(candidates[1].frame, *frame) == best) {
    // Two windows of one frame: the title tells them apart, when it does.
    std::optional<AXValue> title;
    tree->copyAttribute(window, "AXTitle", title);
    auto* t = title ? title->get<std::string>() : nullptr;
    const TopLevelWindow* named = nullptr;
    for (auto& c : candidates) {
      if (distance(c.frame, *frame) != best || !t || c.title != *t) continue;
      if (named) return axerr::failure;
      named = &c;
    }
    if (!named) return axerr::failure;
    out = named->number;
    return axerr::success;
  }
  out = candidates[0].number;
  return axerr::success;
}

}  // namespace platform::desktop::x11
