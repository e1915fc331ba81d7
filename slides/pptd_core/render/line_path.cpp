#include "pptd_core/render/line_path.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/fonts/white_space.hpp"
#include "pptd_core/render/colors.hpp"
#include "pptd_core/render/svg_path.hpp"

namespace pptd::render {
namespace {

std::optional<double> finite_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  if (s[0] == '+') s.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Length in bytes of a white-space character at the start of `s`, 0 when none.
std::size_t white_space_prefix(std::string_view s) { return s.size() - trim_white_space_start(s).size(); }

std::string_view next_token(std::string_view& cursor) {
  cursor = trim_white_space_start(cursor);
  std::size_t i = 0;
  while (i < cursor.size()) {
    if (white_space_prefix(cursor.substr(i)) > 0) break;
    ++i;
  }
  std::string_view token = cursor.substr(0, i);
  cursor.remove_prefix(i);
  return token;
}

}  // namespace

std::optional<LinePoint> next_point(std::string_view& cursor) {
  for (;;) {
    std::string_view token = next_token(cursor);
    if (token.empty()) return std::nullopt;
    const std::size_t comma = token.find(',');
    if (comma == std::string_view::npos || token.find(',', comma + 1) != std::string_view::npos) continue;
    auto x = finite_number(token.substr(0, comma));
    auto y = finite_number(token.substr(comma + 1));
    if (x && y) return LinePoint{*x, *y};
  }
}

std::vector<LinePoint> parse_points(std::string_view text) {
  std::vector<LinePoint> out;
  while (auto p = next_point(text)) out.push_back(*p);
  return out;
}

LinePoint bezier_point(const std::vector<LinePoint>& pts, double t) {
  // Bernstein form, sum C(n,i) t^i (1-t)^(n-i) P_i, walked outward from its largest
  // term so no weight underflows before it is small enough not to matter. The weights
  // fall off monotonically on both sides, so the walk stops once they are below what
  // a double can add to the sum.
  const std::size_t n = pts.size() - 1;
  if (n == 0 || t <= 0) return pts.front();
  if (t >= 1) return pts.back();
  const double u = 1 - t;
  const std::size_t mode = std::min(n, static_cast<std::size_t>(std::floor(double(n + 1) * t)));
  const double nn = double(n), mm = double(mode);
  const double peak = std::exp(std::lgamma(nn + 1) - std::lgamma(mm + 1) - std::lgamma(nn - mm + 1) + mm * std::log(t) +
                               (nn - mm) * std::log(u));
  double x = peak * pts[mode].x, y = peak * pts[mode].y;
  double c = peak;
  const double negligible = peak * 1e-18;
  for (std::size_t i = mode; i < n && c > negligible; ++i) {
    c *= double(n - i) / double(i + 1) * (t / u);
    x += c * pts[i + 1].x;
    y += c * pts[i + 1].y;
  }
  c = peak;
  for (std::size_t i = mode; i > 0 && c > negligible; --i) {
    c *= double(i) / double(n - i + 1) * (u / t);
    x += c * pts[i - 1].x;
    y += c * pts[i - 1].y;
  }
  return {x, y};
}

std::optional<Path> build_line_path(const std::vector<LinePoint>& pts, std::string_view curve) {
  Path path;
  const std::size_t n = pts.size();
  if (n == 0) return std::nullopt;
  auto move = [&](const LinePoint& p) { path.move_to(float(p.x), float(p.y)); };
  auto line = [&](const LinePoint& p) { path.line_to(float(p.x), float(p.y)); };
  move(pts[0]);
  if (curve == "smooth" && n >= 5) {
    const std::size_t steps = std::max<std::size_t>(16 * n - 32, 48);
    for (std::size_t i = 1; i <= steps; ++i) line(bezier_point(pts, double(i) / double(steps)));
    line(pts[n - 1]);
  } else if (curve == "smooth" && n == 3) {
    path.quad_to(float(pts[1].x), float(pts[1].y), float(pts[2].x), float(pts[2].y));
  } else if (curve == "smooth" && n == 4) {
    path.cubic_to(float(pts[1].x), float(pts[1].y), float(pts[2].x), float(pts[2].y), float(pts[3].x), float(pts[3].y));
  } else if (curve == "round" && n >= 3) {
    for (std::size_t i = 1; i + 1 < n; ++i) {
      const LinePoint &p = pts[i - 1], &c = pts[i], &nx = pts[i + 1];
      const double dp = std::hypot(p.x - c.x, p.y - c.y), dn = std::hypot(nx.x - c.x, nx.y - c.y);
      const double r = std::min({dp / 2, 12.0, dn / 2});
      const double cross = (c.x - p.x) * (nx.y - c.y) - (c.y - p.y) * (nx.x - c.x);
      if (!(r > 0) || std::fabs(cross) < 1e-6) {
        line(c);
        continue;
      }
      line({c.x + (p.x - c.x) * r / dp, c.y + (p.y - c.y) * r / dp});
      path.quad_to(float(c.x), float(c.y), float(c.x + (nx.x - c.x) * r / dn), float(c.y + (nx.y - c.y) * r / dn));
    }
    line(pts[n - 1]);
  } else {
    for (std::size_t i = 1; i < n; ++i) line(pts[i]);
  }
  return finish_path(std::move(path));
}

std::optional<ArrowKind> read_arrow_kind(const YamlValue& element, std::size_t index) {
  const auto* seq = yaml_get_seq(element, "arrow");
  if (!seq || index >= seq->size()) return std::nullopt;
  const YamlValue& item = (*seq)[index].untagged();
  if (!item.is_string()) return std::nullopt;
  const std::string& s = item.as_string();
  if (s == "triangle") return ArrowKind::Triangle;
  if (s == "stealth") return ArrowKind::Stealth;
  if (s == "diamond") return ArrowKind::Diamond;
  if (s == "oval") return ArrowKind::Oval;
  if (s == "none") return std::nullopt;
  return ArrowKind::Arrow;
}

Path arrowhead_path(ArrowKind kind, double x, double y, double angle, float size, float sx, float sy) {
  const float c = size;
  const float ca = float(std::cos(angle)), sa = float(std::sin(angle));
  auto map = [&](float u, float v) {
    const float p = 0.3f * c * u - 2 * c, q = 0.3f * c * v - 1.5f * c;
    const float X = p * ca - q * sa + float(x), Y = q * ca + p * sa + float(y);
    return Point{sx * X, sy * Y};
  };
  Path path;
  auto poly = [&](std::initializer_list<Point> unit) {
    bool first = true;
    for (const Point& u : unit) {
      const Point m = map(u.x, u.y);
      if (first) path.move_to(m.x, m.y); else path.line_to(m.x, m.y);
      first = false;
    }
    path.close();
  };
  switch (kind) {
    case ArrowKind::Arrow: poly({{0, 0}, {10, 5}, {0, 10}, {0, 8.5f}, {6.6f, 5}, {0, 1.5f}}); break;
    case ArrowKind::Triangle: poly({{0, 0}, {10, 5}, {0, 10}}); break;
    case ArrowKind::Stealth: poly({{0, 0}, {10, 5}, {0, 10}, {5, 5}}); break;
    case ArrowKind::Diamond: poly({{5, 0}, {10, 5}, {5, 10}, {0, 5}}); break;
    case ArrowKind::Oval: {
      constexpr float k = 2.7614238f;
      auto cubic = [&](Point a, Point b, Point e) {
        const Point ma = map(a.x, a.y), mb = map(b.x, b.y), me = map(e.x, e.y);
        path.cubic_to(ma.x, ma.y, mb.x, mb.y, me.x, me.y);
      };
      const Point s = map(0, 5);
      path.move_to(s.x, s.y);
      cubic({0, 5 - k}, {5 - k, 0}, {5, 0});
      cubic({5 + k, 0}, {10, 5 - k}, {10, 5});
      cubic({10, 5 + k}, {5 + k, 10}, {5, 10});
      cubic({5 - k, 10}, {0, 5 + k}, {0, 5});
      path.close();
      break;
    }
  }
  return path;
}

void draw_arrowhead(Canvas& target, ArrowKind kind, const Color& color, const Transform& transform, double x, double y,
                    double angle, float size, float sx, float sy) {
  Path path = arrowhead_path(kind, x, y, angle, size, sx, sy);
  if (path.verbs().size() < 2 || !path.is_finite()) return;
  target.fill_path(path, Paint{Shader::solid(color)}, FillRule::NonZero, transform, nullptr);
}

std::optional<Dash> border_dash(std::string_view style, float w) {
  if (style == "dash") return w <= 6.0f ? Dash::make({4.5f * w, 2 * w}, 0) : Dash::make({2.5f * w, 2.5f * w}, 0);
  if (style == "dot") return w <= 6.0f ? Dash::make({0.8f * w, 2 * w}, 0) : Dash::make({0.3f * w, 1.8f * w}, 0);
  return std::nullopt;
}

void stroke_border(Canvas& target, const Path& path, const YamlValue* border, const YamlValue* theme,
                   const Transform& transform, bool line_like) {
  Stroke stroke;
  Color color{0.2f, 0.2f, 0.2f, 1};
  if (border) {
    const std::string* text = yaml_get_str(*border, "color");
    if (!text) return;
    auto c = parse_color(*text, theme);
    if (!c) return;
    color = *c;
    stroke.width = float(yaml_as_f64(yaml_lookup(*border, "width")).value_or(1.0));
    const std::string* style = yaml_get_str(*border, "style");
    stroke.dash = border_dash(style ? *style : "solid", stroke.width);
  } else if (line_like) {
    stroke.width = 2;
  } else {
    return;
  }
  if (stroke.width < 0) return;
  target.stroke_path(path, Paint{Shader::solid(color)}, stroke, transform, nullptr);
}

}  // namespace pptd::render
