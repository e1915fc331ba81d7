#include "pptd_core/render/chart/sunburst.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "pptd_core/render/chart/chart_options.hpp"
#include "pptd_core/render/chart/pie.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render::chart {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

Point polar(float cx, float cy, float r, float a) { return {cx + r * std::cos(a), cy + r * std::sin(a)}; }

double norm(double v) {
  double r = std::fmod(v, kTwoPi);
  if (r < 0) r += kTwoPi;
  return r;
}

struct SunburstPainter {
  const GraphSeriesCall& graph;
  GraphBorder border;
  ChartTextStyle label_style;
  float cx, cy;

  void fill_sector(const Path& outline, const HierNode& n, float r0, float r1, float a0, float a1) const {
    const ChartCall& call = graph.call;
    if (std::holds_alternative<SolidFill>(n.fill)) {
      if (auto paint = chart_fill_shader(n.fill, 0, 0)) {
        call.layer.fill_path(outline, *paint, FillRule::NonZero, call.to_layer, nullptr);
      }
      return;
    }
    std::vector<Point> pts{polar(cx, cy, r1, a0), polar(cx, cy, r1, a1)};
    const bool annular = r0 > 0.0f;
    if (annular) {
      pts.push_back(polar(cx, cy, r0, a0));
      pts.push_back(polar(cx, cy, r0, a1));
    } else {
      pts.push_back({cx, cy});
    }
    const double quarter = std::numbers::pi / 2;
    for (double m = std::ceil(a0 / quarter) * quarter; m < a1; m += quarter) {
      pts.push_back(polar(cx, cy, r1, float(m)));
      if (annular) pts.push_back(polar(cx, cy, r0, float(m)));
    }
    float x0 = pts[0].x, y0 = pts[0].y, x1 = x0, y1 = y0;
    for (const Point& p : pts) {
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    auto paint = chart_fill_shader(n.fill, std::max(x1 - x0, 1.0f), std::max(y1 - y0, 1.0f));
    if (!paint) return;
    call.layer.fill_path(outline.transformed(Transform::translate(-x0, -y0)), *paint, FillRule::NonZero,
                         call.to_layer * Transform::translate(x0, y0), nullptr);
  }

  void draw(const HierNode& n) const {
    const ChartCall& call = graph.call;
    const float a0 = float(n.start_angle), a1 = float(n.end_angle);
    const float span = float(n.end_angle - n.start_angle);
    if (span > 1e-9f) {
      const float r0 = float(n.inner_radius), r1 = float(n.outer_radius);
      const Path outline = sunburst_sector_outline(cx, cy, r0, r1, a0, a1);
      fill_sector(outline, n, r0, r1, a0, a1);
      if (border.width > 0) {
        Stroke stroke;
        stroke.width = border.width;
        stroke.dash = border_dash(border.style, border.width);
        call.layer.stroke_path(outline, Paint{Shader::solid(border.color)}, stroke, call.to_layer, nullptr);
      }
      if (graph.labels.shown) {
        const double theta = (n.start_angle + n.end_angle) / 2;
        const bool full_disc =
            n.inner_radius == 0 && std::fabs(n.end_angle - n.start_angle - kTwoPi) < 1e-4;
        const double rho = full_disc ? 0 : (n.inner_radius + n.outer_radius) / 2;
        const float x = float(cx + rho * std::cos(theta)), y = float(cy + rho * std::sin(theta));
        call.text.draw_turned(call.layer, call.to_layer,
                               node_label_text(graph.content, n.name, graph.labels, n.value), label_style, x, y,
                               float(sunburst_label_rotation(theta) * 57.29577951308232));
      }
    }
    for (const HierNode& c : n.children) draw(c);
  }
};

}  // namespace

double layout_sunburst(HierNode& n, std::size_t depth, double a, double k, double r) {
  n.start_angle = a;
  n.end_angle = a + k * n.value;
  n.inner_radius = double(depth) * r;
  n.outer_radius = double(depth + 1) * r;
  double at = a;
  for (HierNode& c : n.children) at += layout_sunburst(c, depth + 1, at, k, r);
  return (a + k * n.value) - a;
}

Path sunburst_sector_outline(float cx, float cy, float r0, float r1, float a0, float a1) {
  return pie_slice_outline(cx, cy, r1, r0, a0, a1);
}

double sunburst_label_rotation(double theta) {
  const double phi = norm(theta);
  const double half_turn =
      phi > std::numbers::pi / 2 && std::fabs(phi - std::numbers::pi / 2) >= 1e-4 && phi < 4.71238898038469
          ? std::numbers::pi
          : 0;
  return norm(norm(-theta) + half_turn);
}

void draw_sunburst_chart(const GraphSeriesCall& graph) {
  const YamlValue* theme = graph.call.context.theme;
  std::vector<HierNode> roots = build_hierarchy(graph.cols, graph.rows, graph.series, theme);
  if (roots.empty()) {
    log_warn(kTargetGraph, "chart sunburst 无有效节点，跳过");
    return;
  }
  const GraphBorder border = read_graph_border(graph.series, theme);
  double total = 0;
  for (const HierNode& r : roots) total += r.value;
  if (!(total > 0)) {
    log_warn(kTargetGraph, "chart sunburst 值总和为 0，跳过");
    return;
  }
  const float w = graph.width, h = graph.height;
  const double radius = double(std::min(w, h) * 0.8f * 0.5f);
  const double ring = radius / double(std::max<std::size_t>(hierarchy_depth(roots).value_or(1), 1));
  const double k = kTwoPi / total;
  double spans = 0;
  for (HierNode& root : roots) spans += layout_sunburst(root, 0, -std::numbers::pi / 2 + spans, k, ring);

  const SunburstPainter painter{
      graph, border,
      ChartTextStyle{graph.family, graph.labels.color.value_or(Color{238 / 255.0f, 238 / 255.0f, 238 / 255.0f, 1}),
                     graph.labels.font_size.value_or(12.0f), false},
      w / 2, h / 2};
  for (const HierNode& root : roots) painter.draw(root);
}

}  // namespace pptd::render::chart
