#include "MacCapture/ax_target_resolver.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_set>

#include "RecordReplayCore/event_surface.hpp"
#include "base/url.hpp"

namespace rr {

namespace {

const std::unordered_set<std::string>& climbStops() {
  static const std::unordered_set<std::string> s = {"AXWindow", "AXApplication", "AXWebArea"};
  return s;
}
const std::unordered_set<std::string>& passiveLeaves() {
  static const std::unordered_set<std::string> s = {"AXStaticText", "AXImage", "AXLayoutArea", "AXGroup"};
  return s;
}

bool sameOptionalElement(const std::optional<AXElement>& a, const std::optional<AXElement>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

constexpr int kMaxClimb = 16;

std::vector<std::string> withExtra(std::vector<std::string> names, std::initializer_list<const char*> extra) {
  for (auto* e : extra) names.push_back(e);
  return names;
}

}  // namespace

PidPredicate inAppBrowserPredicate(std::shared_ptr<platform::desktop::Workspace> workspace) {
  return [workspace](int32_t pid) {
    auto app = workspace->application(pid);
    return surface::isVexaWork(app ? app->bundleIdentifier : std::nullopt);
  };
}

PidPredicate externalBrowserPredicate(std::shared_ptr<platform::desktop::Workspace> workspace) {
  return [workspace](int32_t pid) {
    auto app = workspace->application(pid);
    return app && app->bundleIdentifier && surface::externalBrowserBundleIDs().count(*app->bundleIdentifier) > 0;
  };
}

TargetIdentity bareIdentity(std::optional<int32_t> pid, std::optional<uint32_t> windowID) {
  TargetIdentity t;
  t.pid = pid;
  t.windowID = windowID;
  return t;
}

const std::vector<std::string>& AXTargetResolver::identityAttributes() {
  static const std::vector<std::string> names = {"AXRole",  "AXSubrole", "AXIdentifier", "AXTitle",
                                                 "AXDescription", "AXValue", "AXWindow", "AXPlaceholderValue"};
  return names;
}

bool AXTargetResolver::isControlRole(const std::string& role) {
  static const std::unordered_set<std::string> s = {
      "AXButton", "AXRadioButton", "AXCheckBox", "AXPopUpButton", "AXMenuItem",  "AXTextField", "AXSecureTextField",
      "AXTextArea", "AXSearchField", "AXComboBox", "AXSlider",   "AXLink", "AXTab", "AXDisclosureTriangle", "AXIncrementor"};
  return s.count(role) > 0;
}

bool AXTargetResolver::isGenericRole(const std::string& role) {
  static const std::unordered_set<std::string> s = {"AXStaticText", "AXImage",       "AXLayoutArea", "AXGroup", "AXScrollArea",
                                                    "AXWebArea",    "AXWindow",      "AXApplication", "AXMenu", "AXMenuBar"};
  return s.count(role) > 0;
}

AXTargetResolver::AXTargetResolver(AXReaderRef r, int32_t own, PidPredicate inApp)
    : reader(std::move(r)), recorderPID(own), inAppBrowserPID(inApp ? std::move(inApp) : [](int32_t) { return false; }) {}

std::optional<TargetIdentity> AXTargetResolver::validated(const AXElement& element, const AXAttributes& attrs, int32_t pid,
                                                          std::optional<uint32_t> windowHint) const {
  if (reader->pid(element) != pid) return std::nullopt;
  auto fresh = reader->read(element, withExtra(identityAttributes(), {"AXPosition", "AXSize"}));
  if (!fresh || !attrs.hasSameIdentity(*fresh)) return std::nullopt;
  if (!sameOptionalElement(attrs.element("AXWindow"), fresh->element("AXWindow"))) return std::nullopt;
  std::optional<AXElement> window = fresh->text("AXRole") == "AXWindow" ? std::optional<AXElement>(element)
                                                                          : fresh->element("AXWindow");
  std::optional<uint32_t> wid = window ? reader->windowID(*window) : std::nullopt;
  if (windowHint && wid && *windowHint != *wid) return std::nullopt;

  std::optional<std::string> url;
  if (inAppBrowserPID(pid) && window && wid) {
    url = webAreaURL(element, pid, window, wid);
    if (reader->pid(element) != pid) return std::nullopt;
    auto again = reader->read(element, identityAttributes());
    if (!again || !fresh->hasSameIdentity(*again)) return std::nullopt;
    if (!sameOptionalElement(fresh->element("AXWindow"), again->element("AXWindow"))) return std::nullopt;
    if (reader->windowID(*window) != wid) return std::nullopt;
  }

  TargetIdentity t;
  t.pid = pid;
  t.windowID = windowHint ? windowHint : wid;
  t.identifier = fresh->text("AXIdentifier");
  t.role = fresh->text("AXRole");
  t.subrole = fresh->text("AXSubrole");
  if (fresh->isEditableText()) {
    t.title = fresh->text("AXTitle");
    if (!t.title) t.title = fresh->text("AXDescription");
  } else {
    t.title = fresh->text("AXTitle");
    if (!t.title) t.title = fresh->text("AXDescription");
    if (!t.title && !fresh->isSecureTextField()) t.title = fresh->label("AXValue");
  }
  t.placeholder = fresh->text("AXPlaceholderValue");
  t.frame = fresh->frame();
  t.webAreaURL = url;
  return t;
}

TargetIdentity AXTargetResolver::focused(int32_t pid, std::optional<uint32_t> windowHint) const {
  if (pid == recorderPID) return bareIdentity(pid, windowHint);
  auto e = reader->focused("AXFocusedUIElement", pid);
  if (!e) return bareIdentity(pid, windowHint);
  auto attrs = reader->read(*e, identityAttributes());
  if (!attrs) return bareIdentity(pid, windowHint);
  auto identity = validated(*e, *attrs, pid, windowHint);
  auto again = reader->focused("AXFocusedUIElement", pid);
  if (!identity || !again || !(*again == *e)) return bareIdentity(pid, windowHint);
  return *identity;
}

std::optional<TargetIdentity> AXTargetResolver::resolve(Point point, std::optional<int32_t> pidHint,
                                                        std::optional<uint32_t> windowHint) const {
  auto hinted = [&]() -> std::optional<TargetIdentity> {
    if (!pidHint && !windowHint) return std::nullopt;
    return bareIdentity(pidHint, windowHint);
  };
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return hinted();
  auto owner = reader->windowOwner(point, recorderPID);
  if (owner && owner->pid == recorderPID) return bareIdentity(recorderPID, owner->windowID);
  if (!owner && pidHint == recorderPID) return bareIdentity(recorderPID, windowHint);
  auto fallback = [&]() -> std::optional<TargetIdentity> {
    if (owner) return bareIdentity(owner->pid, owner->windowID);
    return hinted();
  };
  auto hit = reader->hitTest(reader->systemWide(), point);
  if (!hit) return fallback();
  auto p = reader->pid(*hit);
  if (!p) return fallback();
  std::optional<uint32_t> w = pidHint == *p ? windowHint : std::nullopt;
  if (*p == recorderPID) return bareIdentity(*p, w);
  auto roleRead = reader->read(*hit, {"AXRole"});
  if (roleRead && roleRead->text("AXRole") == "AXApplication") return fallback();

  const double start = uptimeSeconds();
  auto spent = [&] { return uptimeSeconds() - start >= 0.5; };
  AXElementSet seen;
  std::vector<std::pair<AXElement, AXElement>> steps;
  std::optional<Read> candidate;
  std::optional<AXElement> e = hit;
  for (int count = 0; count < kMaxClimb && e; ++count) {
    if (spent() || !seen.insert(*e).second || reader->pid(*e) != *p) break;
    auto read = reader->read(*e, withExtra(identityAttributes(), {"AXParent"}));
    auto role = read ? read->text("AXRole") : std::nullopt;
    if (!role) break;
    if (!candidate) candidate = Read{*e, *read};
    bool control = isControlRole(*role);
    if (!control && !isGenericRole(*role)) {
      auto actions = reader->actions(*e);
      control = std::find(actions.begin(), actions.end(), "AXPress") != actions.end();
    }
    if (control) {
      auto identity = validated(*e, *read, *p, w);
      if (!identity) return bareIdentity(*p, w);
      if (!stillHits(*hit, point, Read{*e, *read})) return bareIdentity(*p, w);
      for (auto& [child, parent] : steps) {
        if (spent()) return bareIdentity(*p, w);
        auto again = reader->read(child, {"AXParent"});
        auto now = again ? again->element("AXParent") : std::nullopt;
        if (!now || !(*now == parent)) return bareIdentity(*p, w);
      }
      return identity;
    }
    if (climbStops().count(*role)) break;
    auto parent = read->element("AXParent");
    if (parent) steps.emplace_back(*e, *parent);
    e = parent;
  }
  if (!candidate) return bareIdentity(*p, w);
  auto identity = validated(candidate->first, candidate->second, *p, w);
  if (!identity) return bareIdentity(*p, w);
  if (!stillHits(*hit, point, std::nullopt)) return bareIdentity(*p, w);
  return identity;
}

bool AXTargetResolver::stillHits(const AXElement& hit, Point point, const std::optional<Read>& control) const {
  auto owner = reader->windowOwner(point, recorderPID);
  if (owner && owner->pid == recorderPID) return false;
  auto again = reader->hitTest(reader->systemWide(), point);
  if (!again) return false;
  auto ph = reader->pid(hit);
  if (!ph || *ph == recorderPID) return false;
  if (reader->pid(*again) != ph) return false;
  if (*again == hit) {
    auto role = reader->read(*again, {"AXRole"});
    return !(role && role->text("AXRole") == "AXApplication");
  }
  if (!control) return false;
  const double start = uptimeSeconds();
  auto spent = [&] { return uptimeSeconds() - start >= 0.15; };
  AXElementSet seen;
  std::vector<std::pair<AXElement, AXElement>> steps;
  AXElement e = *again;
  for (int count = 0; count < kMaxClimb; ++count) {
    if (spent() || !seen.insert(e).second || reader->pid(e) != ph) return false;
    if (e == control->first) {
      for (auto& [child, parent] : steps) {
        if (spent()) return false;
        auto r = reader->read(child, {"AXParent"});
        auto now = r ? r->element("AXParent") : std::nullopt;
        if (!now || !(*now == parent)) return false;
      }
      auto fresh = reader->read(e, identityAttributes());
      if (!fresh || !control->second.hasSameIdentity(*fresh)) return false;
      return sameOptionalElement(control->second.element("AXWindow"), fresh->element("AXWindow"));
    }
    auto read = reader->read(e, {"AXRole", "AXParent"});
    auto role = read ? read->text("AXRole") : std::nullopt;
    auto parent = read ? read->element("AXParent") : std::nullopt;
    if (!role || !passiveLeaves().count(*role) || !parent) return false;
    steps.emplace_back(e, *parent);
    e = *parent;
  }
  return false;
}

std::optional<std::string> AXTargetResolver::webAreaURL(const AXElement& element, int32_t pid,
                                                        const std::optional<AXElement>& window,
                                                        std::optional<uint32_t> wid) const {
  if (!window || !wid) return std::nullopt;
  if (reader->pid(*window) != pid || reader->windowID(*window) != wid) return std::nullopt;
  const double start = uptimeSeconds();
  auto spent = [&] { return uptimeSeconds() - start >= 0.2; };
  static const std::vector<std::string> names = {"AXRole", "AXParent", "AXWindow", "AXURL"};
  struct Entry {
    AXElement element;
    std::string role;
    std::optional<AXElement> parent, window;
  };
  std::vector<Entry> entries;
  AXElementSet seen;
  std::optional<AXElement> e = element;
  for (int count = 0; count < kMaxClimb; ++count) {
    if (!e || spent() || !seen.insert(*e).second || reader->pid(*e) != pid) return std::nullopt;
    auto read = reader->read(*e, names);
    auto role = read ? read->text("AXRole") : std::nullopt;
    if (!role) return std::nullopt;
    auto w = read->element("AXWindow");
    if (w && !(*w == *window)) return std::nullopt;
    entries.push_back(Entry{*e, *role, read->element("AXParent"), w});
    if (*role == "AXWebArea") {
      auto url = read->url("AXURL");
      if (!w || !url) return std::nullopt;
      auto parts = base::parseUrl(*url);
      if (!parts || !base::buildUrl(*parts) || !parts->scheme || parts->scheme->empty()) return std::nullopt;
      std::string scheme = *parts->scheme;
      for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if ((scheme == "http" || scheme == "https") && !surface::isHTTPPageURL(*url)) return std::nullopt;
      for (auto& entry : entries) {
        if (spent() || reader->pid(entry.element) != pid) return std::nullopt;
        auto again = reader->read(entry.element, names);
        if (!again || again->text("AXRole") != entry.role) return std::nullopt;
        if (!sameOptionalElement(again->element("AXParent"), entry.parent)) return std::nullopt;
        if (!sameOptionalElement(again->element("AXWindow"), entry.window)) return std::nullopt;
      }
      if (reader->pid(*window) != pid || reader->windowID(*window) != wid || spent()) return std::nullopt;
      if (reader->pid(*e) != pid) return std::nullopt;
      auto last = reader->read(*e, names);
      if (!last || last->text("AXRole") != *role || !sameOptionalElement(last->element("AXParent"), entries.back().parent))
        return std::nullopt;
      auto lastWindow = last->element("AXWindow");
      if (!lastWindow || !(*lastWindow == *window) || last->url("AXURL") != url) return std::nullopt;
      return url;
    }
    if (*role == "AXWindow" || *role == "AXApplication") return std::nullopt;
    e = read->element("AXParent");
    if (!e) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<Rect> AXTargetResolver::windowFrame(std::optional<uint32_t> windowID) const {
  if (!windowID) return std::nullopt;
  return reader->windowBounds(*windowID);
}

bool AXTargetResolver::ownsPointer(Point point, const TargetIdentity& target) const {
  auto owner = reader->windowOwner(point, recorderPID);
  return owner && owner->pid != recorderPID && target.pid == owner->pid && target.windowID == owner->windowID;
}

std::optional<AXWebAreaProbe::Hit> AXWebAreaProbe::webArea(Point point, std::optional<int32_t> pid) const {
  auto e = reader->element(point, pid);
  if (!e) return std::nullopt;
  auto p = reader->pid(*e);
  if (!p) return std::nullopt;
  const double start = uptimeSeconds();
  AXElementSet seen;
  std::optional<AXElement> current = e;
  std::optional<AXAttributes> found;
  AXElement area = *e;
  for (int count = 0; count < kMaxClimb && current; ++count) {
    if (uptimeSeconds() - start >= 0.5 || !seen.insert(*current).second || reader->pid(*current) != p) return std::nullopt;
    auto read = reader->read(*current, {"AXRole", "AXParent", "AXChildren", "AXPosition", "AXSize", "AXFrame"});
    if (!read) return std::nullopt;
    if (read->text("AXRole") == "AXWebArea") {
      found = read;
      area = *current;
      break;
    }
    current = read->element("AXParent");
  }
  if (!found) return std::nullopt;
  auto children = found->elements("AXChildren");
  auto frame = found->frame();
  if (!children || !frame) return std::nullopt;
  platform::desktop::Rect r{frame->x, frame->y, frame->width, frame->height};
  if (!r.contains(platform::desktop::Point{point.x, point.y})) return std::nullopt;
  auto again = reader->read(area, {"AXRole"});
  if (!again || again->text("AXRole") != "AXWebArea") return std::nullopt;
  return Hit{children->empty(), *frame};
}

}  // namespace rr
