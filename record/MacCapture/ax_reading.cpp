#include "MacCapture/ax_reading.hpp"

#include <cfloat>
#include <cmath>
#include <mutex>
#include <set>

#include "RRCaptureRuntime/capture_values.hpp"
#include "base/number.hpp"
#include "base/unicode_text.hpp"

namespace rr {

namespace pd = platform::desktop;

double uptimeSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// AXAttributes ---------------------------------------------------------------------------

AXAttributes::AXAttributes(const std::vector<std::string>& names, const std::vector<AXValue>& vals) {
  std::size_t n = std::min(names.size(), vals.size());
  for (std::size_t i = 0; i < n; ++i) values[names[i]] = vals[i];
}

AXAttributes AXAttributes::merging(const AXAttributes& other) const {
  AXAttributes out = *this;
  for (auto& [k, v] : other.values) out.values[k] = v;
  return out;
}

namespace {
const AXValue* find(const AXAttributes& a, std::string_view name) {
  auto it = a.values.find(name);
  return it == a.values.end() ? nullptr : &it->second;
}
}  // namespace

std::optional<std::string> AXAttributes::text(std::string_view name, bool trim) const {
  const AXValue* v = find(*this, name);
  const std::string* s = v ? v->get<std::string>() : nullptr;
  if (!s) return std::nullopt;
  if (!trim) return *s;
  std::string t = base::trimWhiteSpace(*s);
  if (t.empty()) return std::nullopt;
  return t;
}

std::optional<std::string> AXAttributes::label(std::string_view name) const {
  if (auto t = text(name, true)) return t;
  const AXValue* v = find(*this, name);
  if (!v) return std::nullopt;
  if (auto* b = v->get<bool>()) return std::string(*b ? "true" : "false");
  if (auto* n = v->get<pd::AXNumber>()) {
    if (n->integral) {
      if (auto i = base::exactInt64(n->value)) return base::formatInt(*i);
    }
    return base::formatDouble(n->value);
  }
  return std::nullopt;
}

std::optional<bool> AXAttributes::boolean(std::string_view name) const {
  const AXValue* v = find(*this, name);
  if (auto* b = v ? v->get<bool>() : nullptr) return *b;
  return std::nullopt;
}

std::optional<AXElement> AXAttributes::element(std::string_view name) const {
  const AXValue* v = find(*this, name);
  if (auto* e = v ? v->get<pd::AXElementRef>() : nullptr) return AXElement{*e};
  return std::nullopt;
}

std::optional<std::vector<AXElement>> AXAttributes::elements(std::string_view name) const {
  const AXValue* v = find(*this, name);
  auto* a = v ? v->get<pd::AXArray>() : nullptr;
  if (!a) return std::nullopt;
  std::vector<AXElement> out;
  out.reserve(a->size());
  for (auto& item : *a) {
    auto* e = item.get<pd::AXElementRef>();
    if (!e) return std::nullopt;
    out.push_back(AXElement{*e});
  }
  return out;
}

std::optional<int> AXAttributes::error(std::string_view name) const {
  const AXValue* v = find(*this, name);
  if (auto* e = v ? v->get<pd::AXErrorValue>() : nullptr) return e->code;
  return std::nullopt;
}

std::optional<std::string> AXAttributes::url(std::string_view name) const {
  const AXValue* v = find(*this, name);
  if (auto* u = v ? v->get<pd::AXURL>() : nullptr) return u->absolute;
  return text(name, true);
}

std::optional<TextRange> AXAttributes::range(std::string_view name) const {
  const AXValue* v = find(*this, name);
  if (auto* r = v ? v->get<pd::AXRange>() : nullptr) return TextRange{r->location, r->length};
  return std::nullopt;
}

std::optional<Rect> AXAttributes::frame() const {
  std::optional<Rect> r;
  const AXValue* pos = find(*this, "AXPosition");
  const AXValue* size = find(*this, "AXSize");
  auto* p = pos ? pos->get<pd::Point>() : nullptr;
  auto* s = size ? size->get<pd::Size>() : nullptr;
  if (p && s) {
    r = Rect{p->x, p->y, s->width, s->height};
  } else if (const AXValue* f = find(*this, "AXFrame"); f && f->get<pd::Rect>()) {
    auto* fr = f->get<pd::Rect>();
    r = Rect{fr->x, fr->y, fr->width, fr->height};
  }
  if (!r) return std::nullopt;
  if (!std::isfinite(r->x) || !std::isfinite(r->y) || !std::isfinite(r->width) || !std::isfinite(r->height))
    return std::nullopt;
  if (std::fabs(r->width) <= 0 || std::fabs(r->height) <= 0) return std::nullopt;
  return r;
}

bool AXAttributes::isSecureTextField() const {
  return text("AXRole") == "AXSecureTextField" || text("AXSubrole") == "AXSecureTextField";
}

bool AXAttributes::isEditableText() const {
  static const std::unordered_set<std::string> roles = {"AXTextField", "AXTextArea", "AXSearchField",
                                                        "AXComboBox", "AXSecureTextField"};
  auto role = text("AXRole");
  auto subrole = text("AXSubrole");
  return (role && roles.count(*role)) || (subrole && roles.count(*subrole));
}

bool AXAttributes::hasSameIdentity(const AXAttributes& later) const {
  auto role = text("AXRole");
  auto otherRole = later.text("AXRole");
  if (!role || !otherRole || *role != *otherRole) return false;
  for (const char* name : {"AXSubrole", "AXIdentifier", "AXTitle", "AXDescription"}) {
    auto mine = text(name, true);
    if (!mine) continue;
    if (later.text(name, true) != mine) return false;
  }
  static const std::unordered_set<std::string> valued = {"AXStaticText", "AXRow", "AXCell", "AXLink"};
  if (valued.count(*role)) {
    if (auto value = label("AXValue"); value && later.label("AXValue") != value) return false;
  }
  return true;
}

const std::unordered_set<std::string>& AXWebAreaPath::containerRoles() {
  static const std::unordered_set<std::string> roles = {"AXWindow",     "AXGroup",      "AXSplitGroup", "AXTabGroup",
                                                        "AXScrollArea", "AXLayoutArea", "AXBrowser"};
  return roles;
}

// Operations on every reader --------------------------------------------------------------

std::optional<AXElement> AXReading::focused(std::string_view attribute, int32_t p) const {
  if (p <= 0) return std::nullopt;
  auto attrs = read(application(p), {std::string(attribute)});
  if (!attrs) return std::nullopt;
  auto e = attrs->element(attribute);
  if (!e || pid(*e) != p) return std::nullopt;
  return e;
}

std::optional<AXElement> AXReading::element(Point point, std::optional<int32_t> p) const {
  if (!std::isfinite(point.x) || !std::isfinite(point.y) || (p && *p < 1)) return std::nullopt;
  std::vector<AXElement> roots;
  if (p) roots.push_back(application(*p));
  roots.push_back(systemWide());
  for (auto& root : roots) {
    auto hit = hitTest(root, point);
    if (!hit) continue;
    auto owner = pid(*hit);
    if (!owner || (p && *owner != *p)) continue;
    auto attrs = read(*hit, {"AXRole"});
    auto role = attrs ? attrs->text("AXRole") : std::nullopt;
    if (role && *role != "AXApplication") return hit;
  }
  return std::nullopt;
}

std::optional<std::string> AXReading::webAreaURL(const AXElement& root, int maxDepth, int maxNodes) const {
  const double deadline = uptimeSeconds() + 0.3;
  const int budget = maxNodes < 0 ? 0 : maxNodes;
  std::vector<std::pair<AXElement, int>> stack{{root, 0}};
  int popped = 0;
  while (!stack.empty()) {
    auto [element, depth] = stack.back();
    stack.pop_back();
    if (popped == budget || uptimeSeconds() >= deadline) return std::nullopt;
    ++popped;
    auto attrs = read(element, {"AXRole", "AXChildren"});
    auto role = attrs ? attrs->text("AXRole") : std::nullopt;
    if (!role) continue;
    if (*role == "AXWebArea") {
      auto u = read(element, {"AXURL"});
      return u ? u->url("AXURL") : std::nullopt;
    }
    if (AXWebAreaPath::containerRoles().count(*role) && depth < maxDepth) {
      auto children = attrs->elements("AXChildren").value_or(std::vector<AXElement>{});
      for (auto it = children.rbegin(); it != children.rend(); ++it) stack.emplace_back(*it, depth + 1);
    }
  }
  return std::nullopt;
}

// SystemAXReader --------------------------------------------------------------------------

SystemAXReader::SystemAXReader(std::shared_ptr<pd::AccessibilityBackend> ax, std::shared_ptr<pd::WindowServer> windows)
    : SystemAXReader(
          ax, windows,
          [ax](const AXElement& e, const std::string& name) {
            std::optional<AXValue> out;
            int code = ax->copyAttribute(e.raw, name, out);
            return std::make_pair(code, out);
          },
          [ax](const AXElement& e, const std::vector<std::string>& names) {
            std::optional<pd::AXArray> out;
            int code = ax->copyAttributes(e.raw, names, out);
            return std::make_pair(code, out);
          }) {}

SystemAXReader::SystemAXReader(std::shared_ptr<pd::AccessibilityBackend> ax, std::shared_ptr<pd::WindowServer> windows,
                               CopyAttribute one, CopyAttributes many)
    : copyAttribute(std::move(one)),
      copyAttributes(std::move(many)),
      ax_(std::move(ax)),
      windows_(std::move(windows)) {}

void SystemAXReader::setTimeout(const AXElement& element) const { ax_->setMessagingTimeout(element.raw, kMessagingTimeout); }

AXElement SystemAXReader::application(int32_t p) const { return AXElement{ax_->application(p)}; }
AXElement SystemAXReader::systemWide() const { return AXElement{ax_->systemWide()}; }

std::optional<int32_t> SystemAXReader::pid(const AXElement& element) const {
  int32_t p = 0;
  if (ax_->pid(element.raw, p) != pd::axerr::success || p <= 0) return std::nullopt;
  return p;
}

std::optional<AXAttributes> SystemAXReader::read(const AXElement& element, const std::vector<std::string>& names) const {
  setTimeout(element);
  if (names.size() == 1) {
    auto [code, value] = copyAttribute(element, names[0]);
    if (code != pd::axerr::success) return AXAttributes(names, {AXValue(pd::AXErrorValue{code})});
    if (!value) return std::nullopt;
    return AXAttributes(names, {*value});
  }
  auto [code, values] = copyAttributes(element, names);
  if (code != pd::axerr::success || !values) return std::nullopt;
  return AXAttributes(names, *values);
}

std::optional<AXElement> SystemAXReader::hitTest(const AXElement& root, Point point) const {
  auto fits = [](double v) { return std::isfinite(v) && std::fabs(v) <= FLT_MAX; };
  if (!fits(point.x) || !fits(point.y)) return std::nullopt;
  setTimeout(root);
  pd::AXElementRef out;
  if (ax_->elementAtPosition(root.raw, static_cast<float>(point.x), static_cast<float>(point.y), out) !=
          pd::axerr::success ||
      !out)
    return std::nullopt;
  return AXElement{out};
}

std::vector<std::string> SystemAXReader::actions(const AXElement& element) const {
  setTimeout(element);
  std::optional<AXValue> value;
  if (ax_->actionNames(element.raw, value) != pd::axerr::success || !value) return {};
  auto* array = value->get<pd::AXArray>();
  if (!array) return {};
  std::vector<std::string> out;
  for (auto& item : *array) {
    auto* s = item.get<std::string>();
    if (!s) return {};
    out.push_back(*s);
  }
  return out;
}

namespace {
// The private lookup is made once per accessibility service, i.e. once per process.
bool windowNumberLookupFound(const std::shared_ptr<pd::AccessibilityBackend>& ax) {
  static std::mutex mutex;
  static std::map<const void*, std::pair<std::weak_ptr<pd::AccessibilityBackend>, bool>> found;
  std::lock_guard<std::mutex> lock(mutex);
  auto& entry = found[ax.get()];
  if (entry.first.expired()) entry = {ax, ax->hasWindowNumberLookup()};
  return entry.second;
}
}  // namespace

std::optional<uint32_t> SystemAXReader::windowID(const AXElement& element) const {
  setTimeout(element);
  if (!windowNumberLookupFound(ax_)) return std::nullopt;
  uint32_t number = 0;
  if (ax_->windowNumber(element.raw, number) != pd::axerr::success || number == 0) return std::nullopt;
  return number;
}

std::optional<AXWindowOwner> SystemAXReader::windowOwner(Point point) const { return windowOwner(point, 0); }

std::optional<AXWindowOwner> SystemAXReader::windowOwner(Point point, int32_t includingPID) const {
  if (!std::isfinite(point.x) || !std::isfinite(point.y) || !windows_) return std::nullopt;
  // One view of the glow set for the whole query, taken before the window list is asked.
  const std::set<uint32_t> glow = ScreenGlowWindowIDs::shared().values();
  auto list = windows_->onScreenWindows();
  if (!list) return std::nullopt;
  for (auto& w : *list) {
    if (!w.ownerPID || *w.ownerPID < 1 || !w.number) continue;
    if (glow.count(*w.number)) continue;
    if (!(w.layer && *w.layer == 0) && *w.ownerPID != includingPID) continue;
    if (w.alpha && !(*w.alpha > 0)) continue;
    if (!w.bounds || !w.bounds->contains(pd::Point{point.x, point.y})) continue;
    return AXWindowOwner{static_cast<int32_t>(*w.ownerPID), *w.number};
  }
  return std::nullopt;
}

std::optional<uint32_t> SystemAXReader::glowWindow(Point point) const {
  if (!std::isfinite(point.x) || !std::isfinite(point.y) || !windows_) return std::nullopt;
  const std::set<uint32_t> glow = ScreenGlowWindowIDs::shared().values();
  if (glow.empty()) return std::nullopt;
  auto list = windows_->onScreenWindows();
  if (!list) return std::nullopt;
  for (auto& w : *list)
    if (w.number && glow.count(*w.number) && w.bounds && w.bounds->contains(pd::Point{point.x, point.y})) return *w.number;
  return std::nullopt;
}

std::optional<Rect> SystemAXReader::windowBounds(uint32_t id) const {
  if (id == 0 || !windows_) return std::nullopt;
  auto list = windows_->windowsIncluding(id);
  if (!list) return std::nullopt;
  for (auto& w : *list) {
    if (w.number != id) continue;
    if (!w.bounds || w.bounds->width < 1 || w.bounds->height < 1) return std::nullopt;
    return Rect{w.bounds->x, w.bounds->y, w.bounds->width, w.bounds->height};
  }
  return std::nullopt;
}

}  // namespace rr
