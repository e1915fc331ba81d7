#include "base/number.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace base {

namespace {
constexpr double kTwo63 = 9223372036854775808.0;
}

std::string formatInt(int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string formatUInt(uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::optional<std::string> formatDouble(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  if (v == 0) return std::string("0");  // also -0
  if (std::trunc(v) == v && fitsInt64(v)) return formatInt(static_cast<int64_t>(v));
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::optional<int64_t> parseInt(std::string_view text) {
  int64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

std::optional<uint64_t> parseUInt(std::string_view text) {
  uint64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

std::optional<double> parseDouble(std::string_view text) {
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

bool fitsInt64(double v) { return v >= -kTwo63 && v < kTwo63; }  // false for NaN

std::optional<int64_t> exactInt64(double v) {
  if (!fitsInt64(v) || std::trunc(v) != v) return std::nullopt;
  return static_cast<int64_t>(v);
}

std::optional<int64_t> roundHalfAwayInt64(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  double r = std::round(v);
  if (!fitsInt64(r)) return std::nullopt;
  return static_cast<int64_t>(r);
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace base
