#include "option_alternative.hpp"

#include <array>

namespace addons::keyboard_environment {
namespace {

constexpr std::array<std::uint32_t, 2> kModifierStates = {0x08, 0x0A};  // Option, Option and Shift

bool needsOption(char32_t c) {
  switch (c) {
    case 0x40: case 0x5B: case 0x5D: case 0x5C: case 0x7B: case 0x7D: case 0x7E: return true;
    default: return false;
  }
}

bool typesOptionCharacter(const platform::keyboard::KeyLayout& layout) {
  for (std::uint16_t code = 0; code < 128; ++code) {
    for (auto state : kModifierStates) {
      const auto units = layout.translate(code, state);
      if (!units) continue;
      for (std::size_t i = 0; i < units->size() && i < 8; ++i) {
        char32_t c = (*units)[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < units->size() && (*units)[i + 1] >= 0xDC00 && (*units)[i + 1] <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + ((*units)[++i] - 0xDC00);
        } else if (high || low) {
          c = 0xFFFD;
        }
        if (needsOption(c)) return true;
      }
    }
  }
  return false;
}

}  // namespace

bool needs_option_alternative(const platform::keyboard::KeyboardSettings& settings) {
  bool needs = false;
  for (const auto& source : platform::keyboard::enabledInputSources(settings)) {
    if (!source.layout) continue;  // input methods carry no layout
    if (typesOptionCharacter(*source.layout)) {
      needs = true;
      break;
    }
  }
  return needs || platform::keyboard::keyboardLayoutType(settings) == platform::keyboard::kLayoutTypeJIS;
}

}  // namespace addons::keyboard_environment
