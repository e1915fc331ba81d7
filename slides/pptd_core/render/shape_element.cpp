#include <algorithm>
#include <cmath>
#include <string>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/geometry/hsl_color.hpp"
#include "pptd_core/render/colors.hpp"
#include "pptd_core/render/element_drawing.hpp"
#include "pptd_core/render/element_kinds.hpp"
#include "pptd_core/render/fills.hpp"
#include "pptd_core/render/line_path.hpp"
#include "pptd_core/render/shadow.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render {
namespace {

std::string shape_name(const YamlValue& element) {
  const std::string* s = yaml_get_str(element, "shapeName");
  return s ? *s : "rect";
}

std::vector<double> adjustments_of(const YamlValue& mapping) {
  const auto* seq = yaml_get_seq(mapping, "adjustments");
  return seq ? collect_numbers(*seq) : std::vector<double>{};
}

bool is_line_like(const std::string& name) { return name == "line" || name.find("Connector") != std::string::npos; }

std::optional<GeometryExtent> extent_of(const Path& p, std::optional<GeometryExtent> acc) {
  auto b = p.bounds();
  if (!b) return acc;
  GeometryExtent e{b->x, b->y, b->x + b->w, b->y + b->h};
  if (!acc) return e;
  return GeometryExtent{std::min(acc->left, e.left), std::min(acc->top, e.top), std::max(acc->right, e.right),
                        std::max(acc->bottom, e.bottom)};
}

// The stroke a line-like shape gets: the border's colour and width, or the default
// dark grey 2-point line without a border; none when the border has no usable colour.
std::optional<std::pair<Color, float>> connector_stroke(const YamlValue* border, const YamlValue* theme) {
  if (!border) return std::make_pair(Color{0.2f, 0.2f, 0.2f, 1}, 2.0f);
  const std::string* text = yaml_get_str(*border, "color");
  auto c = text ? parse_color(*text, theme) : std::nullopt;
  if (!c) return std::nullopt;
  return std::make_pair(*c, float(yaml_as_f64(yaml_lookup(*border, "width")).value_or(1.0)));
}

// End points of an open outline and the directions it runs out of them: the first
// point looking back from the next distinct point, the last looking on from the one before.
struct OutlineEnds {
  Point start, end;
  double start_angle = 0, end_angle = 0;
};

std::optional<OutlineEnds> outline_ends(const Path& path) {
  const std::vector<Point>& pts = path.points();
  if (pts.size() < 2) return std::nullopt;
  OutlineEnds e;
  e.start = pts.front();
  e.end = pts.back();
  auto differs = [](const Point& a, const Point& b) { return std::fabs(a.x - b.x) > 1e-4f || std::fabs(a.y - b.y) > 1e-4f; };
  std::size_t i = 1;
  while (i < pts.size() && !differs(pts[i], e.start)) ++i;
  std::size_t j = pts.size() - 1;
  while (j > 0 && !differs(pts[j - 1], e.end)) --j;
  if (i == pts.size() || j == 0) return std::nullopt;
  e.start_angle = std::atan2(double(e.start.y) - pts[i].y, double(e.start.x) - pts[i].x);
  e.end_angle = std::atan2(double(e.end.y) - pts[j - 1].y, double(e.end.x) - pts[j - 1].x);
  return e;
}

float arrowhead_size(const YamlValue& element) {
  const YamlValue* border = yaml_get_mapping(element, "border");
  const float w = border ? float(yaml_as_f64(yaml_lookup(*border, "width")).value_or(1.0)) : 2.0f;
  return std::max(w, 2.0f) * 1.8f;
}

// The element's arrowheads on the ends of an open outline, sized by the line's width.
void draw_outline_arrows(Canvas& layer, const YamlValue& element, const YamlValue* border, const YamlValue* theme,
                         const Transform& T, const Path& outline) {
  const auto start_kind = read_arrow_kind(element, 0), end_kind = read_arrow_kind(element, 1);
  if (!start_kind && !end_kind) return;
  const auto stroke = connector_stroke(border, theme);
  if (!stroke || stroke->second < 0) return;
  const auto ends = outline_ends(outline);
  if (!ends) return;
  const float size = std::max(stroke->second, 2.0f) * 1.8f;
  if (start_kind) draw_arrowhead(layer, *start_kind, stroke->first, T, ends->start.x, ends->start.y, ends->start_angle, size, 1, 1);
  if (end_kind) draw_arrowhead(layer, *end_kind, stroke->first, T, ends->end.x, ends->end.y, ends->end_angle, size, 1, 1);
}

std::uint8_t byte_of(double v) { return static_cast<std::uint8_t>(std::clamp(std::round(v * 255.0), 0.0, 255.0)); }

}  // namespace

Color apply_fill_mode(const Color& color, FillMode mode) {
  if (mode == FillMode::Norm || mode == FillMode::None) return color;
  Hsl hsl = rgb_to_hsl(color.r, color.g, color.b);
  double& l = hsl.l;
  switch (mode) {
    case FillMode::Lighten: l = 0.5 + 0.5 * l; break;
    case FillMode::LightenLess: l = 0.25 + 0.75 * l; break;
    case FillMode::Darken: l = 0.5 * l; break;
    case FillMode::DarkenLess: l = 0.75 * l; break;
    default: break;
  }
  l = std::clamp(l, 0.0, 1.0);
  const auto [nr, ng, nb] = hsl_to_rgb(hsl);
  return {byte_of(nr) / 255.0f, byte_of(ng) / 255.0f, byte_of(nb) / 255.0f, byte_of(color.a) / 255.0f};
}

ShapeOutline prepare_shape_outline(const YamlValue& element) {
  const Bounds b = read_bounds(element);
  const float w = float(b.width), h = float(b.height);
  const std::string name = shape_name(element);
  ShapeOutline out;
  const bool arrows = read_arrow_kind(element, 0).has_value() || read_arrow_kind(element, 1).has_value();
  if (name == "custom") {
    out.custom = true;
    out.custom_path = build_custom_outline(element, w, h);
    if (out.custom_path) out.extent = extent_of(*out.custom_path, std::nullopt);
    if (out.extent && arrows) {
      const float r = 1.8f * arrowhead_size(element);
      out.extent = GeometryExtent{out.extent->left - r, out.extent->top - r, out.extent->right + r, out.extent->bottom + r};
    }
    return out;
  }
  out.preset = build_preset_outline(name, adjustments_of(element), w, h);
  if (out.preset) {
    for (const PresetSubpath& s : *out.preset) out.extent = extent_of(s.path, out.extent);
  }
  if (out.extent && (is_line_like(name) || name == "arc") &&
      (read_arrow_kind(element, 0).has_value() || read_arrow_kind(element, 1).has_value())) {
    // An arrowhead reaches 1.8 sizes past its end and 1.5 to each side.
    const float r = 1.8f * arrowhead_size(element);
    out.extent = GeometryExtent{out.extent->left - r, out.extent->top - r, out.extent->right + r, out.extent->bottom + r};
  }
  return out;
}

void draw_shape_content(Canvas& layer, const YamlValue& element, RenderContext& ctx, const Transform& T,
                        const ShapeOutline& outline) {
  const Bounds b = read_bounds(element);
  const float w = float(b.width), h = float(b.height);
  if (w < 0 || h < 0 || (w == 0 && h == 0)) return;
  const YamlValue* fill = yaml_get_mapping(element, "fill");
  const YamlValue* border = yaml_get_mapping(element, "border");
  if (outline.custom) {
    if (!outline.custom_path) return;
    if (fill) {
      if (auto paint = parse_fill_paint(*fill, ctx.theme, true, w, h)) {
        layer.fill_path(*outline.custom_path, *paint, FillRule::NonZero, T, nullptr);
      } else if (auto image_fill = read_image_fill(*fill)) {
        // The picture clipped to the shape's own outline.
        if (ImageRef image = load_image_cached(ctx, image_fill->src, read_recolor(*fill, ctx.theme))) {
          draw_image_scaled(layer, *image, *image_fill, *outline.custom_path, T, w, h, ctx.scale);
        }
      }
    }
    stroke_border(layer, *outline.custom_path, border, ctx.theme, T, false);
    draw_outline_arrows(layer, element, border, ctx.theme, T, *outline.custom_path);
    return;
  }
  const std::string name = shape_name(element);
  std::optional<std::vector<PresetSubpath>> fallback;
  const std::vector<PresetSubpath>* subpaths = outline.preset ? &*outline.preset : nullptr;
  if (!subpaths) {
    warn_once(name, "预设形状 " + name + " 暂未支持，按 rect 渲染");
    fallback = build_preset_outline("rect", {}, w, h);
    if (!fallback) return;
    subpaths = &*fallback;
  }
  const bool line_like = is_line_like(name);
  std::optional<Color> solid;
  std::optional<Paint> gradient;
  std::optional<ImageFill> image_fill;
  ImageRef image;
  if (fill) {
    const std::string* type = yaml_get_str(*fill, "type");
    const std::string* color = yaml_get_str(*fill, "color");
    if (type && *type == "solid" && color) solid = parse_color(*color, ctx.theme);
    if (!solid && type && (*type == "gradient" || *type == "pattern"))
      gradient = parse_fill_paint(*fill, ctx.theme, true, w, h);
    if (!solid && !gradient) {
      image_fill = read_image_fill(*fill);
      if (image_fill) image = load_image_cached(ctx, image_fill->src, read_recolor(*fill, ctx.theme));
    }
  }
  for (const PresetSubpath& sub : *subpaths) {
    if (sub.fill != FillMode::None && !line_like) {
      if (solid) {
        layer.fill_path(sub.path, Paint{Shader::solid(apply_fill_mode(*solid, sub.fill))}, FillRule::NonZero, T, nullptr);
      } else if (gradient) {
        layer.fill_path(sub.path, *gradient, FillRule::NonZero, T, nullptr);
      } else if (image) {
        draw_image_scaled(layer, *image, *image_fill, sub.path, T, w, h, ctx.scale);
      }
    }
    if (sub.stroke) stroke_border(layer, sub.path, border, ctx.theme, T, line_like);
  }
  // A connector's or an arc's arrowheads sit on the ends of its first stroked outline,
  // as on a line element.
  if (!line_like && name != "arc") return;
  for (const PresetSubpath& sub : *subpaths) {
    if (!sub.stroke) continue;
    draw_outline_arrows(layer, element, border, ctx.theme, T, sub.path);
    break;
  }
}

void draw_shape_element(Canvas& page, const YamlValue& element, RenderContext& ctx) {
  const ShapeOutline outline = prepare_shape_outline(element);
  draw_in_element_layer(page, element, ctx, outline.extent, [&](Canvas& layer, const Transform& T) {
    draw_shape_content(layer, element, ctx, T, outline);
  });
}

}  // namespace pptd::render
