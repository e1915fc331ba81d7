#include "pptd_core/render/paint.hpp"

#include <algorithm>
#include <cmath>

namespace pptd::render {
namespace {

// Closer than this, two gradient points or a radius count as one point.
constexpr float kDegenerate = 1.0f / (1 << 12);

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

std::optional<std::vector<GradientStop>> checked_stops(std::vector<GradientStop> stops) {
  if (stops.empty()) return std::nullopt;
  float prev = 0;
  for (auto& s : stops) {
    if (!std::isfinite(s.color.r) || !std::isfinite(s.color.g) || !std::isfinite(s.color.b) ||
        !std::isfinite(s.color.a))
      return std::nullopt;
    float p = std::isfinite(s.position) ? std::clamp(s.position, 0.0f, 1.0f) : 0.0f;
    p = std::max(p, prev);
    s.position = prev = p;
  }
  return stops;
}

}  // namespace

std::optional<Shader> Shader::linear(Point start, Point end, std::vector<GradientStop> stops,
                                     const Transform& transform) {
  auto s = checked_stops(std::move(stops));
  if (!s || !finite(start) || !finite(end) || !transform.is_finite() || !transform.invert()) return std::nullopt;
  if (s->size() == 1) return Shader{s->front().color, {}};
  const float len = std::hypot(end.x - start.x, end.y - start.y);
  if (!std::isfinite(len) || len <= kDegenerate) return std::nullopt;
  return Shader{LinearGradient{start, end, std::move(*s)}, transform};
}

std::optional<Shader> Shader::radial(Point start, float start_radius, Point end, float end_radius,
                                     std::vector<GradientStop> stops, const Transform& transform) {
  auto s = checked_stops(std::move(stops));
  if (!s || !finite(start) || !finite(end) || !std::isfinite(start_radius) || !std::isfinite(end_radius) ||
      !transform.is_finite() || !transform.invert())
    return std::nullopt;
  if (start_radius < 0 || end_radius <= kDegenerate) return std::nullopt;
  if (s->size() == 1) return Shader{s->front().color, {}};
  const float dist = std::hypot(end.x - start.x, end.y - start.y);
  if (dist <= kDegenerate && std::fabs(end_radius - start_radius) <= kDegenerate) return std::nullopt;
  return Shader{RadialGradient{start, start_radius, end, end_radius, std::move(*s)}, transform};
}

std::optional<Dash> Dash::make(std::vector<float> intervals, float offset) {
  if (!std::isfinite(offset) || intervals.size() < 2 || intervals.size() % 2 != 0) return std::nullopt;
  float total = 0;
  for (float v : intervals) {
    if (!std::isfinite(v) || v < 0) return std::nullopt;
    total += v;
  }
  if (!(total > 0) || !std::isfinite(total)) return std::nullopt;
  return Dash{std::move(intervals), offset};
}

}  // namespace pptd::render
