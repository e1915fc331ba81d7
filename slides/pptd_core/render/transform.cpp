#include "pptd_core/render/transform.hpp"

#include <cmath>

namespace pptd::render {

Transform Transform::rotate(float radians) {
  const float c = std::cos(radians), s = std::sin(radians);
  return {c, s, -s, c, 0, 0};
}

Transform Transform::operator*(const Transform& o) const {
  return {sx * o.sx + kx * o.ky, ky * o.sx + sy * o.ky, sx * o.kx + kx * o.sy,
          ky * o.kx + sy * o.sy, sx * o.tx + kx * o.ty + tx, ky * o.tx + sy * o.ty + ty};
}

bool Transform::is_finite() const {
  return std::isfinite(sx) && std::isfinite(ky) && std::isfinite(kx) && std::isfinite(sy) &&
         std::isfinite(tx) && std::isfinite(ty);
}

std::optional<Transform> Transform::invert() const {
  const double det = double(sx) * sy - double(kx) * ky;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
  const double id = 1.0 / det;
  Transform r;
  r.sx = float(sy * id);
  r.ky = float(-ky * id);
  r.kx = float(-kx * id);
  r.sy = float(sx * id);
  r.tx = float((double(kx) * ty - double(sy) * tx) * id);
  r.ty = float((double(ky) * tx - double(sx) * ty) * id);
  if (!r.is_finite()) return std::nullopt;
  return r;
}

}  // namespace pptd::render
