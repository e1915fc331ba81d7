#include "platform/keyboard/input_sources.hpp"

#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/keyboard/mac_keycodes.hpp"
#include "platform/keyboard/xkb_layout.hpp"

namespace platform::keyboard {
namespace {

constexpr xkb_keycode_t kXkbOffset = 8;
constexpr std::uint16_t kEvdevLeftShift = 42;
constexpr std::uint16_t kEvdevRightAlt = 100;  // the key in the Option position on the right

std::vector<std::string> splitComma(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    while (!item.empty() && item.front() == ' ') item.erase(item.begin());
    while (!item.empty() && item.back() == ' ') item.pop_back();
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

std::string unquote(std::string v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return v;
}

struct XkbContext {
  xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  ~XkbContext() {
    if (ctx) xkb_context_unref(ctx);
  }
};

class XkbLayout final : public KeyLayout {
 public:
  // Takes over a reference to the keymap; `layout` is the group of it that this layout is.
  explicit XkbLayout(xkb_keymap* keymap, xkb_layout_index_t layout = 0) : keymap_(keymap), layout_(layout) {}
  ~XkbLayout() override { xkb_keymap_unref(keymap_); }

  std::optional<std::u16string> translate(std::uint16_t virtualKeycode, std::uint32_t modifierState) const override {
    const auto evdev = evdevFromMacKeycode(virtualKeycode);
    if (!evdev) return std::nullopt;
    const xkb_keycode_t key = *evdev + kXkbOffset;
    // Hold the modifier keys as a person would. Option is the key in the right Alt
    // position: where the layout gives it no level of its own, a press types nothing
    // that Option produced, so nothing is reported.
    auto press = [&](bool option) -> std::optional<std::pair<xkb_level_index_t, char32_t>> {
      xkb_state* state = xkb_state_new(keymap_);
      if (!state) return std::nullopt;
      if (layout_ != 0) xkb_state_update_mask(state, 0, 0, 0, 0, 0, layout_);
      if (modifierState & 0x02) xkb_state_update_key(state, kEvdevLeftShift + kXkbOffset, XKB_KEY_DOWN);
      if (option) xkb_state_update_key(state, kEvdevRightAlt + kXkbOffset, XKB_KEY_DOWN);
      const auto level = xkb_state_key_get_level(state, key, xkb_state_key_get_layout(state, key));
      const auto c = static_cast<char32_t>(xkb_state_key_get_utf32(state, key));
      xkb_state_unref(state);
      return std::pair{level, c};
    };
    const auto with = press((modifierState & 0x08) != 0);
    if (!with) return std::nullopt;
    std::u16string out;
    if (modifierState & 0x08) {
      const auto without = press(false);
      if (!without) return std::nullopt;
      if (without->first == with->first) return out;
    }
    char32_t c = with->second;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else if (c != 0) {
      out += static_cast<char16_t>(c);
    }
    return out;
  }

 private:
  xkb_keymap* keymap_;
  xkb_layout_index_t layout_;
};

// Sources as the rules names give them: "de" and "nodeadkeys" make "de(nodeadkeys)".
std::vector<std::string> sourcesFromNames(const std::string& layouts, const std::string& variants) {
  std::vector<std::string> out;
  auto names = splitComma(layouts);
  std::vector<std::string> vars;
  std::stringstream in(variants);
  for (std::string v; std::getline(in, v, ',');) vars.push_back(v);
  for (std::size_t i = 0; i < names.size(); ++i)
    out.push_back(i < vars.size() && !vars[i].empty() ? names[i] + "(" + vars[i] + ")" : names[i]);
  return out;
}

}  // namespace

std::shared_ptr<const KeyLayout> makeXkbLayout(xkb_keymap* keymap, std::uint32_t layout) {
  return std::make_shared<XkbLayout>(keymap, layout);
}

KeyboardSettings currentKeyboardSettings() {
  KeyboardSettings s;
  std::string model;
  std::optional<KeyboardSettings> session = sessionKeyboardSettings();
  if (session) {
    s = std::move(*session);
    model = s.model;
  } else {
    std::string layouts, variants;
    std::ifstream file("/etc/default/keyboard");
    for (std::string line; std::getline(file, line);) {
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      const auto key = line.substr(0, eq);
      const auto value = unquote(line.substr(eq + 1));
      if (key == "XKBLAYOUT") layouts = value;
      if (key == "XKBVARIANT") variants = value;
      if (key == "XKBMODEL") model = value;
    }
    s.sources = sourcesFromNames(layouts, variants);
  }
  // The variables name the sources outright, over what the session or the files say.
  if (const char* env = std::getenv("VEXA_KEYBOARD_LAYOUTS"); env && *env) {
    s.sources = splitComma(env);
    s.layouts.clear();
  }
  if (s.sources.empty()) {
    s.sources.push_back("us");
    s.layouts.clear();
  }
  if (const char* env = std::getenv("VEXA_KEYBOARD_MODEL"); env && *env)
    s.model = env;
  else
    s.model = model.empty() ? "pc105" : model;
  return s;
}

std::vector<InputSource> enabledInputSources(const KeyboardSettings& settings) {
  std::vector<InputSource> out;
  if (!settings.layouts.empty() && settings.layouts.size() == settings.sources.size()) {
    for (std::size_t i = 0; i < settings.sources.size(); ++i) out.push_back({settings.sources[i], settings.layouts[i]});
    return out;
  }
  XkbContext context;
  for (const auto& id : settings.sources) {
    if (id.rfind("im:", 0) == 0) {
      out.push_back({id, nullptr});
      continue;
    }
    std::string layout = id, variant;
    if (const auto open = id.find('('); open != std::string::npos && id.back() == ')') {
      layout = id.substr(0, open);
      variant = id.substr(open + 1, id.size() - open - 2);
    }
    xkb_keymap* keymap = nullptr;
    if (context.ctx) {
      const xkb_rule_names names{"evdev", settings.model.c_str(), layout.c_str(), variant.c_str(), ""};
      keymap = xkb_keymap_new_from_names(context.ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    // A layout the keyboard database does not know carries no key layout data.
    out.push_back({id, keymap ? std::make_shared<XkbLayout>(keymap) : nullptr});
  }
  return out;
}

std::uint32_t keyboardLayoutType(const KeyboardSettings& settings) {
  const auto& m = settings.model;
  if (m.rfind("jp", 0) == 0) return kLayoutTypeJIS;
  if (m == "pc102" || m == "pc105" || m.rfind("pc105", 0) == 0) return kLayoutTypeISO;
  return kLayoutTypeANSI;
}

}  // namespace platform::keyboard
