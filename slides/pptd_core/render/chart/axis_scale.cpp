#include "pptd_core/render/chart/axis_scale.hpp"

#include <algorithm>
#include <cmath>

#include "pptd_core/document/yaml_access.hpp"

namespace pptd::render::chart {

namespace {

constexpr std::size_t kMaxTicks = 3000;

}  // namespace

std::size_t series_axis_index(const YamlValue& series, std::string_view key) {
  const double v = yaml_as_f64(yaml_lookup(series, key)).value_or(0.0);
  if (!(v > 0)) return 0;
  const double whole = std::trunc(v);
  return whole >= double(kMaxChartAxes - 1) ? kMaxChartAxes - 1 : std::size_t(whole);
}

std::size_t axis_count(const std::vector<YamlValue>& series, std::string_view key) {
  std::size_t n = 1;
  for (const YamlValue& s : series) n = std::max(n, series_axis_index(s, key) + 1);
  return n;
}

ValueScale log_value_scale(double base, std::optional<double> fixed_min, std::optional<double> fixed_max, double lo,
                           double hi) {
  const double lb = std::log(base);
  auto power = [&](double v, bool up) {
    const double e = std::log(v) / lb;
    // Within rounding of a whole power the value is that power.
    const double r = std::round(e);
    return std::fabs(e - r) < 1e-9 ? r : up ? std::ceil(e) : std::floor(e);
  };
  if (!(lo > 0) || !std::isfinite(lo)) lo = 1;
  if (!(hi > 0) || !std::isfinite(hi)) hi = lo;
  double e0 = power(std::min(lo, hi), false), e1 = power(std::max(lo, hi), true);
  if (e1 <= e0) e1 = e0 + 1;
  ValueScale out;
  out.min = fixed_min && *fixed_min > 0 ? *fixed_min : std::pow(base, e0);
  out.max = fixed_max && *fixed_max > out.min ? *fixed_max : std::pow(base, e1);
  if (!std::isfinite(out.min) || !std::isfinite(out.max) || !(out.max > out.min)) return ValueScale{1, base, {1, base}};
  const double first = std::ceil(std::log(out.min) / lb - 1e-9), last = std::floor(std::log(out.max) / lb + 1e-9);
  const double count = last - first + 1;
  const double step = count > 12 ? std::ceil(count / 12) : 1;
  for (double e = first; e <= last && out.ticks.size() < kMaxTicks; e += step) out.ticks.push_back(std::pow(base, e));
  return out;
}

ValueScale nice_value_scale(std::optional<double> fixed_min, std::optional<double> fixed_max, bool bar, double lo,
                            double hi) {
  double l = fixed_min ? *fixed_min : std::min(lo, 0.0);
  double h = fixed_max ? *fixed_max : std::max(hi, 0.0);
  if (l == h) {
    if (l == 0) {
      l = bar ? -1 : 0;
      h = 1;
    } else {
      const double half = std::fabs(l) * 0.5;
      l -= half;
      h = fixed_max ? *fixed_max : h + half;
    }
  }
  if (!std::isfinite(l) || !std::isfinite(h)) l = 0, h = 1;
  double a = std::min(l, h), b = std::max(l, h);

  const double r = (b - a) / 5;
  double step = 1;
  if (std::isfinite(r) && r > 0) {
    const double e = std::floor(std::log(r) / 2.302585092994046);
    const double m = std::pow(10.0, e);
    const double q = r / m;
    const double nice = q < 1.5 ? 1 : q < 2.5 ? 2 : q < 4 ? 3 : q < 7 ? 5 : 10;
    // Divided by a whole power of ten the step is the double nearest its decimal
    // digits (3 / 10 is 0.3; 3 × 0.1 is 0.30000000000000004, and so are its ticks).
    step = e < 0 && e > -300 ? nice / std::pow(10.0, -e) : m * nice;
  }
  double p = 1e22;
  if (!std::isfinite(step) || step == std::trunc(step)) {
    p = 100;
  } else {
    for (int k = 1; k <= 19; ++k) {
      const double scale = std::pow(10.0, k);
      if (std::round(step * scale) / scale == step) {
        p = std::pow(10.0, k + 2);
        break;
      }
    }
  }
  if (!fixed_min) a = std::round(step * std::floor(a / step) * p) / p;
  if (!fixed_max) b = std::round(step * std::ceil(b / step) * p) / p;

  ValueScale out{a, b, {}};
  if (a <= b && std::isfinite(a)) {
    out.ticks.push_back(a);
    while (out.ticks.size() < kMaxTicks) {
      const double t = std::round(p * (step + out.ticks.back())) / p;
      if (!(t <= b) || !std::isfinite(t) || t == out.ticks.back()) break;
      out.ticks.push_back(t);
    }
    if (b > out.ticks.back()) out.ticks.push_back(b);
  }
  return out;
}

}  // namespace pptd::render::chart
