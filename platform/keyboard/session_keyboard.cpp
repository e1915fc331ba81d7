// The running X session's keyboard: what `setxkbmap` or the desktop set on the server, not
// what the installation's files say.
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/keyboard/input_sources.hpp"
#include "platform/keyboard/xkb_layout.hpp"

namespace platform::keyboard {
namespace {

struct Connection {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ~Connection() { xcb_disconnect(c); }
};

struct Context {
  xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  ~Context() {
    if (ctx) xkb_context_unref(ctx);
  }
};

// _XKB_RULES_NAMES on the root: rules, model, layout, variant, options, each NUL-ended.
std::vector<std::string> rulesNames(xcb_connection_t* c) {
  std::vector<std::string> out;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return out;
  static constexpr char kName[] = "_XKB_RULES_NAMES";
  auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr);
  if (!atom) return out;
  const xcb_atom_t property = atom->atom;
  free(atom);
  if (property == XCB_ATOM_NONE) return out;
  auto* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, screen->root, property, XCB_ATOM_STRING, 0, 1024), nullptr);
  if (!reply) return out;
  if (reply->format == 8) {
    const char* data = static_cast<const char*>(xcb_get_property_value(reply));
    const std::string all(data, static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::stringstream in(all);
    for (std::string item; std::getline(in, item, '\0');) out.push_back(item);
  }
  free(reply);
  return out;
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string v; std::getline(in, v, ',');) out.push_back(v);
  return out;
}

// Key translation maps virtual key codes to evdev numbers: a server keymap numbered
// otherwise (the old xfree86 codes) cannot be read key for key.
bool evdevNumbered(xkb_keymap* keymap) {
  return xkb_keymap_key_by_name(keymap, "RALT") == 108 && xkb_keymap_key_by_name(keymap, "LFSH") == 50;
}

}  // namespace

std::optional<KeyboardSettings> sessionKeyboardSettings() {
  Connection conn;
  if (!conn.c || xcb_connection_has_error(conn.c)) return std::nullopt;
  if (!xkb_x11_setup_xkb_extension(conn.c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
    return std::nullopt;
  const std::int32_t device = xkb_x11_get_core_keyboard_device_id(conn.c);
  if (device < 0) return std::nullopt;
  Context context;
  if (!context.ctx) return std::nullopt;

  KeyboardSettings s;
  const std::vector<std::string> names = rulesNames(conn.c);
  const std::vector<std::string> layouts = names.size() > 2 ? split(names[2]) : std::vector<std::string>{};
  const std::vector<std::string> variants = names.size() > 3 ? split(names[3]) : std::vector<std::string>{};
  if (names.size() > 1) s.model = names[1];

  xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context.ctx, conn.c, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap && !evdevNumbered(keymap)) {
    xkb_keymap_unref(keymap);
    keymap = nullptr;
  }
  if (!keymap) {
    // Without a keymap to read, the names still tell the layouts, compiled from the database.
    if (layouts.empty()) return std::nullopt;
    for (std::size_t i = 0; i < layouts.size(); ++i)
      s.sources.push_back(i < variants.size() && !variants[i].empty() ? layouts[i] + "(" + variants[i] + ")"
                                                                      : layouts[i]);
    return s;
  }
  const xkb_layout_index_t count = xkb_keymap_num_layouts(keymap);
  for (xkb_layout_index_t i = 0; i < count; ++i) {
    std::string id;
    if (count == layouts.size()) {
      id = i < variants.size() && !variants[i].empty() ? layouts[i] + "(" + variants[i] + ")" : layouts[i];
    } else if (const char* name = xkb_keymap_layout_get_name(keymap, i)) {
      id = name;
    }
    s.sources.push_back(id.empty() ? "layout " + std::to_string(i + 1) : id);
    s.layouts.push_back(makeXkbLayout(xkb_keymap_ref(keymap), i));
  }
  xkb_keymap_unref(keymap);
  if (s.sources.empty()) return std::nullopt;
  return s;
}

}  // namespace platform::keyboard
