#pragma once
// The preset pattern fills: 8 × 8 cells of foreground and background pixels.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pptd::render {

// Rows top to bottom; in each the top bit is the leftmost pixel, a set bit foreground.
using HatchBits = std::array<std::uint8_t, 8>;
std::optional<HatchBits> preset_pattern_bits(std::string_view name);

// A pattern pixel is a pixel of a 96 dpi screen.
inline constexpr float kHatchCellPoints = 0.75f;

}  // namespace pptd::render
