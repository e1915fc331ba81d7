#include "platform/desktop/atspi/atspi_calls.hpp"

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

bool isWindowRole(const std::string& role) { return role == "frame" || role == "window" || role == "dialog"; }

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

}  // namespace platform::desktop::atspi_calls
