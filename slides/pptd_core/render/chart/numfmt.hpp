#pragma once
// Spreadsheet-style number format codes (#,##0.00, 0%, '$'0' M') for chart values.
// Separators are fixed ("," and "."), whatever the locale.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pptd::render::chart {

struct NumberFormat {
  std::string prefix;
  std::string suffix;  // ends with "%" when percent is set
  std::uint32_t min_decimals = 0;
  std::uint32_t max_decimals = 0;
  bool grouping = false;
  bool percent = false;
  bool general = false;  // "General": the value as a spreadsheet shows it
  // A code's second section ("#,##0;(#,##0)") shows negative values, without their sign.
  std::shared_ptr<const NumberFormat> negative;
  bool operator==(const NumberFormat& o) const {
    return prefix == o.prefix && suffix == o.suffix && min_decimals == o.min_decimals &&
           max_decimals == o.max_decimals && grouping == o.grouping && percent == o.percent && general == o.general &&
           (negative && o.negative ? *negative == *o.negative : !negative && !o.negative);
  }
};

// None when the code is empty or holds no pattern character.
std::optional<NumberFormat> parse_number_format(std::string_view code);
std::string format_chart_number(const NumberFormat& format, double value);
std::string group_thousands(std::uint64_t n);

}  // namespace pptd::render::chart

namespace pptd::render::chart {
// A value without a format: shortest decimal text, never an exponent; whole values
// without a decimal point.
std::string plain_chart_number(double value);
// A value in the General format: at most ten significant digits, in scientific
// notation ("1.23456789E+11") when positional digits would not show it.
std::string general_chart_number(double value);
}  // namespace pptd::render::chart
