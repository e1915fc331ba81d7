#include "platform/desktop/atspi/atspi_accessibility.hpp"
#include "platform/desktop/atspi/atspi_calls.hpp"

#include "platform/desktop/atspi/atspi_bus.hpp"
#include "base/utf.hpp"

#include <atspi/atspi.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace platform::desktop {

using namespace atspi_calls;

namespace {

using atspi::accessibleOf;
using Element = atspi::Element;

AXElementRef wrap(AtspiAccessible* a) { return AXElementRef(std::make_shared<Element>(a)); }

// Takes ownership of a returned reference.
AXElementRef adopt(AtspiAccessible* a) {
  AXElementRef ref = wrap(a);
  if (a) g_object_unref(a);
  return ref;
}

std::optional<Rect> extentsOf(AtspiAccessible* a) {
  auto out = atspi_calls::screenExtentsOf(a);
  if (!out || out->width <= 0 || out->height <= 0) return std::nullopt;
  return out;
}

// Depth-first search for the element that holds the focus, within a node budget.
AtspiAccessible* findFocused(AtspiAccessible* root, int& budget) {
  if (budget-- <= 0) return nullptr;
  if (hasState(root, ATSPI_STATE_FOCUSED)) return static_cast<AtspiAccessible*>(g_object_ref(root));
  auto children = childrenOf(root);
  AtspiAccessible* found = nullptr;
  for (auto* c : children) {
    if (!found) found = findFocused(c, budget);
  }
  release(children);
  return found;
}

// A state set of one state, for a collection's match rule; the caller unrefs it.
AtspiStateSet* stateSetOf(AtspiStateType state) {
  GArray* states = g_array_new(FALSE, FALSE, sizeof(AtspiStateType));
  g_array_append_val(states, state);
  AtspiStateSet* set = atspi_state_set_new(states);
  g_array_free(states, TRUE);
  return set;
}

// The focused element asked of the application's collection in one request, where the
// toolkit offers one; a walk costs several requests per element. Nullopt when the
// collection cannot answer, null when it finds nothing focused.
std::optional<AtspiAccessible*> focusedInCollection(AtspiAccessible* app) {
  AtspiCollection* collection = atspi_accessible_get_collection_iface(app);
  if (!collection) return std::nullopt;
  AtspiStateSet* set = stateSetOf(ATSPI_STATE_FOCUSED);
  AtspiMatchRule* rule = atspi_match_rule_new(set, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, nullptr,
                                              ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, FALSE);
  g_object_unref(set);
  GError* error = nullptr;
  GArray* matches = atspi_collection_get_matches(collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, &error);
  g_object_unref(rule);
  g_object_unref(collection);
  if (failed(error) || !matches) return std::nullopt;
  AtspiAccessible* found = nullptr;
  for (guint i = 0; i < matches->len; ++i) {
    AtspiAccessible* a = g_array_index(matches, AtspiAccessible*, i);
    if (!found && a) found = a;  // keeps the array's reference
    else if (a) g_object_unref(a);
  }
  g_array_free(matches, TRUE);
  return found;
}

struct TextSelection {
  std::string text;
  AXRange range;  // in UTF-16 units, as the recorder counts
};

// The first selection of a text, or the caret as an empty one. The bus counts characters.
std::optional<TextSelection> selectionOf(AtspiAccessible* a) {
  AtspiText* t = atspi_accessible_get_text_iface(a);
  if (!t) return std::nullopt;
  GError* error = nullptr;
  int start = 0, end = 0;
  if (atspi_text_get_n_selections(t, &error) > 0 && !error) {
    AtspiRange* r = atspi_text_get_selection(t, 0, &error);
    if (r) {
      start = std::min(r->start_offset, r->end_offset);
      end = std::max(r->start_offset, r->end_offset);
      g_free(r);
    }
  } else if (!failed(error)) {
    start = end = atspi_text_get_caret_offset(t, &error);
  }
  std::optional<TextSelection> out;
  gchar* head = failed(error) || start < 0 ? nullptr : atspi_text_get_text(t, 0, end, &error);
  if (head && !failed(error)) {
    std::string before = head;
    // Split the head at `start` characters.
    std::size_t cut = 0;
    for (int i = 0; i < start && cut < before.size(); ++i) {
      ++cut;
      while (cut < before.size() && (static_cast<unsigned char>(before[cut]) & 0xC0) == 0x80) ++cut;
    }
    std::string selected = before.substr(cut);
    auto location = static_cast<int64_t>(base::utf16Length(std::string_view(before).substr(0, cut)));
    out = TextSelection{selected, AXRange{location, static_cast<int64_t>(base::utf16Length(selected))}};
  }
  if (head) g_free(head);
  g_object_unref(t);
  return out;
}

// A page's address: Gecko names it "DocURL", Chromium "URI".
std::optional<std::string> documentAddress(AtspiAccessible* a) {
  std::optional<std::string> out;
  AtspiDocument* d = atspi_accessible_get_document_iface(a);
  if (!d) return out;
  for (const char* key : {"DocURL", "URI"}) {
    GError* e = nullptr;
    gchar* u = atspi_document_get_document_attribute_value(d, const_cast<gchar*>(key), &e);
    if (!e && u && *u) out = u;
    g_free(u);
    g_clear_error(&e);
    if (out) break;
  }
  g_object_unref(d);
  return out;
}

// The address of the page a browser window shows, as a window's document: the first web
// document on screen in it (a background tab's is not), asked of the window's collection
// in one request. A browser's own controls come first in its tree, often more of them
// than a bounded walk from the window reaches. Only the browser engines' windows are
// asked; no other toolkit's window holds a page.
std::optional<std::string> shownPageAddress(AtspiAccessible* window) {
  AtspiAccessible* app = atspi_accessible_get_application(window, nullptr);
  if (!app) return std::nullopt;
  gchar* toolkit = atspi_accessible_get_toolkit_name(app, nullptr);
  const std::string engine = toolkit ? toolkit : "";
  g_free(toolkit);
  g_object_unref(app);
  if (engine != "Gecko" && engine != "Chromium") return std::nullopt;
  AtspiCollection* collection = atspi_accessible_get_collection_iface(window);
  if (!collection) return std::nullopt;
  AtspiStateSet* set = stateSetOf(ATSPI_STATE_SHOWING);
  GArray* roles = g_array_new(FALSE, FALSE, sizeof(AtspiRole));
  AtspiRole web = ATSPI_ROLE_DOCUMENT_WEB;
  g_array_append_val(roles, web);
  AtspiMatchRule* rule = atspi_match_rule_new(set, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, roles,
                                              ATSPI_Collection_MATCH_ANY, nullptr, ATSPI_Collection_MATCH_ALL, FALSE);
  g_array_free(roles, TRUE);
  g_object_unref(set);
  GError* error = nullptr;
  GArray* matches = atspi_collection_get_matches(collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, &error);
  g_object_unref(rule);
  g_object_unref(collection);
  std::optional<std::string> out;
  if (failed(error) || !matches) return out;
  for (guint i = 0; i < matches->len; ++i) {
    AtspiAccessible* m = g_array_index(matches, AtspiAccessible*, i);
    if (m && !out) out = documentAddress(m);
    if (m) g_object_unref(m);
  }
  g_array_free(matches, TRUE);
  return out;
}

}  // namespace

std::string AtspiAccessibility::roleName(const std::string& r) {
  static const std::map<std::string, std::string> roles = {
      {"application", "AXApplication"}, {"frame", "AXWindow"},         {"window", "AXWindow"},
      {"dialog", "AXWindow"},           {"push button", "AXButton"},   {"toggle button", "AXCheckBox"},
      {"check box", "AXCheckBox"},      {"radio button", "AXRadioButton"}, {"text", "AXTextField"},
      {"entry", "AXTextField"},         {"password text", "AXSecureTextField"}, {"label", "AXStaticText"},
      {"static", "AXStaticText"},       {"combo box", "AXComboBox"},   {"menu item", "AXMenuItem"},
      {"menu", "AXMenu"},               {"menu bar", "AXMenuBar"},     {"link", "AXLink"},
      {"list", "AXList"},               {"list box", "AXList"},        {"list item", "AXRow"},
      {"table", "AXTable"},             {"tree table", "AXOutline"},   {"table row", "AXRow"},
      {"table cell", "AXCell"},         {"scroll pane", "AXScrollArea"}, {"filler", "AXGroup"},
      {"panel", "AXGroup"},             {"section", "AXGroup"},        {"document web", "AXWebArea"},
      {"image", "AXImage"},             {"icon", "AXImage"},           {"slider", "AXSlider"},
      {"page tab", "AXTab"},            {"page tab list", "AXTabGroup"}, {"tool bar", "AXToolbar"},
      {"spin button", "AXIncrementor"}, {"heading", "AXHeading"},      {"paragraph", "AXGroup"},
      {"file chooser", "AXGroup"}};  // the dialog itself is a window
  auto it = roles.find(r);
  return it == roles.end() ? "AXUnknown" : it->second;
}

std::shared_ptr<AtspiAccessibility> AtspiAccessibility::connect() {
  atspi::BusGuard guard;
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = atspi_init() <= 1; });  // 0 new, 1 already initialised
  if (!ok) return nullptr;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return nullptr;
  g_object_unref(desktop);
  return std::shared_ptr<AtspiAccessibility>(new AtspiAccessibility());
}

AXElementRef AtspiAccessibility::systemWide() {
  atspi::BusGuard guard;
  return adopt(atspi_get_desktop(0));
}

AXElementRef AtspiAccessibility::application(int32_t pid) {
  atspi::BusGuard guard;
  // One request confirms an application found before; a search asks about every one.
  if (auto it = known_.find(pid); it != known_.end()) {
    GError* error = nullptr;
    guint p = atspi_accessible_get_process_id(accessibleOf(it->second), &error);
    if (!failed(error) && static_cast<int32_t>(p) == pid) return it->second;
    known_.erase(it);
  }
  AtspiAccessible* desktop = atspi_get_desktop(0);
  AXElementRef found;
  if (desktop) {
    auto apps = childrenOf(desktop);
    for (auto* a : apps) {
      GError* error = nullptr;
      guint p = atspi_accessible_get_process_id(a, &error);
      if (!failed(error) && static_cast<int32_t>(p) == pid && !found) found = wrap(a);
    }
    release(apps);
    g_object_unref(desktop);
  }
  if (found) known_[pid] = found;
  else found = AXElementRef(std::make_shared<Element>(nullptr, pid));
  return found;
}

int AtspiAccessibility::pid(const AXElementRef& element, int32_t& out) {
  atspi::BusGuard guard;
  AtspiAccessible* a = accessibleOf(element);
  if (!a) return axerr::invalidUIElement;
  // The desktop is one object: known without asking its role.
  if (AtspiAccessible* desktop = atspi_get_desktop(0)) {
    const bool isDesktop = desktop == a;
    g_object_unref(desktop);
    if (isDesktop) return axerr::illegalArgument;
  }
  GError* error = nullptr;
  const int32_t p = processOf(a, &error);
  if (failed(error)) return axerr::cannotComplete;
  out = p;
  return axerr::success;
}

namespace {
// A child of its application that is a window: one of the window roles, or a plain
// container there (Qt's widget windows are "filler").
bool isTopLevelWindow(AtspiAccessible* child, const std::string& role) {
  return isApplicationWindow(child, role) || role == "filler";
}
}  // namespace

AtspiAccessibility::~AtspiAccessibility() {
  atspi::BusGuard guard;
  for (auto& [element, window] : windows_) {
    g_object_unref(element);
    g_object_unref(window);
  }
}

// The window an element lies in, with a reference for the caller. A tree read walks many
// elements of one window: what the walk up from one found is kept for the elements whose
// way up passes the same ones (a window does not change under an element).
AtspiAccessible* AtspiAccessibility::windowOf(AtspiAccessible* a) {
  std::vector<AtspiAccessible*> passed;
  AtspiAccessible* window = nullptr;
  AtspiAccessible* p = atspi_accessible_get_parent(a, nullptr);
  std::string below;  // the role of the last element passed
  while (p) {
    if (auto it = windows_.find(p); it != windows_.end()) {
      window = static_cast<AtspiAccessible*>(g_object_ref(it->second));
      g_object_unref(p);
      break;
    }
    std::string r = roleOf(p);
    if (isApplicationWindow(p, r)) {
      window = p;
      break;
    }
    if (r == "application") {
      // The top of the way up, a window by place.
      if (below == "filler" && !passed.empty()) {
        window = passed.back();
        passed.pop_back();
      }
      g_object_unref(p);
      break;
    }
    passed.push_back(p);
    below = std::move(r);
    p = atspi_accessible_get_parent(p, nullptr);
  }
  if (window && windows_.size() + passed.size() > 4096) {
    for (auto& [element, w] : windows_) {
      g_object_unref(element);
      g_object_unref(w);
    }
    windows_.clear();
  }
  for (auto* e : passed) {
    if (window && windows_.emplace(e, window).second) g_object_ref(window);
    else g_object_unref(e);
  }
  return window;
}

int AtspiAccessibility::copyAttribute(const AXElementRef& element, std::string_view name, std::optional<AXValue>& out) {
  std::optional<AXArray> values;
  int code = copyAttributes(element, {std::string(name)}, values);
  out.reset();
  if (code != axerr::success) return code;
  if (auto* e = values->front().get<AXErrorValue>()) return e->code;
  out = values->front();
  return axerr::success;
}

int AtspiAccessibility::copyAttributes(const AXElementRef& element, const std::vector<std::string>& names,
                                       std::optional<AXArray>& out) {
  atspi::BusGuard guard;
  out.reset();
  AtspiAccessible* a = accessibleOf(element);
  if (!a) return axerr::invalidUIElement;
  std::string role = roleOf(a);
  if (role.empty()) return axerr::invalidUIElement;
  AXArray values;
  // One request for all the states asked about.
  AtspiStateSet* states = nullptr;
  auto state = [&](AtspiStateType t) {
    if (!states) states = atspi_accessible_get_state_set(a);
    return states && atspi_state_set_contains(states, t);
  };
  auto text = [&](gchar* s) -> AXValue {
    if (!s) return AXErrorValue{axerr::noValue};
    std::string v = s;
    g_free(s);
    if (v.empty()) return AXErrorValue{axerr::noValue};
    return v;
  };
  for (auto& n : names) {
    GError* error = nullptr;
    AXValue v = AXErrorValue{axerr::attributeUnsupported};
    if (n == "AXRole") {
      v = role == "file chooser" && isApplicationWindow(a, role) ? std::string("AXWindow") : roleName(role);
    } else if (n == "AXTitle") {
      v = text(atspi_accessible_get_name(a, &error));
    } else if (n == "AXDescription") {
      v = text(atspi_accessible_get_description(a, &error));
    } else if (n == "AXIdentifier") {
      v = text(atspi_accessible_get_accessible_id(a, &error));
      // A file chooser dialog names no identifier of its own: it is known as the panel it is.
      if (v.get<AXErrorValue>() && !error)
        if (std::string panel = fileChooserPanel(a, role); !panel.empty()) v = panel;
    } else if (n == "AXValue") {
      if (AtspiText* t = atspi_accessible_get_text_iface(a)) {
        v = text(atspi_text_get_text(t, 0, -1, &error));
        if (v.get<AXErrorValue>() && !error) v = std::string();
        g_object_unref(t);
      } else if (AtspiValue* val = atspi_accessible_get_value_iface(a)) {
        double d = atspi_value_get_current_value(val, &error);
        v = AXValue::number(d);
        g_object_unref(val);
      }
    } else if (n == "AXChildren" || (n == "AXWindows" && role == "application")) {
      auto children = childrenOf(a);
      AXArray list;
      for (auto* c : children)
        if (n == "AXChildren" || isTopLevelWindow(c, roleOf(c))) list.push_back(wrap(c));
      release(children);
      v = list;
    } else if (n == "AXParent") {
      AtspiAccessible* p = atspi_accessible_get_parent(a, &error);
      if (p && roleOf(p) != "desktop frame") v = adopt(p);
      else {
        if (p) g_object_unref(p);
        v = AXErrorValue{axerr::noValue};
      }
    } else if (n == "AXWindow") {
      v = AXErrorValue{axerr::noValue};
      if (AtspiAccessible* w = windowOf(a)) v = adopt(w);
    } else if (n == "AXPosition" || n == "AXSize" || n == "AXFrame") {
      if (auto r = extentsOf(a)) {
        if (n == "AXPosition") v = Point{r->x, r->y};
        else if (n == "AXSize") v = Size{r->width, r->height};
        else v = *r;
      }
    } else if (n == "AXURL" && role == "document web") {
      v = AXErrorValue{axerr::noValue};
      if (auto u = documentAddress(a)) v = AXURL{*u};
    } else if (n == "AXDocument" && role == "frame") {
      v = AXErrorValue{axerr::noValue};
      if (auto u = shownPageAddress(a)) v = *u;
    } else if (n == "AXEnabled") {
      v = state(ATSPI_STATE_ENABLED);
    } else if (n == "AXSelected") {
      v = state(ATSPI_STATE_SELECTED);
    } else if (n == "AXExpanded") {
      if (state(ATSPI_STATE_EXPANDABLE)) v = state(ATSPI_STATE_EXPANDED);
    } else if (n == "AXSelectedText" || n == "AXSelectedTextRange") {
      if (auto selection = selectionOf(a)) {
        if (n == "AXSelectedText") v = selection->text;
        else v = selection->range;
      }
    } else if (n == "AXSelectedChildren" && role != "application") {
      if (AtspiSelection* s = atspi_accessible_get_selection_iface(a)) {
        AXArray list;
        int count = atspi_selection_get_n_selected_children(s, &error);
        for (int i = 0; i < count && !error; ++i)
          if (AtspiAccessible* c = atspi_selection_get_selected_child(s, i, &error)) list.push_back(adopt(c));
        g_object_unref(s);
        v = list;
      }
    } else if (n == "AXFocusedWindow" && role == "application") {
      v = AXErrorValue{axerr::noValue};
      auto children = childrenOf(a);
      for (auto* c : children)
        if (isTopLevelWindow(c, roleOf(c)) && hasState(c, ATSPI_STATE_ACTIVE) && v.get<AXErrorValue>()) v = wrap(c);
      release(children);
    } else if (n == "AXFocusedUIElement" && role == "application") {
      AtspiAccessible* f = nullptr;
      if (auto fromCollection = focusedInCollection(a)) {
        f = *fromCollection;
      } else {
        int budget = 2000;
        f = findFocused(a, budget);
      }
      v = f ? adopt(f) : AXValue(AXErrorValue{axerr::noValue});
    }
    if (failed(error)) v = AXErrorValue{axerr::cannotComplete};
    values.push_back(std::move(v));
  }
  if (states) g_object_unref(states);
  out = std::move(values);
  return axerr::success;
}

int AtspiAccessibility::setAttribute(const AXElementRef&, std::string_view, const AXValue&) {
  return axerr::attributeUnsupported;
}

int AtspiAccessibility::elementAtPosition(const AXElementRef& root, float x, float y, AXElementRef& out) {
  atspi::BusGuard guard;
  AtspiAccessible* r = accessibleOf(root);
  if (!r) return axerr::invalidUIElement;
  std::string role = roleOf(r);
  // From the desktop or an application, find the window holding the point first.
  std::vector<AtspiAccessible*> windows;
  if (role == "desktop frame") {
    auto apps = childrenOf(r);
    for (auto* app : apps) {
      auto children = childrenOf(app);
      for (auto* c : children) windows.push_back(c);
    }
    release(apps);
  } else if (role == "application") {
    windows = childrenOf(r);
  } else {
    windows.push_back(static_cast<AtspiAccessible*>(g_object_ref(r)));
  }
  AtspiAccessible* hit = nullptr;
  for (auto* w : windows) {
    auto extents = extentsOf(w);
    if (hit || !extents || !extents->contains(Point{x, y})) continue;
    hit = static_cast<AtspiAccessible*>(g_object_ref(w));
  }
  release(windows);
  if (!hit) return axerr::noValue;
  // Descend to the deepest component at the point.
  for (int depth = 0; depth < 64; ++depth) {
    AtspiComponent* component = atspi_accessible_get_component_iface(hit);
    if (!component) break;
    GError* error = nullptr;
    AtspiAccessible* child =
        atspi_component_get_accessible_at_point(component, static_cast<gint>(x), static_cast<gint>(y), ATSPI_COORD_TYPE_SCREEN, &error);
    g_object_unref(component);
    if (failed(error) || !child || child == hit) {
      if (child) g_object_unref(child);
      break;
    }
    g_object_unref(hit);
    hit = child;
  }
  out = adopt(hit);
  return axerr::success;
}

int AtspiAccessibility::actionNames(const AXElementRef& element, std::optional<AXValue>& out) {
  atspi::BusGuard guard;
  out.reset();
  AtspiAccessible* a = accessibleOf(element);
  if (!a) return axerr::invalidUIElement;
  AXArray names;
  if (AtspiAction* action = atspi_accessible_get_action_iface(a)) {
    GError* error = nullptr;
    int n = atspi_action_get_n_actions(action, &error);
    for (int i = 0; i < n && !failed(error); ++i) {
      gchar* name = atspi_action_get_action_name(action, i, &error);
      if (!name) continue;
      std::string s = name;
      g_free(name);
      names.push_back(s == "click" || s == "press" || s == "activate" ? std::string("AXPress") : s);
    }
    g_object_unref(action);
  }
  out = AXValue(std::move(names));
  return axerr::success;
}

int AtspiAccessibility::setMessagingTimeout(const AXElementRef&, float seconds) {
  atspi::BusGuard guard;
  // The bus has one timeout for all requests.
  if (seconds > 0) atspi_set_timeout(static_cast<int>(seconds * 1000), -1);
  return axerr::success;
}

}  // namespace platform::desktop
