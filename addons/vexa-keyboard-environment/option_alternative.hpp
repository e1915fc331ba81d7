#pragma once
// Whether the right Option key alone would take characters away from the user: true when
// an enabled layout types one of @ [ ] \ { } ~ with Option (or Option and Shift), or the
// keyboard is a JIS keyboard.

#include "platform/keyboard/input_sources.hpp"

namespace addons::keyboard_environment {

bool needs_option_alternative(const platform::keyboard::KeyboardSettings& settings);

}  // namespace addons::keyboard_environment
