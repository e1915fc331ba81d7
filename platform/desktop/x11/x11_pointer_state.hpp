#pragma once
// The pointer's buttons as the X server reports them, numbered the platform's way: bit 0
// the primary (left) button, bit 1 the secondary (right), bit 2 the middle one.

#include <cstdint>
#include <optional>

namespace platform::desktop::x11 {

// Nullopt when the server named by DISPLAY cannot be reached.
std::optional<uint64_t> pressedMouseButtons();

}  // namespace platform::desktop::x11
