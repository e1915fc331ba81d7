#include "pptd_core/render/path.hpp"

#include <algorithm>
#include <cmath>

namespace pptd::render {

void Path::ensure_started() {
  if (!open_) move_to(start_.x, start_.y);
}

void Path::move_to(float x, float y) {
  // A move right after a move replaces it, as rasterisers do.
  if (!verbs_.empty() && verbs_.back() == Verb::Move) {
    points_.back() = {x, y};
  } else {
    verbs_.push_back(Verb::Move);
    points_.push_back({x, y});
  }
  start_ = {x, y};
  open_ = true;
}

void Path::line_to(float x, float y) {
  ensure_started();
  verbs_.push_back(Verb::Line);
  points_.push_back({x, y});
}

void Path::quad_to(float x1, float y1, float x, float y) {
  ensure_started();
  verbs_.push_back(Verb::Quad);
  points_.push_back({x1, y1});
  points_.push_back({x, y});
}

void Path::cubic_to(float x1, float y1, float x2, float y2, float x, float y) {
  ensure_started();
  verbs_.push_back(Verb::Cubic);
  points_.push_back({x1, y1});
  points_.push_back({x2, y2});
  points_.push_back({x, y});
}

void Path::close() {
  if (open_ && !verbs_.empty() && verbs_.back() != Verb::Close) verbs_.push_back(Verb::Close);
  open_ = false;
}

void Path::add_rect(const Rect& r) {
  move_to(r.x, r.y);
  line_to(r.x + r.w, r.y);
  line_to(r.x + r.w, r.y + r.h);
  line_to(r.x, r.y + r.h);
  close();
}

void Path::add_oval(const Rect& r) {
  constexpr float k = 0.5522847498f;
  const float cx = r.x + r.w / 2, cy = r.y + r.h / 2, rx = r.w / 2, ry = r.h / 2;
  move_to(cx + rx, cy);
  cubic_to(cx + rx, cy + ry * k, cx + rx * k, cy + ry, cx, cy + ry);
  cubic_to(cx - rx * k, cy + ry, cx - rx, cy + ry * k, cx - rx, cy);
  cubic_to(cx - rx, cy - ry * k, cx - rx * k, cy - ry, cx, cy - ry);
  cubic_to(cx + rx * k, cy - ry, cx + rx, cy - ry * k, cx + rx, cy);
  close();
}

std::optional<Point> Path::last_point() const {
  if (points_.empty()) return std::nullopt;
  if (!verbs_.empty() && verbs_.back() == Verb::Close) return start_;
  return points_.back();
}

bool Path::is_finite() const {
  return std::all_of(points_.begin(), points_.end(), [](Point p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

std::optional<Rect> Path::bounds() const {
  if (points_.empty()) return std::nullopt;
  float x0 = points_[0].x, y0 = points_[0].y, x1 = x0, y1 = y0;
  for (const Point& p : points_) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

Path Path::transformed(const Transform& t) const {
  Path out = *this;
  for (Point& p : out.points_) p = t.apply(p);
  out.start_ = t.apply(start_);
  return out;
}

void append_svg_arc(Path& path, bool large_arc, bool sweep, float x0, float y0, float rx, float ry,
                    float rotation_degrees, float x, float y) {
  if (std::fabs(x0 - x) < 1e-6f && std::fabs(y0 - y) < 1e-6f) return;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if (rx < 1e-6f || ry < 1e-6f) {
    path.line_to(x, y);
    return;
  }
  const float phi = rotation_degrees * 0.017453292f;
  const float c = std::cos(phi), s = std::sin(phi);
  const float dx = (x0 - x) / 2, dy = (y0 - y) / 2;
  const float xp = c * dx + s * dy, yp = c * dy - s * dx;
  const float lambda = (xp / rx) * (xp / rx) + (yp / ry) * (yp / ry);
  if (lambda > 1) {
    const float k = std::sqrt(lambda);
    rx *= k;
    ry *= k;
  }
  const float rx2 = rx * rx, ry2 = ry * ry;
  float k = std::sqrt(std::max((rx2 * ry2 - rx2 * yp * yp - ry2 * xp * xp) / (rx2 * yp * yp + ry2 * xp * xp), 0.0f));
  if (large_arc == sweep) k = -k;
  const float cxp = k * rx * yp / ry, cyp = -k * ry * xp / rx;
  const float cx = c * cxp - s * cyp + (x0 + x) / 2, cy = s * cxp + c * cyp + (y0 + y) / 2;
  const float ux = (xp - cxp) / rx, uy = (yp - cyp) / ry;
  const float vx = (-xp - cxp) / rx, vy = (-yp - cyp) / ry;
  const float ulen = std::sqrt(ux * ux + uy * uy), vlen = std::sqrt(vx * vx + vy * vy);
  float theta1 = std::acos(std::clamp(ux / std::max(ulen, 1e-9f), -1.0f, 1.0f));
  if (uy < 0) theta1 = -theta1;
  float delta = std::acos(std::clamp((ux * vx + uy * vy) / std::max(ulen * vlen, 1e-9f), -1.0f, 1.0f));
  if (ux * vy < uy * vx) delta = -delta;
  if (sweep && delta < 0) delta += 6.2831855f;
  if (!sweep && delta > 0) delta -= 6.2831855f;
  const int n = std::max(static_cast<int>(std::ceil(std::fabs(delta) / 1.5706964f)), 1);
  const float step = delta / static_cast<float>(n);
  auto map = [&](float px, float py) { return Point{cx + c * px - s * py, cy + s * px + c * py}; };
  for (int i = 0; i < n; ++i) {
    const float a = theta1 + static_cast<float>(i) * step, b = a + step;
    const float t = 1.3333334f * std::tan(((step + a) - a) * 0.25f);
    const Point p1 = map(rx * (std::cos(a) - t * std::sin(a)), ry * (std::sin(a) + t * std::cos(a)));
    const Point p2 = map(rx * (std::cos(b) + t * std::sin(b)), ry * (std::sin(b) - t * std::cos(b)));
    const Point p3 = map(rx * std::cos(b), ry * std::sin(b));
    path.cubic_to(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
  }
}

}  // namespace pptd::render
