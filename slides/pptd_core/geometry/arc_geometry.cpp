#include "pptd_core/geometry/arc_geometry.hpp"

#include <cmath>
#include <utility>

namespace pptd {

ArcEnd preset_arc_end(double px, double py, double rx, double ry, double st_ang, double sw_ang) {
  constexpr double k = 2.9088820866572157e-7;
  const double st = st_ang * k;
  double sw = sw_ang * k;
  if (std::fabs(std::fmod(sw_ang, 21600000.0)) < 1) {
    // A whole number of turns: keep the ends a quarter degree apart so the ellipse shows.
    sw = sw > 0 ? sw - 0.004363323129985824 : sw + 0.004363323129985824;
  }
  auto q = [&](double a) -> std::pair<double, double> {
    const double c = std::cos(a), s = std::sin(a);
    const double d = (ry * c) * (ry * c) + (rx * s) * (rx * s);
    if (d == 0) return {0, 0};
    const double r = std::sqrt(d);
    return {rx * ry * c / r, rx * ry * s / r};
  };
  const auto [qx0, qy0] = q(st);
  const double cx = px - qx0, cy = py - qy0;
  const auto [qx1, qy1] = q(st + sw);
  return ArcEnd{sw, cx + qx1, cy + qy1};
}

}  // namespace pptd
