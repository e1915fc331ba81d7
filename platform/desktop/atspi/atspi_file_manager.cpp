#include "platform/desktop/atspi/atspi_file_manager.hpp"

#include <atspi/atspi.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/url.hpp"
#include "platform/desktop/atspi/atspi_accessibility.hpp"
#include "platform/desktop/atspi/atspi_bus.hpp"
#include "platform/desktop/atspi/atspi_calls.hpp"

namespace platform::desktop {

using namespace atspi_calls;

struct AtspiFileManager::Node {
  AtspiAccessible* accessible = nullptr;  // holds a reference
  // The menu of a menu-bar entry: the entry's own items, shown as a child of their own.
  bool menu = false;
  AtspiAccessible* menuBar = nullptr;  // holds a reference when set
  int index = 0;                       // the entry's position in the menu bar
};

namespace {

using Kind = FmAttribute::Kind;


// Breadth-first search below `root` for the first element that `match` accepts, within a
// node budget; the result holds a reference.
template <typename Match>
AtspiAccessible* findBelow(AtspiAccessible* root, Match&& match, int budget = 600) {
  std::vector<AtspiAccessible*> queue{static_cast<AtspiAccessible*>(g_object_ref(root))};
  AtspiAccessible* found = nullptr;
  for (std::size_t i = 0; i < queue.size() && !found && budget-- > 0; ++i) {
    if (i > 0 && match(queue[i])) {
      found = static_cast<AtspiAccessible*>(g_object_ref(queue[i]));
      break;
    }
    for (auto* c : childrenOf(queue[i])) queue.push_back(c);
  }
  release(queue);
  return found;
}

std::optional<std::string> textOf(AtspiAccessible* a) {
  AtspiText* t = atspi_accessible_get_text_iface(a);
  if (!t) return std::nullopt;
  GError* error = nullptr;
  gchar* s = atspi_text_get_text(t, 0, -1, &error);
  g_object_unref(t);
  if (failed(error) || !s) return std::nullopt;
  std::string out = s;
  g_free(s);
  return out;
}

// The accelerator of an item's first action: GTK gives "mnemonic;path;accelerator".
std::optional<std::string> acceleratorOf(AtspiAccessible* a) {
  AtspiAction* action = atspi_accessible_get_action_iface(a);
  if (!action) return std::nullopt;
  GError* error = nullptr;
  gchar* binding = atspi_action_get_key_binding(action, 0, &error);
  g_object_unref(action);
  if (failed(error) || !binding) return std::nullopt;
  std::string text = binding;
  g_free(binding);
  auto last = text.rfind(';');
  if (last != std::string::npos) text = text.substr(last + 1);
  if (text.empty()) return std::nullopt;
  return text;
}

FmAttribute none() { return FmAttribute{Kind::none, {}, false, 0, false, {}}; }

int selectedCount(AtspiSelection* selection) {
  GError* error = nullptr;
  int n = atspi_selection_get_n_selected_children(selection, &error);
  return failed(error) ? 0 : n;
}

// The window an element is in, with a reference; null when it has none.
AtspiAccessible* windowOf(AtspiAccessible* a) {
  AtspiAccessible* at = static_cast<AtspiAccessible*>(g_object_ref(a));
  for (int depth = 0; at && depth < 32; ++depth) {
    if (isWindowRole(roleOf(at))) return at;
    AtspiAccessible* parent = atspi_accessible_get_parent(at, nullptr);
    g_object_unref(at);
    at = parent;
  }
  if (at) g_object_unref(at);
  return nullptr;
}

std::optional<Rect> frameOf(AtspiAccessible* a) { return atspi_calls::screenExtentsOf(a); }

}  // namespace

std::optional<AtspiFileManager::Shortcut> AtspiFileManager::parseAccelerator(const std::string& text) {
  Shortcut out;
  bool command = false;
  std::size_t i = 0;
  while (i < text.size() && text[i] == '<') {
    auto end = text.find('>', i);
    if (end == std::string::npos) return std::nullopt;
    std::string m = text.substr(i + 1, end - i - 1);
    for (char& c : m) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (m == "primary" || m == "control" || m == "ctrl" || m == "ctl") command = true;
    else if (m == "shift" || m == "shft") out.modifiers |= 1;
    else if (m == "alt" || m == "mod1") out.modifiers |= 2;
    else if (m == "super" || m == "meta" || m == "hyper" || m == "mod4") out.modifiers |= 4;
    i = end + 1;
  }
  if (command) out.modifiers &= ~int64_t{8};
  std::string key = text.substr(i);
  if (key.empty()) return std::nullopt;
  if (key.size() == 1) out.character = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
  return out;
}

std::unique_ptr<AtspiFileManager> AtspiFileManager::connect(Frontmost frontmost, Pasteboard& pasteboard,
                                                           DismissMenu dismiss) {
  // Without a session bus the client library would launch one for the display.
  if (!std::getenv("AT_SPI_BUS_ADDRESS") && !std::getenv("DBUS_SESSION_BUS_ADDRESS")) return nullptr;
  if (!AtspiAccessibility::connect()) return nullptr;  // starts the library once per process
  return std::unique_ptr<AtspiFileManager>(new AtspiFileManager(std::move(frontmost), pasteboard, std::move(dismiss)));
}

AtspiFileManager::AtspiFileManager(Frontmost frontmost, Pasteboard& pasteboard, DismissMenu dismiss)
    : frontmost_(std::move(frontmost)), dismiss_(std::move(dismiss)), pasteboard_(pasteboard) {}

namespace {

// Closes the menu that the menu bar's selection opened, leaving the file manager as it
// was: nothing shown, no grab held. Escape deactivates the menu bar; the menu counts as
// closed once the bar has nothing selected, which also tells that the key has been taken
// before anything else is asked of the bar. Without a way to send it, the menu is at
// least hidden.
void closeMenu(AtspiSelection* selection, AtspiAccessible* menuBar, const AtspiFileManager::DismissMenu& dismiss) {
  if (selectedCount(selection) <= 0) return;
  bool sent = false;
  if (dismiss)
    if (AtspiAccessible* window = windowOf(menuBar)) {
      GError* error = nullptr;
      AtspiFileManager::MenuWindow clue;
      clue.pid = static_cast<int32_t>(atspi_accessible_get_process_id(window, &error));
      failed(error);
      gchar* name = atspi_accessible_get_name(window, &error);
      if (!failed(error) && name) clue.title = name;
      g_free(name);
      clue.frame = frameOf(window);
      g_object_unref(window);
      sent = dismiss(clue);
    }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (sent && selectedCount(selection) > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (selectedCount(selection) > 0) {
    GError* error = nullptr;
    atspi_selection_clear_selection(selection, &error);
    failed(error);
  }
}

}  // namespace

AtspiFileManager::~AtspiFileManager() {
  for (auto& n : nodes_) {
    if (n.accessible) g_object_unref(n.accessible);
    if (n.menuBar) g_object_unref(n.menuBar);
  }
}

std::optional<FrontmostApplication> AtspiFileManager::frontmostApplication() { return frontmost_(); }

FmElement AtspiFileManager::add(Node node) {
  nodes_.push_back(node);
  return static_cast<FmElement>(nodes_.size() - 1);
}

std::optional<FmElement> AtspiFileManager::applicationElement(int32_t pid) {
  atspi::BusGuard guard;
  for (auto& n : nodes_) {
    if (n.accessible) g_object_unref(n.accessible);
    if (n.menuBar) g_object_unref(n.menuBar);
  }
  nodes_.clear();
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return std::nullopt;
  std::optional<FmElement> found;
  auto apps = childrenOf(desktop);
  for (auto* a : apps) {
    GError* error = nullptr;
    guint p = atspi_accessible_get_process_id(a, &error);
    if (!failed(error) && static_cast<int32_t>(p) == pid && !found)
      found = add(Node{static_cast<AtspiAccessible*>(g_object_ref(a))});
  }
  release(apps);
  g_object_unref(desktop);
  return found;
}

std::vector<FmElement> AtspiFileManager::listChildren(FmElement element) {
  Node node = nodes_[element];
  std::vector<FmElement> out;
  if (node.menu) {
    // Open the menu so that it fills itself, read its items, close it again.
    AtspiSelection* selection = atspi_accessible_get_selection_iface(node.menuBar);
    GError* error = nullptr;
    bool opened = selection && atspi_selection_select_child(selection, node.index, &error);
    failed(error);
    atspi_accessible_clear_cache(node.accessible);
    auto items = childrenOf(node.accessible);
    for (auto* c : items) out.push_back(add(Node{static_cast<AtspiAccessible*>(g_object_ref(c))}));
    release(items);
    if (opened) closeMenu(selection, node.menuBar, dismiss_);
    if (selection) g_object_unref(selection);
    return out;
  }
  auto list = childrenOf(node.accessible);
  for (auto* c : list) out.push_back(add(Node{static_cast<AtspiAccessible*>(g_object_ref(c))}));
  release(list);
  return out;
}

FmAttribute AtspiFileManager::copyAttribute(FmElement element, std::string_view name) {
  atspi::BusGuard guard;
  if (element < 0 || static_cast<std::size_t>(element) >= nodes_.size()) return {};
  Node node = nodes_[element];
  AtspiAccessible* a = node.accessible;
  std::string role = roleOf(a);
  if (role.empty()) return {};  // gone from the bus
  FmAttribute out = none();

  if (name == "AXChildren") {
    out.kind = Kind::elements;
    if (!node.menu && role == "menu") {
      AtspiAccessible* parent = atspi_accessible_get_parent(a, nullptr);
      if (parent && roleOf(parent) == "menu bar") {
        GError* error = nullptr;
        int index = atspi_accessible_get_index_in_parent(a, &error);
        if (!failed(error)) {
          out.elements.push_back(add(Node{static_cast<AtspiAccessible*>(g_object_ref(a)), true,
                                          static_cast<AtspiAccessible*>(g_object_ref(parent)), index}));
          g_object_unref(parent);
          return out;
        }
      }
      if (parent) g_object_unref(parent);
    }
    out.elements = listChildren(element);
    return out;
  }
  if (name == "AXFocusedWindow" && role == "application") {
    auto windows = childrenOf(a);
    for (auto* w : windows)
      if (out.kind == Kind::none && isWindowRole(roleOf(w)) && hasState(w, ATSPI_STATE_ACTIVE)) {
        out.kind = Kind::elements;
        out.elements.push_back(add(Node{static_cast<AtspiAccessible*>(g_object_ref(w))}));
      }
    release(windows);
    return out;
  }
  if (name == "AXDocument" && isWindowRole(role)) {
    AtspiAccessible* entry = findBelow(a, [](AtspiAccessible* c) {
      std::string r = roleOf(c);
      if (r != "text" && r != "entry") return false;
      auto t = textOf(c);
      return t && !t->empty() && t->front() == '/';
    });
    if (entry) {
      out.kind = Kind::string;
      out.text = base::fileUrlFromPath(*textOf(entry));
      g_object_unref(entry);
    }
    return out;
  }
  if (name == "AXMenuBar" && role == "application") {
    auto windows = childrenOf(a);
    AtspiAccessible* bar = nullptr;
    // The focused window's menu bar first, then any window's.
    for (int pass = 0; pass < 2 && !bar; ++pass)
      for (auto* w : windows)
        if (!bar && isWindowRole(roleOf(w)) && (pass == 1 || hasState(w, ATSPI_STATE_ACTIVE)))
          bar = findBelow(w, [](AtspiAccessible* c) { return roleOf(c) == "menu bar"; });
    release(windows);
    if (bar) {
      out.kind = Kind::elements;
      out.elements.push_back(add(Node{bar}));
    }
    return out;
  }
  if (name == "AXMenuItemCmdChar" || name == "AXMenuItemCmdModifiers") {
    if (node.menu) return out;
    auto accelerator = acceleratorOf(a);
    auto shortcut = accelerator ? parseAccelerator(*accelerator) : std::nullopt;
    if (!shortcut) return out;
    if (name == "AXMenuItemCmdChar") {
      if (shortcut->character) {
        out.kind = Kind::string;
        out.text = *shortcut->character;
      }
    } else {
      out.kind = Kind::number;
      out.number = shortcut->modifiers;
    }
    return out;
  }
  if (name == "AXEnabled") {
    out.kind = Kind::boolean;
    out.flag = hasState(a, ATSPI_STATE_ENABLED) && hasState(a, ATSPI_STATE_SENSITIVE);
    return out;
  }
  return FmAttribute{};  // unsupported
}

bool AtspiFileManager::performAction(FmElement element, std::string_view action) {
  atspi::BusGuard guard;
  if (action != "AXPress" || element < 0 || static_cast<std::size_t>(element) >= nodes_.size()) return false;
  AtspiAction* actions = atspi_accessible_get_action_iface(nodes_[element].accessible);
  if (!actions) return false;
  GError* error = nullptr;
  int n = atspi_action_get_n_actions(actions, &error);
  bool done = false;
  for (int i = 0; i < n && !failed(error) && !done; ++i) {
    gchar* name = atspi_action_get_action_name(actions, i, &error);
    if (!name) continue;
    std::string s = name;
    g_free(name);
    if (s == "click" || s == "press" || s == "activate") done = atspi_action_do_action(actions, i, &error) && !failed(error);
  }
  failed(error);
  g_object_unref(actions);
  return done;
}

bool AtspiFileManager::pathExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace platform::desktop
