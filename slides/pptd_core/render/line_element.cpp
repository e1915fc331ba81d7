#include <algorithm>
#include <cmath>
#include <string>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/colors.hpp"
#include "pptd_core/render/element_drawing.hpp"
#include "pptd_core/render/element_kinds.hpp"
#include "pptd_core/render/line_path.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render {

void draw_line_content(Canvas& layer, const YamlValue& element, RenderContext& ctx, const Transform& T) {
  const YamlValue* border = yaml_get_mapping(element, "border");
  if (!border) return;
  const auto width = yaml_as_f64(yaml_lookup(*border, "width"));
  const std::string* color_text = yaml_get_str(*border, "color");
  if (!width || !(float(*width) > 0) || !color_text) return;
  if (*color_text == "transparent" || *color_text == "none") return;
  const auto color = parse_color(*color_text, ctx.theme);
  if (!color) {
    log_warn(kTargetLine, "line border color 无法解析 " + *color_text + "，跳过");
    return;
  }
  const std::string* style_text = yaml_get_str(*border, "style");
  const std::string style = style_text ? *style_text : "solid";
  const std::string* points_text = yaml_get_str(element, "points");
  if (!points_text) {
    log_warn(kTargetLine, "line 缺少 points，跳过");
    return;
  }
  const std::vector<LinePoint> points = parse_points(*points_text);
  if (points.empty()) {
    log_warn(kTargetLine, "line points 解析为空 " + *points_text + "，跳过");
    return;
  }
  if (points.size() == 1) return;
  const std::string* curve = yaml_get_str(element, "curve");
  const bool sharp = curve && *curve == "sharp";
  const Bounds b = read_bounds(element);
  const float w = float(b.width), h = float(b.height);
  float vw = w, vh = h;
  if (const auto* vb = yaml_get_seq(element, "viewBox")) {
    if (vb->size() > 0) {
      if (auto v = yaml_as_f64(&(*vb)[0])) vw = float(*v);
    }
    if (vb->size() > 1) {
      if (auto v = yaml_as_f64(&(*vb)[1])) vh = float(*v);
    }
  }
  auto path = build_line_path(points, curve ? std::string_view(*curve) : std::string_view());
  if (!path) {
    log_warn(kTargetLine, "line 路径构建失败，跳过");
    return;
  }
  const float sx = std::max(w, 2.0f) / std::max(vw, 0.000001f);
  const float sy = std::max(h, 2.0f) / std::max(vh, 0.000001f);
  const float W = float(*width);
  Stroke stroke;
  stroke.width = W;
  stroke.miter_limit = 4;
  stroke.cap = sharp ? LineCap::Butt : LineCap::Round;
  stroke.join = sharp ? LineJoin::Miter : LineJoin::Round;
  stroke.dash = border_dash(style, W);
  layer.stroke_path(path->transformed(Transform::scale(sx, sy)), Paint{Shader::solid(*color)}, stroke, T, nullptr);
  // Arrowheads are sized by the line's width on the page, whatever the path's units:
  // ends and directions are taken on the page.
  const float size = std::max(W, 2.0f) * 1.8f;
  const std::size_t n = points.size();
  auto arrow_at = [&](std::size_t tip, std::size_t from, ArrowKind kind) {
    const double x = points[tip].x * sx, y = points[tip].y * sy;
    const double angle = std::atan2(y - points[from].y * sy, x - points[from].x * sx);
    draw_arrowhead(layer, kind, *color, T, x, y, angle, size, 1, 1);
  };
  if (auto kind = read_arrow_kind(element, 0)) arrow_at(0, 1, *kind);
  if (auto kind = read_arrow_kind(element, 1)) arrow_at(n - 1, n - 2, *kind);
}

void draw_line_element(Canvas& page, const YamlValue& element, RenderContext& ctx) {
  draw_in_element_layer(page, element, ctx, std::nullopt,
                        [&](Canvas& layer, const Transform& T) { draw_line_content(layer, element, ctx, T); });
}

}  // namespace pptd::render
