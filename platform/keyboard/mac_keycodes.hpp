#pragma once
// The system names keys by the desktop's virtual key codes (ANSI positions, 0 to 127).
// Linux input names them by evdev codes; X11 key codes are evdev codes plus 8.

#include <cstdint>
#include <optional>

namespace platform::keyboard {

std::optional<std::uint16_t> evdevFromMacKeycode(std::uint16_t macKeycode);
std::optional<std::uint16_t> macKeycodeFromEvdev(std::uint16_t evdevCode);

}  // namespace platform::keyboard
