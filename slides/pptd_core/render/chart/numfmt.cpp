#include "pptd_core/render/chart/numfmt.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace pptd::render::chart {

namespace {

bool is_pattern_char(char c) { return c == '0' || c == '#' || c == ',' || c == '.' || c == '%'; }

bool is_general(std::string_view code) {
  while (!code.empty() && code.front() == ' ') code.remove_prefix(1);
  while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
  constexpr std::string_view kGeneral = "general";
  if (code.size() != kGeneral.size()) return false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i] >= 'A' && code[i] <= 'Z' ? char(code[i] - 'A' + 'a') : code[i];
    if (c != kGeneral[i]) return false;
  }
  return true;
}

// Where the first section of a code ends: its first ";" outside quotes.
std::size_t section_end(std::string_view code) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '\\') {
      ++i;
    } else if (c == '"' || c == '\'') {
      const std::size_t close = code.find(c, i + 1);
      if (close == std::string_view::npos) return code.size();
      i = close;
    } else if (c == ';') {
      return i;
    }
  }
  return code.size();
}

std::optional<NumberFormat> parse_section(std::string_view code);

}  // namespace

std::optional<NumberFormat> parse_number_format(std::string_view code) {
  const std::size_t end = section_end(code);
  auto f = parse_section(code.substr(0, end));
  if (f && end < code.size()) {
    const std::string_view rest = code.substr(end + 1);
    if (auto negative = parse_section(rest.substr(0, section_end(rest)))) {
      f->negative = std::make_shared<const NumberFormat>(std::move(*negative));
    }
  }
  return f;
}

namespace {

std::optional<NumberFormat> parse_section(std::string_view code) {
  NumberFormat f;
  if (is_general(code)) {
    f.general = true;
    return f;
  }
  std::string pattern;
  bool seen = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if ((c == '_' || c == '*') && i + 1 < code.size()) {
      // "_x" leaves the room of an x (a space here), "*x" fills the cell with x (nothing here).
      ++i;
      if (c == '_') (seen ? f.suffix : f.prefix).push_back(' ');
    } else if (c == '\\' && i + 1 < code.size()) {
      // An escaped character is shown as it is, a "%" too.
      (seen ? f.suffix : f.prefix).push_back(code[++i]);
    } else if (c == '\'' || c == '"') {
      // Quoted text (either quote) is shown as it is.
      const std::size_t close = code.find(c, i + 1);
      const std::size_t end = close == std::string_view::npos ? code.size() : close;
      (seen ? f.suffix : f.prefix).append(code.substr(i + 1, end - i - 1));
      i = end;
    } else if (is_pattern_char(c)) {
      pattern.push_back(c);
      seen = true;
    } else {
      (seen ? f.suffix : f.prefix).push_back(c);
    }
  }
  if (pattern.empty()) return std::nullopt;
  f.percent = pattern.find('%') != std::string::npos;
  std::erase(pattern, '%');
  if (const std::size_t dot = pattern.find('.'); dot != std::string::npos) {
    // Only up to the next "." counts as the decimal part.
    std::string_view decimals = std::string_view(pattern).substr(dot + 1);
    decimals = decimals.substr(0, decimals.find('.'));
    for (char c : decimals) {
      if (c == '0') ++f.min_decimals;
      if (c == '0' || c == '#') ++f.max_decimals;
    }
  }
  f.grouping = pattern.find(',') != std::string::npos;
  if (f.percent) f.suffix.push_back('%');
  return f;
}

}  // namespace

std::string group_thousands(std::uint64_t n) {
  if (n < 1000) return std::to_string(n);
  std::vector<std::string> groups;
  for (;;) {
    const std::uint64_t before = n;
    char buf[4];
    const unsigned g = unsigned(n % 1000);
    buf[0] = char('0' + g / 100);
    buf[1] = char('0' + g / 10 % 10);
    buf[2] = char('0' + g % 10);
    buf[3] = 0;
    groups.emplace_back(buf);
    n /= 1000;
    if (before < 1'000'000) break;
  }
  std::string out = std::to_string(n);
  for (auto it = groups.rbegin(); it != groups.rend(); ++it) out += "," + *it;
  return out;
}

namespace {

// Saturating conversion: a value beyond the integer range (or not a number) must not
// be undefined behaviour.
std::uint64_t to_unsigned(double v) {
  if (!(v > 0)) return 0;
  if (v >= 18446744073709551615.0) return UINT64_MAX;
  return std::uint64_t(v);
}

}  // namespace

std::string general_chart_number(double value) {
  if (!std::isfinite(value)) return plain_chart_number(value);
  if (value == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10G", value);
  std::string out = buf;
  const std::size_t e = out.find('E');
  if (e == std::string::npos) return out;
  // The mantissa without trailing zeros, the exponent with at least two digits.
  std::string mantissa = out.substr(0, e), exponent = out.substr(e + 1);
  if (mantissa.find('.') != std::string::npos) {
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  const char sign = exponent.front();
  std::string digits = exponent.substr(1);
  while (digits.size() > 2 && digits.front() == '0') digits.erase(0, 1);
  return mantissa + "E" + sign + digits;
}

std::string format_chart_number(const NumberFormat& f, double x) {
  if (f.general) return general_chart_number(x);
  if (f.negative && x < 0) return format_chart_number(*f.negative, -x);
  const double v = f.percent ? x * 100 : x;
  const double p = std::pow(10.0, double(f.max_decimals));
  const double a = std::round(std::fabs(v) * p);
  const std::uint64_t i = to_unsigned(std::floor(a / p));
  // Past the integer range the digits are saturated, so no fraction is shown.
  const std::uint64_t frac = i == UINT64_MAX ? 0 : to_unsigned(std::fmod(a, p));
  std::string number = v < 0 ? "-" : "";
  number += f.grouping ? group_thousands(i) : std::to_string(i);
  if (f.max_decimals > 0) {
    std::string digits = std::to_string(frac);
    if (digits.size() < f.max_decimals) digits = std::string(f.max_decimals - digits.size(), '0') + digits;
    while (digits.size() > f.min_decimals && digits.back() == '0') digits.pop_back();
    if (!digits.empty()) number += "." + digits;
  }
  return f.prefix + number + f.suffix;
}

}  // namespace pptd::render::chart

#include <charconv>

namespace pptd::render::chart {

std::string plain_chart_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[400];
  // Fifteen significant digits, as spreadsheets keep and show them: a sum or a cached
  // value of 0.6000000000000001 is 0.6.
  {
    const int n = std::snprintf(buf, sizeof buf, "%.15g", value);
    double shown = value;
    if (n > 0 && std::from_chars(buf, buf + n, shown).ec == std::errc()) value = shown;
  }
  if (std::fabs(value) < 1e21) {
    // Whole values as their integer digits, others in the shortest positional form.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, r.ptr);
  }
  // Fixed notation would print every digit of the binary value ("99999999999999991611392"
  // for 1e23): the shortest digits that read back, padded with zeros instead.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string sci(buf, r.ptr);
  const std::size_t e = sci.find('e');
  std::string out = value < 0 ? "-" : "";
  std::string digits;
  for (std::size_t i = value < 0 ? 1 : 0; i < e; ++i) {
    if (sci[i] != '.') digits += sci[i];
  }
  const int exponent = std::stoi(sci.substr(e + 1));  // at least 21 here
  out += digits;
  out.append(std::size_t(exponent + 1) - digits.size(), '0');
  return out;
}

}  // namespace pptd::render::chart
