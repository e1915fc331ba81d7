#include "pptd_core/convert/numbers.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace pptd::convert {

std::optional<double> parse_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view t = text;
  if (t.front() == '+') {
    t.remove_prefix(1);
    if (t.empty() || t.front() == '-' || t.front() == '+') return std::nullopt;
  }
  // Whole numbers of up to 15 digits, which most values in a part are, are
  // exact as doubles: read without the general conversion.
  {
    const bool negative = t.front() == '-';
    const std::size_t from = negative ? 1 : 0;
    if (t.size() > from && t.size() - from <= 15) {
      std::int64_t whole = 0;
      std::size_t i = from;
      for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) whole = whole * 10 + (t[i] - '0');
      if (i == t.size()) {
        const double v = static_cast<double>(whole);
        return negative ? -v : v;
      }
    }
  }
  double v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ptr != t.data() + t.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone on overflow; the number still reads.
    std::string copy(t);
    v = std::strtod(copy.c_str(), nullptr);
    return v;
  }
  if (ec != std::errc()) return std::nullopt;
  return v;
}

std::int64_t saturating_i64(double v) {
  if (std::isnan(v)) return 0;
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(v);
}

std::uint64_t saturating_u64(double v) {
  if (std::isnan(v) || v <= 0) return 0;
  if (v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

YamlValue number_value(double v) {
  if (std::fabs(v - std::trunc(v)) < 2.220446049250313e-16) {
    if (v >= 0) return YamlValue::number(YamlNumber::from_unsigned(saturating_u64(v)));
    return YamlValue::number(YamlNumber::from_signed(saturating_i64(v)));
  }
  return YamlValue::number(YamlNumber::from_float(v));
}

double round_half_away(double v) { return std::round(v); }

double round_to(double v, int places) {
  double scale = std::pow(10.0, places);
  return std::round(v * scale) / scale;
}

}  // namespace pptd::convert
