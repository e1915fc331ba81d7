#include "platform/keyboard/key_typing.hpp"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

#include "base/utf.hpp"

namespace platform::keyboard {

namespace {

std::string localeFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* v = std::getenv(name); v && *v) return v;
  return "C";
}

std::u16string utf16(const char* utf8, std::size_t size) {
  if (size == 0) return {};
  return base::toUtf16(std::string_view(utf8, size));
}

}  // namespace

// The compose table is read once per locale; a locale without one composes nothing.
struct KeyTyping::Compose {
  xkb_context* context = nullptr;
  xkb_compose_table* table = nullptr;
  xkb_compose_state* state = nullptr;
  explicit Compose(const std::string& locale) {
    context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context) table = xkb_compose_table_new_from_locale(context, locale.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (table) state = xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS);
  }
  ~Compose() {
    if (state) xkb_compose_state_unref(state);
    if (table) xkb_compose_table_unref(table);
    if (context) xkb_context_unref(context);
  }
};

KeyTyping::KeyTyping(xkb_keymap* keymap, xkb_state* state, const std::string& locale)
    : compose_(std::make_unique<Compose>(locale.empty() ? localeFromEnvironment() : locale)) {
  replace(keymap, state);
}

KeyTyping::~KeyTyping() {
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
}

std::unique_ptr<KeyTyping> KeyTyping::fromNames(const std::string& layout, const std::string& variant,
                                                const std::string& options, const std::string& locale) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  if (!context) return nullptr;
  const xkb_rule_names names{"evdev", "pc105", layout.c_str(), variant.c_str(), options.c_str()};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  xkb_context_unref(context);
  if (!keymap) return nullptr;
  return std::make_unique<KeyTyping>(keymap, nullptr, locale);
}

void KeyTyping::replace(xkb_keymap* keymap, xkb_state* state) {
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  keymap_ = keymap;
  state_ = state ? state : (keymap ? xkb_state_new(keymap) : nullptr);
  if (compose_->state) xkb_compose_state_reset(compose_->state);
}

void KeyTyping::replaceKeepingState(xkb_keymap* keymap, const std::vector<std::uint32_t>& held) {
  const auto before = state();
  replace(keymap, nullptr);
  setState({0, before.latchedMods, before.lockedMods, 0, before.latchedGroup, before.lockedGroup});
  if (state_)
    for (auto key : held) xkb_state_update_key(state_, key, XKB_KEY_DOWN);
}

void KeyTyping::setState(const KeyboardStateMask& m) {
  if (!state_) return;
  xkb_state_update_mask(state_, m.baseMods, m.latchedMods, m.lockedMods, static_cast<xkb_layout_index_t>(m.baseGroup),
                        static_cast<xkb_layout_index_t>(m.latchedGroup), static_cast<xkb_layout_index_t>(m.lockedGroup));
}

KeyboardStateMask KeyTyping::state() const {
  KeyboardStateMask m;
  if (!state_) return m;
  m.baseMods = xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED);
  m.latchedMods = xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED);
  m.lockedMods = xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED);
  m.baseGroup = static_cast<std::int32_t>(xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_DEPRESSED));
  m.latchedGroup = static_cast<std::int32_t>(xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_LATCHED));
  m.lockedGroup = static_cast<std::int32_t>(xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_LOCKED));
  return m;
}

std::u16string KeyTyping::keyDown(std::uint32_t keycode) {
  if (!state_) return {};
  std::u16string text;
  auto* compose = compose_->state;
  const xkb_keysym_t sym = xkb_state_key_get_one_sym(state_, keycode);
  bool composing = false;
  if (compose && sym != XKB_KEY_NoSymbol && xkb_compose_state_feed(compose, sym) == XKB_COMPOSE_FEED_ACCEPTED) {
    switch (xkb_compose_state_get_status(compose)) {
      case XKB_COMPOSE_COMPOSING: composing = true; break;
      case XKB_COMPOSE_COMPOSED: {
        char buf[64];
        const int n = xkb_compose_state_get_utf8(compose, buf, sizeof buf);
        if (n > 0) text = utf16(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
        xkb_compose_state_reset(compose);
        composing = true;
        break;
      }
      case XKB_COMPOSE_CANCELLED:
        // The key that broke a sequence is swallowed with it, as input methods do.
        xkb_compose_state_reset(compose);
        composing = true;
        break;
      case XKB_COMPOSE_NOTHING: break;
    }
  }
  if (!composing) {
    char buf[64];
    const int n = xkb_state_key_get_utf8(state_, keycode, buf, sizeof buf);
    if (n > 0) text = utf16(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
  }
  xkb_state_update_key(state_, keycode, XKB_KEY_DOWN);
  return text;
}

void KeyTyping::keyUp(std::uint32_t keycode) {
  if (state_) xkb_state_update_key(state_, keycode, XKB_KEY_UP);
}

}  // namespace platform::keyboard
