#include "pptd_core/geometry/hsl_color.hpp"

#include <algorithm>

namespace pptd {

Hsl rgb_to_hsl(double r, double g, double b) {
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  Hsl c;
  c.l = (mx + mn) / 2;
  const double d = mx - mn;
  if (d >= 1e-9) {
    c.s = c.l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    if (mx == r) c.h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g) c.h = (b - r) / d + 2;
    else c.h = (r - g) / d + 4;
    c.h /= 6;
  }
  return c;
}

std::array<double, 3> hsl_to_rgb(const Hsl& c) {
  if (c.s == 0) return {c.l, c.l, c.l};
  auto hue = [](double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  const double q = c.l < 0.5 ? c.l * (1 + c.s) : c.l + c.s - c.l * c.s, p = 2 * c.l - q;
  return {hue(p, q, c.h + 1.0 / 3), hue(p, q, c.h), hue(p, q, c.h - 1.0 / 3)};
}

}  // namespace pptd
