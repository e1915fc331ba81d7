#include "pptd_core/geometry/guide_formula.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace pptd {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kAngleToRadians = 2.9088820866572157e-7;  // pi / 10800000

std::string too_deep(std::string_view text) { return "公式递归过深: " + std::string(text); }

// Bytes of the Unicode white-space character at i, or 0.
int white_space_at(std::string_view s, std::size_t i) {
  const auto n = static_cast<int32_t>(s.size());
  auto at = static_cast<int32_t>(i);
  const int32_t start = at;
  UChar32 c;
  U8_NEXT(s.data(), at, n, c);
  return (c >= 0 && u_isUWhiteSpace(c)) ? at - start : 0;
}

std::string_view trim(std::string_view s) {
  std::size_t a = 0;
  while (a < s.size()) {
    const int k = white_space_at(s, a);
    if (k == 0) break;
    a += static_cast<std::size_t>(k);
  }
  std::size_t b = s.size();
  while (b > a) {
    std::size_t p = b - 1;
    while (p > a && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80) --p;
    if (white_space_at(s, p) != static_cast<int>(b - p)) break;
    b = p;
  }
  return s.substr(a, b - a);
}

std::vector<std::string_view> split_words(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < s.size()) {
    if (const int k = white_space_at(s, i)) {
      i += static_cast<std::size_t>(k);
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && white_space_at(s, j) == 0) ++j;
    words.push_back(s.substr(i, j - i));
    i = j;
  }
  return words;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

bool digits(std::string_view s, std::size_t& i) {
  const std::size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i > start;
}

double nan_ignoring_min(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a < b ? a : b;
}

double nan_ignoring_max(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a > b ? a : b;
}

struct Builtin {
  std::string_view name;
  double (*value)(double w, double h, double ss);
};

constexpr Builtin kBuiltins[] = {
    {"l", [](double, double, double) { return 0.0; }},
    {"t", [](double, double, double) { return 0.0; }},
    {"r", [](double w, double, double) { return w; }},
    {"b", [](double, double h, double) { return h; }},
    {"w", [](double w, double, double) { return w; }},
    {"h", [](double, double h, double) { return h; }},
    {"hc", [](double w, double, double) { return w * 0.5; }},
    {"vc", [](double, double h, double) { return h * 0.5; }},
    {"wd2", [](double w, double, double) { return w * 0.5; }},
    {"hd2", [](double, double h, double) { return h * 0.5; }},
    {"wd3", [](double w, double, double) { return w / 3; }},
    {"hd3", [](double, double h, double) { return h / 3; }},
    {"wd4", [](double w, double, double) { return w * 0.25; }},
    {"hd4", [](double, double h, double) { return h * 0.25; }},
    {"wd6", [](double w, double, double) { return w / 6; }},
    {"hd6", [](double, double h, double) { return h / 6; }},
    {"wd8", [](double w, double, double) { return w * 0.125; }},
    {"hd8", [](double, double h, double) { return h * 0.125; }},
    {"wd32", [](double w, double, double) { return w * 0.03125; }},
    {"hd32", [](double, double h, double) { return h * 0.03125; }},
    {"ss", [](double, double, double ss) { return ss; }},
    {"ssd2", [](double, double, double ss) { return ss * 0.5; }},
    {"ssd4", [](double, double, double ss) { return ss * 0.25; }},
    {"ssd6", [](double, double, double ss) { return ss / 6; }},
    {"ssd8", [](double, double, double ss) { return ss * 0.125; }},
    {"ssd16", [](double, double, double ss) { return ss * 0.0625; }},
    {"ssd32", [](double, double, double ss) { return ss * 0.03125; }},
    {"cd2", [](double, double, double) { return 10800000.0; }},
    {"cd4", [](double, double, double) { return 5400000.0; }},
    {"cd8", [](double, double, double) { return 2700000.0; }},
    {"3cd4", [](double, double, double) { return 16200000.0; }},
    {"3cd8", [](double, double, double) { return 8100000.0; }},
    {"5cd8", [](double, double, double) { return 13500000.0; }},
    {"7cd8", [](double, double, double) { return 18900000.0; }},
};

}  // namespace

std::optional<double> parse_guide_number(std::string_view token) {
  std::string_view s = token;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  double value = 0;
  if (equals_ignoring_ascii_case(s, "inf") || equals_ignoring_ascii_case(s, "infinity")) {
    value = std::numeric_limits<double>::infinity();
  } else if (equals_ignoring_ascii_case(s, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
  } else {
    // digits [. digits] | . digits, then an optional exponent; nothing else.
    std::size_t i = 0;
    const bool whole = digits(s, i);
    bool fraction = false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      fraction = digits(s, i);
    }
    if (!whole && !fraction) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      if (!digits(s, i)) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    const std::string_view body = s;
    const auto res = std::from_chars(body.data(), body.data() + body.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
      // Overflow and underflow: strtod rounds them as a full parse does.
      const std::string copy(body);
      value = std::strtod(copy.c_str(), nullptr);
    } else if (res.ec != std::errc() || res.ptr != body.data() + body.size()) {
      return std::nullopt;
    }
  }
  return negative ? -value : value;
}

std::optional<double> builtin_guide(std::string_view name, double w, double h) {
  for (const auto& b : kBuiltins)
    if (b.name == name) return b.value(w, h, nan_ignoring_min(w, h));
  return std::nullopt;
}

void cache_guide_value(GuideCache& cache, std::string_view name, double value) {
  if (auto it = cache.find(name); it != cache.end())
    it->second = value;
  else
    cache.emplace(std::string(name), value);
}

base::Result<double> resolve_guide_operand(std::string_view token, const Preset& preset,
                                           std::span<const double> adjustments, GuideCache& cache,
                                           std::uint32_t depth, double w, double h) {
  if (depth > kMaxGuideDepth) return base::fail(too_deep(token));
  if (auto n = parse_guide_number(token)) return *n;
  if (auto it = cache.find(token); it != cache.end()) return it->second;
  for (std::size_t i = 0; i < preset.adjustmentNames.size(); ++i) {
    if (preset.adjustmentNames[i] == token) {
      const double v = i < adjustments.size() ? adjustments[i] : 0.0;
      cache_guide_value(cache, token, v);
      return v;
    }
  }
  if (auto b = builtin_guide(token, w, h)) return *b;
  for (const auto& p : preset.params) {
    if (p.name == token) {
      auto v = eval_guide_formula(p.fmla, preset, adjustments, cache, depth + 1, w, h);
      if (v) cache_guide_value(cache, token, *v);
      return v;
    }
  }
  return base::fail("未找到变量 " + std::string(token));
}

base::Result<double> eval_guide_formula(std::string_view formula, const Preset& preset,
                                        std::span<const double> adjustments, GuideCache& cache,
                                        std::uint32_t depth, double w, double h) {
  if (depth > kMaxGuideDepth) return base::fail(too_deep(formula));
  const std::string_view text = trim(formula);
  if (text.empty()) return 0.0;
  if (text.find(' ') == std::string_view::npos)
    return resolve_guide_operand(text, preset, adjustments, cache, depth + 1, w, h);

  const std::vector<std::string_view> words = split_words(text);
  const std::string_view op = words[0];
  const std::size_t n = words.size();

  // Operand k (1-based), resolved only when asked for, so an untaken branch never is.
  double v[5] = {0, 0, 0, 0, 0};
  std::string error;
  auto get = [&](std::size_t k) {
    if (k >= n) {
      error = "公式缺少操作数: " + std::string(text);
      return false;
    }
    auto r = resolve_guide_operand(words[k], preset, adjustments, cache, depth + 1, w, h);
    if (!r) {
      error = r.error();
      return false;
    }
    v[k] = *r;
    return true;
  };
  auto need = [&](std::initializer_list<std::size_t> ks) {
    for (std::size_t k : ks)
      if (!get(k)) return false;
    return true;
  };
  std::optional<double> result;
  if (op == "*/") {
    if (need({1, 2, 3})) result = (v[1] * v[2]) / v[3];
  } else if (op == "+-") {
    if (n == 3) {
      if (need({1, 2})) result = v[1] + v[2];
    } else if (n == 4) {
      if (need({1, 2, 3})) result = (v[1] + v[2]) - v[3];
    } else if (n == 5) {
      if (need({1, 2, 3, 4})) result = ((v[1] + v[2]) - v[3]) - v[4];
    } else {
      result = 0.0;
    }
  } else if (op == "+/") {
    if (n == 3) {
      if (need({1, 2})) result = v[1] + v[2];
    } else if (need({1, 2, 3})) {
      result = (v[1] + v[2]) / v[3];
    }
  } else if (op == "*?") {
    if (need({1, 2})) result = v[1] * v[2];
  } else if (op == "?:") {
    if (get(1)) {
      if (n == 3) {
        if (v[1] > 0) {
          if (get(2)) result = v[2];
        } else {
          result = 0.0;
        }
      } else if (v[1] > 0) {
        if (get(2)) result = v[2];
      } else if (get(3)) {
        result = v[3];
      }
    }
  } else if (op == "abs") {
    if (get(1)) result = std::fabs(v[1]);
  } else if (op == "sqrt") {
    if (get(1)) result = std::sqrt(v[1]);
  } else if (op == "val") {
    if (get(1)) result = std::trunc(v[1]);
  } else if (op == "min") {
    if (need({1, 2})) result = nan_ignoring_min(v[1], v[2]);
  } else if (op == "max") {
    if (need({1, 2})) result = nan_ignoring_max(v[1], v[2]);
  } else if (op == "sin") {
    if (need({1, 2})) result = v[1] * std::sin(v[2] * kAngleToRadians);
  } else if (op == "cos") {
    if (need({1, 2})) result = v[1] * std::cos(v[2] * kAngleToRadians);
  } else if (op == "tan") {
    if (need({1, 2})) result = v[1] * std::tan(v[2] * kAngleToRadians);
  } else if (op == "at2") {
    if (need({2, 1})) result = std::atan2(v[2], v[1]) * 180.0 * 60000.0 / kPi;
  } else if (op == "cat2") {
    if (need({1, 2, 3})) result = v[1] * std::cos(std::atan2(v[3], v[2]));
  } else if (op == "sat2") {
    if (need({1, 2, 3})) result = v[1] * std::sin(std::atan2(v[3], v[2]));
  } else if (op == "pin") {
    if (need({1, 2, 3})) result = v[2] < v[1] ? v[1] : (v[2] > v[3] ? v[3] : v[2]);
  } else if (op == "mod") {
    if (need({1, 2, 3})) result = std::sqrt((v[1] * v[1] + v[2] * v[2]) + v[3] * v[3]);
  } else {
    return base::fail("未处理的公式: " + std::string(text));
  }
  if (!result) return base::fail(error);
  return *result;
}

}  // namespace pptd
