#pragma once
// The text each key press types, as an application receiving it sees it: the key is
// looked up with the keyboard's whole state at that moment (every modifier including
// Lock and the level-3/5 shifts, the layout group), and dead keys and compose sequences
// are completed as the locale's compose table says, the way the common toolkits do it.
// The state follows the keys as they go down and up; a live keyboard whose state or
// layout changes otherwise hands over the new state or keymap.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct xkb_keymap;
struct xkb_state;

namespace platform::keyboard {

// What the keyboard's state holds, as the X keyboard extension reports it.
struct KeyboardStateMask {
  std::uint32_t baseMods = 0, latchedMods = 0, lockedMods = 0;
  std::int32_t baseGroup = 0, latchedGroup = 0, lockedGroup = 0;
};

// What one key press gave.
struct TypedKey {
  std::u16string text;  // empty for none
  // The press went into a dead-key or compose sequence and types nothing of its own: the
  // sequence's text comes with the key that ends it.
  bool composing = false;
  // The key shifts the layout's level (AltGr: ISO_Level3_Shift and its kin), so it is
  // not a modifier of its own; the keys it changes carry their text.
  bool levelShift = false;
};

class KeyTyping {
 public:
  // Takes over one reference each to `keymap` and `state` (a null state starts fresh).
  // `locale` picks the compose table; empty: LC_ALL, LC_CTYPE, LANG, else "C".
  KeyTyping(xkb_keymap* keymap, xkb_state* state, const std::string& locale = {});
  ~KeyTyping();
  KeyTyping(const KeyTyping&) = delete;
  KeyTyping& operator=(const KeyTyping&) = delete;

  // A keymap compiled from rule names ("us", "de", "us(intl)"...); null when unknown.
  static std::unique_ptr<KeyTyping> fromNames(const std::string& layout, const std::string& variant = {},
                                              const std::string& options = {}, const std::string& locale = {});

  // A new keymap (and its state) replaces the old; a half-typed sequence is dropped.
  void replace(xkb_keymap* keymap, xkb_state* state);
  // A new keymap that keeps the state this one reached: latched and locked modifiers and
  // groups carry over, and the keys held down (X key codes) are held on the new one.
  void replaceKeepingState(xkb_keymap* keymap, const std::vector<std::uint32_t>& held);
  void setState(const KeyboardStateMask& mask);
  KeyboardStateMask state() const;

  // X key codes (evdev + 8). A sequence that matches nothing types, as toolkits do, the
  // accents of the dead keys that began it and then the key that broke it; Backspace
  // inside a sequence takes back its last key.
  TypedKey keyDown(std::uint32_t keycode);
  void keyUp(std::uint32_t keycode);

 private:
  struct Compose;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  std::unique_ptr<Compose> compose_;
};

// The spacing character of a dead key (dead_acute gives U+00B4); 0 for other keys.
char32_t deadKeyAccent(std::uint32_t keysym);

}  // namespace platform::keyboard
