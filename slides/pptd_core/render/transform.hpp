#pragma once
// Affine transforms and points of the drawing layer. A point (x, y) maps to
// (sx·x + kx·y + tx, ky·x + sy·y + ty).

#include <optional>

namespace pptd::render {

struct Point {
  float x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

struct Transform {
  float sx = 1, ky = 0, kx = 0, sy = 1, tx = 0, ty = 0;

  static Transform identity() { return {}; }
  static Transform translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
  static Transform scale(float x, float y) { return {x, 0, 0, y, 0, 0}; }
  static Transform rotate(float radians);

  // this · other: applies other first, then this.
  Transform operator*(const Transform& other) const;
  Point apply(Point p) const { return {sx * p.x + kx * p.y + tx, ky * p.x + sy * p.y + ty}; }
  bool is_finite() const;
  bool is_identity() const { return *this == Transform{}; }
  std::optional<Transform> invert() const;
  bool operator==(const Transform&) const = default;
};

}  // namespace pptd::render
