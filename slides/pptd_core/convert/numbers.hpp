#pragma once
// The number rules the converter stores values by.

#include <optional>
#include <string_view>

#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert {

// Decimal floating-point text (sign, fraction, exponent); none when it does not read whole.
std::optional<double> parse_decimal(std::string_view text);
// Integer when the fraction is below machine epsilon (saturating to the
// 64-bit range), float otherwise.
YamlValue number_value(double v);
double round_half_away(double v);
// Rounded to the given decimal places, halves away from zero.
double round_to(double v, int places);
std::int64_t saturating_i64(double v);
std::uint64_t saturating_u64(double v);

}  // namespace pptd::convert
