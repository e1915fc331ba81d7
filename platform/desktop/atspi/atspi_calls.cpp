#include "platform/desktop/atspi/atspi_calls.hpp"

#include <functional>
#include <map>
#include <mutex>

namespace platform::desktop::atspi_calls {

bool failed(GError*& error) {
  if (!error) return false;
  g_error_free(error);
  error = nullptr;
  return true;
}

std::string roleOf(AtspiAccessible* a) {
  GError* error = nullptr;
  gchar* name = atspi_accessible_get_role_name(a, &error);
  if (failed(error) || !name) return {};
  std::string out = name;
  g_free(name);
  return out;
}

int32_t processOf(AtspiAccessible* a, GError** error) {
  // Asked of the bus daemon each time; a connection's unique name is never reused while
  // the bus runs, so its process is kept by that name.
  static std::mutex m;
  static std::map<std::string, int32_t> known;
  const AtspiObject* o = ATSPI_OBJECT(a);
  const char* name = o && o->app ? o->app->bus_name : nullptr;
  if (name && *name == ':') {
    std::lock_guard<std::mutex> g(m);
    if (auto it = known.find(name); it != known.end()) return it->second;
  }
  GError* e = nullptr;
  const auto pid = static_cast<int32_t>(atspi_accessible_get_process_id(a, &e));
  if (e) {
    if (error) *error = e;
    else g_error_free(e);
    return 0;
  }
  if (name && *name == ':' && pid > 0) {
    std::lock_guard<std::mutex> g(m);
    if (known.size() > 1024) known.clear();
    known.emplace(name, pid);
  }
  return pid;
}

bool isWindowRole(const std::string& role) { return role == "frame" || role == "window" || role == "dialog"; }

bool isApplicationWindow(AtspiAccessible* a, const std::string& role) {
  if (isWindowRole(role)) return true;
  if (role != "file chooser") return false;
  GError* error = nullptr;
  AtspiAccessible* parent = atspi_accessible_get_parent(a, &error);
  if (failed(error) || !parent) return false;
  const bool top = roleOf(parent) == "application";
  g_object_unref(parent);
  return top;
}

namespace {

// The first element within `depth` levels below a (not a itself) that is wanted, with a
// reference the caller releases.
AtspiAccessible* findBelow(AtspiAccessible* a, int depth, const std::function<bool(AtspiAccessible*)>& wanted) {
  if (depth <= 0) return nullptr;
  auto children = childrenOf(a);
  AtspiAccessible* found = nullptr;
  for (auto* c : children) {
    if (wanted(c)) found = static_cast<AtspiAccessible*>(g_object_ref(c));
    else found = findBelow(c, depth - 1, wanted);
    if (found) break;
  }
  release(children);
  return found;
}

}  // namespace

std::string fileChooserPanel(AtspiAccessible* a, const std::string& role) {
  if (role != "file chooser" || !isApplicationWindow(a, role)) return {};
  // Saving puts a file-name entry at the top of the chooser widget; opening shows the
  // places and files there (its location entry, when shown, lies deeper, in the browse
  // header). Only those first levels are looked at, never the file list.
  AtspiAccessible* widget = findBelow(a, 2, [](AtspiAccessible* c) { return roleOf(c) == "file chooser"; });
  if (!widget) return "open-panel";
  AtspiAccessible* entry = findBelow(widget, 3, [](AtspiAccessible* c) {
    return roleOf(c) == "text" && hasState(c, ATSPI_STATE_EDITABLE) && hasState(c, ATSPI_STATE_SHOWING);
  });
  g_object_unref(widget);
  if (!entry) return "open-panel";
  g_object_unref(entry);
  return "save-panel";
}

bool hasState(AtspiAccessible* a, AtspiStateType state) {
  AtspiStateSet* set = atspi_accessible_get_state_set(a);
  if (!set) return false;
  bool has = atspi_state_set_contains(set, state);
  g_object_unref(set);
  return has;
}

std::vector<AtspiAccessible*> childrenOf(AtspiAccessible* a) {
  std::vector<AtspiAccessible*> out;
  GError* error = nullptr;
  int n = atspi_accessible_get_child_count(a, &error);
  if (failed(error)) return out;
  for (int i = 0; i < n; ++i) {
    AtspiAccessible* c = atspi_accessible_get_child_at_index(a, i, &error);
    if (failed(error) || !c) continue;
    out.push_back(c);  // owned by the caller
  }
  return out;
}

void release(std::vector<AtspiAccessible*>& list) {
  for (auto* a : list) g_object_unref(a);
  list.clear();
}

std::optional<Rect> screenExtentsOf(AtspiAccessible* a) {
  AtspiComponent* component = atspi_accessible_get_component_iface(a);
  if (!component) return std::nullopt;
  GError* error = nullptr;
  AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
  g_object_unref(component);
  if (failed(error) || !r) return std::nullopt;
  Rect out{double(r->x), double(r->y), double(r->width), double(r->height)};
  g_free(r);
  return out;
}

}  // namespace platform::desktop::atspi_calls
