#pragma once
// A layout over one group of a compiled xkbcommon keymap, shared by the layouts read from
// the keyboard database and those read from a running session.

#include <cstdint>
#include <memory>

#include "platform/keyboard/input_sources.hpp"

struct xkb_keymap;

namespace platform::keyboard {

// Takes over the caller's reference to the keymap.
std::shared_ptr<const KeyLayout> makeXkbLayout(xkb_keymap* keymap, std::uint32_t layout);

}  // namespace platform::keyboard
