#pragma once
// Evaluation of preset guide formulas: a prefix language over the box size, the
// adjustment values, built-in guides and earlier guides.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.hpp"
#include "pptd_core/geometry/shape_presets.hpp"

namespace pptd {

// Named values of one shape drawing.
using GuideCache = std::unordered_map<std::string, double, PresetNameHash, std::equal_to<>>;

// Deeper nesting than this is refused.
inline constexpr std::uint32_t kMaxGuideDepth = 32;

base::Result<double> eval_guide_formula(std::string_view formula, const Preset& preset,
                                        std::span<const double> adjustments, GuideCache& cache,
                                        std::uint32_t depth, double w, double h);

base::Result<double> resolve_guide_operand(std::string_view token, const Preset& preset,
                                           std::span<const double> adjustments, GuideCache& cache,
                                           std::uint32_t depth, double w, double h);

void cache_guide_value(GuideCache& cache, std::string_view name, double value);

// The value of a built-in guide name ("l", "wd2", "cd4", ...), if it is one.
std::optional<double> builtin_guide(std::string_view name, double w, double h);

// A whole decimal number (sign, digits, fraction, exponent; inf, infinity, nan in any case).
std::optional<double> parse_guide_number(std::string_view token);

}  // namespace pptd
