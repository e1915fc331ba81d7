#pragma once
// Stand-in for the desktop's keyboard input sources: the enabled sources (keyboard
// layouts, and input methods that carry no layout), the keyboard's hardware type, and
// translating a key press on a layout into the characters it types.
//
// Sources come from VEXA_KEYBOARD_LAYOUTS (comma-separated: "us", "de(nodeadkeys)", or
// "im:<name>" for an input method), else from the running X session (its XKB rules names
// and keymap), else XKBLAYOUT/XKBVARIANT of /etc/default/keyboard, else "us". The model
// comes from VEXA_KEYBOARD_MODEL, else the session's, else XKBMODEL, else "pc105".

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::keyboard {

// A compiled layout (the source's key layout data).
class KeyLayout {
 public:
  virtual ~KeyLayout() = default;
  // The UTF-16 units a press of the virtual key code types with the classic modifier
  // state (0x08 Option, 0x02 Shift, 0x0A both), no dead-key state; nullopt on failure.
  virtual std::optional<std::u16string> translate(std::uint16_t virtualKeycode, std::uint32_t modifierState) const = 0;
};

struct InputSource {
  std::string id;
  std::shared_ptr<const KeyLayout> layout;  // null for input methods
};

struct KeyboardSettings {
  std::vector<std::string> sources;  // "us", "de(nodeadkeys)", "im:pinyin"
  std::string model;
  // The session's own compiled layouts, one per source, when read from a display; empty:
  // each source is compiled from the keyboard database.
  std::vector<std::shared_ptr<const KeyLayout>> layouts;
};

// Reads the settings as described above.
KeyboardSettings currentKeyboardSettings();
// The running X session's layouts and model ($DISPLAY's core keyboard); nullopt without a
// display or without XKB there.
std::optional<KeyboardSettings> sessionKeyboardSettings();

std::vector<InputSource> enabledInputSources(const KeyboardSettings& settings);

// The keyboard's layout type: JIS, ISO or ANSI, as the desktop's four-character codes.
inline constexpr std::uint32_t kLayoutTypeANSI = 0x414E5349;  // 'ANSI'
inline constexpr std::uint32_t kLayoutTypeISO = 0x49534F20;   // 'ISO '
inline constexpr std::uint32_t kLayoutTypeJIS = 0x4A495320;   // 'JIS '
std::uint32_t keyboardLayoutType(const KeyboardSettings& settings);

}  // namespace platform::keyboard
