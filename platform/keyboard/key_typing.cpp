#include "platform/keyboard/key_typing.hpp"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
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

// The compose table is read once per locale. Toolkits compose in UTF-8 whatever the
// locale, so the plain C locale (whose table is Latin-1 only) and a locale without a
// table of its own take the UTF-8 one.
struct KeyTyping::Compose {
  xkb_context* context = nullptr;
  xkb_compose_table* table = nullptr;
  xkb_compose_state* state = nullptr;
  std::vector<xkb_keysym_t> fed;  // the keys of the sequence under way
  explicit Compose(const std::string& locale) {
    context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context) return;
    const bool plain = locale == "C" || locale == "POSIX";
    for (const char* name : {plain ? "C.UTF-8" : locale.c_str(), "en_US.UTF-8"}) {
      table = xkb_compose_table_new_from_locale(context, name, XKB_COMPOSE_COMPILE_NO_FLAGS);
      if (table) break;
    }
    if (table) state = xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS);
  }
  ~Compose() {
    if (state) xkb_compose_state_unref(state);
    if (table) xkb_compose_table_unref(table);
    if (context) xkb_context_unref(context);
  }
  void reset() {
    if (state) xkb_compose_state_reset(state);
    fed.clear();
  }
};

char32_t deadKeyAccent(std::uint32_t keysym) {
  switch (keysym) {
    case XKB_KEY_dead_grave: return U'`';
    case XKB_KEY_dead_acute: return U'\u00B4';
    case XKB_KEY_dead_circumflex: return U'^';
    case XKB_KEY_dead_tilde: return U'~';
    case XKB_KEY_dead_macron: return U'\u00AF';
    case XKB_KEY_dead_breve: return U'\u02D8';
    case XKB_KEY_dead_abovedot: return U'\u02D9';
    case XKB_KEY_dead_diaeresis: return U'\u00A8';
    case XKB_KEY_dead_abovering: return U'\u02DA';
    case XKB_KEY_dead_doubleacute: return U'\u02DD';
    case XKB_KEY_dead_caron: return U'\u02C7';
    case XKB_KEY_dead_cedilla: return U'\u00B8';
    case XKB_KEY_dead_ogonek: return U'\u02DB';
    case XKB_KEY_dead_iota: return U'\u037A';
    case XKB_KEY_dead_voiced_sound: return U'\u309B';
    case XKB_KEY_dead_semivoiced_sound: return U'\u309C';
    default: return 0;
  }
}

namespace {

bool shiftsLevel(xkb_keysym_t sym) {
  switch (sym) {
    case XKB_KEY_ISO_Level3_Shift:
    case XKB_KEY_ISO_Level3_Latch:
    case XKB_KEY_ISO_Level3_Lock:
    case XKB_KEY_ISO_Level5_Shift:
    case XKB_KEY_ISO_Level5_Latch:
    case XKB_KEY_ISO_Level5_Lock:
    case XKB_KEY_Mode_switch: return true;
    default: return false;
  }
}

std::u16string composedText(xkb_compose_state* compose) {
  char buf[64];
  const int n = xkb_compose_state_get_utf8(compose, buf, sizeof buf);
  return n > 0 ? utf16(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1)) : std::u16string();
}

}  // namespace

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
  compose_->reset();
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

TypedKey KeyTyping::keyDown(std::uint32_t keycode) {
  TypedKey out;
  if (!state_) return out;
  const xkb_keysym_t sym = xkb_state_key_get_one_sym(state_, keycode);
  out.levelShift = shiftsLevel(sym);
  // Whether the key's own text follows what the sequence gave.
  bool ownText = true;
  auto* compose = compose_->state;
  auto& fed = compose_->fed;
  if (compose && sym == XKB_KEY_BackSpace && !fed.empty()) {
    fed.pop_back();
    xkb_compose_state_reset(compose);
    for (auto s : fed) xkb_compose_state_feed(compose, s);
    out.composing = true;
    ownText = false;
  } else if (compose && sym != XKB_KEY_NoSymbol &&
             xkb_compose_state_feed(compose, sym) == XKB_COMPOSE_FEED_ACCEPTED) {
    switch (xkb_compose_state_get_status(compose)) {
      case XKB_COMPOSE_COMPOSING:
        fed.push_back(sym);
        out.composing = true;
        ownText = false;
        break;
      case XKB_COMPOSE_COMPOSED:
        out.text = composedText(compose);
        compose_->reset();
        ownText = false;
        break;
      case XKB_COMPOSE_CANCELLED: {
        const bool deadKeys =
            !fed.empty() && std::all_of(fed.begin(), fed.end(), [](xkb_keysym_t s) { return deadKeyAccent(s) != 0; });
        if (!deadKeys) {
          // Any other sequence that went nowhere is dropped with the key that broke it.
          compose_->reset();
          out.composing = true;
          ownText = false;
          break;
        }
        for (auto s : fed) out.text += static_cast<char16_t>(deadKeyAccent(s));  // all in the BMP
        compose_->reset();
        // A key that itself begins a sequence begins the next one.
        if (xkb_compose_state_feed(compose, sym) == XKB_COMPOSE_FEED_ACCEPTED &&
            xkb_compose_state_get_status(compose) == XKB_COMPOSE_COMPOSING) {
          fed.push_back(sym);
          ownText = false;
        } else {
          compose_->reset();
        }
        break;
      }
      case XKB_COMPOSE_NOTHING: break;
    }
  }
  if (ownText) {
    char buf[64];
    const int n = xkb_state_key_get_utf8(state_, keycode, buf, sizeof buf);
    if (n > 0) out.text += utf16(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
  }
  xkb_state_update_key(state_, keycode, XKB_KEY_DOWN);
  return out;
}

void KeyTyping::keyUp(std::uint32_t keycode) {
  if (state_) xkb_state_update_key(state_, keycode, XKB_KEY_UP);
}

}  // namespace platform::keyboard
