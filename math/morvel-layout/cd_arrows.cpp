#include "morvel-layout/cd_arrows.hpp"

#include <algorithm>
#include <cmath>

#include "morvel-layout/engine.hpp"
#include "morvel-layout/extensible_arrows.hpp"
#include "morvel-layout/delimiters.hpp"
#include "morvel-layout/stretchy_shapes.hpp"
#include "morvel-layout/svg_path.hpp"

namespace morvel {

LayoutBox layout_cd_vertical_arrow(bool down, const LayoutOptions& options, double L) {
  const double A = font_params(options.style).axisHeight;
  const double d = std::max(L / 2 - A, 0.0), h = L - d;
  auto shape = stretchy_shape("\\cdrightarrow", L);
  if (!shape) return make_delimiter(down ? "\\downarrow" : "\\uparrow", 1.8, options);
  const double e = shape->second;
  for (PathCommand& c : shape->first)
    for (int k = 0; k + 1 < c.coordinate_count(); k += 2) {
      const double px = c.v[k], py = c.v[k + 1];
      c.v[k] = e / 2 + py;
      c.v[k + 1] = down ? px - h : d - px;
    }
  return make_box(boxes::Path{std::move(shape->first), true}, e, h, d, options.color);
}

LayoutBox layout_cd_label(const ParseNode& label, const LayoutOptions& options) {
  const MathStyle s = options.style;
  const MathStyle ls = static_cast<MathStyle>(s < 4 ? kScriptStyle + (s & 1) : kScriptScriptStyle + (s & 1));
  LayoutBox box = layout_node(label, options.with_style(ls));
  const double r = style_multiplier(ls) / style_multiplier(s);
  if (std::abs(r - 1) < 0.000001) return box;
  return scaled_box(std::move(box), r, options.color);
}

namespace {
LayoutBox horizontal(const nodes::CdArrow& arrow, const LayoutOptions& options, double a, double b) {
  const std::string_view kind = arrow.arrow_kind;
  const char* label = kind == "right" ? "\\cdrightarrow" : kind == "left" ? "\\cdleftarrow" : "\\cdlongequal";
  const MathStyle s = options.style;
  const double r = arrow_label_scale(s);
  OptBox first, second;
  if (arrow.first_label) first = OptBox(layout_node(*arrow.first_label, options.with_style(style_sup(s))));
  if (arrow.second_label) second = OptBox(layout_node(*arrow.second_label, options.with_style(style_sub(s))));
  double c = a;
  if (a <= 0) {
    const auto data = stretchy_data(label);
    c = std::max(0.0, data ? data->min_width : 1.0);
    if (first) c = std::max(c, r * (0.7 + first->width));
    if (second) c = std::max(c, r * (0.7 + second->width));
  }
  std::vector<PathCommand> path;
  double q = 0.15;
  bool filled = false;
  if (auto shape = stretchy_shape(label, c)) {
    path = std::move(shape->first);
    q = shape->second / 2;
    filled = true;
  } else if (kind == "horiz_eq") {
    path = {PathCommand::move(0, -0.06), PathCommand::line(c, -0.06), PathCommand::move(0, 0.06),
            PathCommand::line(c, 0.06)};
  } else if (kind == "right") {
    path = {PathCommand::move(0, 0), PathCommand::line(c, 0), PathCommand::move(c - 0.12, -0.12),
            PathCommand::line(c, 0), PathCommand::line(c - 0.12, 0.12)};
  } else {
    path = {PathCommand::move(c, 0), PathCommand::line(0, 0), PathCommand::move(0.12, -0.12),
            PathCommand::line(0, 0), PathCommand::line(0.12, 0.12)};
  }
  const double axis = font_params(s).axisHeight;
  double height = axis + q + 0.111;
  if (first) {
    height += r * first->height;
    if (first->depth > 0.25) height += r * first->depth;
  }
  double depth = std::max(q - axis, 0.0);
  if (second) depth += r * (second->height + second->depth) + 0.111;
  LayoutBox base = make_box(boxes::Path{std::move(path), filled}, c, q, q, options.color);
  LayoutBox box = make_box(
      boxes::OpLimits{OptBox(std::move(base)), std::move(first), std::move(second), -axis, 0.111, 0.111, 0, r, r}, c,
      height, depth, options.color);
  if (!(b > c + 0.000001)) return box;
  const double pad = (b - c) / 2;
  std::vector<LayoutBox> children;
  children.push_back(kern_box(pad));
  children.push_back(std::move(box));
  children.push_back(kern_box(b - c - pad));
  LayoutBox row = hbox_of(std::move(children));
  row.color = options.color;
  return row;
}

LayoutBox vertical(const nodes::CdArrow& arrow, const LayoutOptions& options, double a, double b) {
  const std::string_view kind = arrow.arrow_kind;
  LayoutBox shape = kind == "vert_eq" ? (a > 0 ? tall_bar(true, false, std::max(a, 1.8), options)
                                               : make_delimiter("\\Vert", 1.8, options))
                                      : layout_cd_vertical_arrow(kind == "down", options, a > 0 ? std::max(a, 1.0) : 1.8);
  const double m = shape.height, n = shape.depth;
  const auto label = [&](const NodeBox& node) -> std::optional<LayoutBox> {
    if (!node) return std::nullopt;
    LayoutBox l = layout_cd_label(*node, options);
    const double raise = ((m - n) - (l.height - l.depth)) / 2;
    const double w = l.width;
    return make_box(boxes::Raise{OptBox(std::move(l)), raise}, w, m, n, options.color);
  };
  std::optional<LayoutBox> first = label(arrow.first_label), second = label(arrow.second_label);
  // An empty label takes no kern, so the arrow stays centred in its width.
  const bool first_shown = first && first->width > 0, second_shown = second && second->width > 0;
  const double t = shape.width + (first_shown ? first->width + 0.11 : 0) + (second_shown ? second->width + 0.11 : 0);
  std::vector<LayoutBox> children;
  const double pad = b > t ? (b - t) / 2 : 0;
  if (pad > 0) children.push_back(kern_box(pad));
  if (first) children.push_back(std::move(*first));
  if (first_shown) children.push_back(kern_box(0.11));
  children.push_back(std::move(shape));
  if (second_shown) children.push_back(kern_box(0.11));
  if (second) children.push_back(std::move(*second));
  if (b > t) children.push_back(kern_box(b - t - pad));
  return make_box(boxes::HBox{std::move(children)}, std::max(b, t), m, n, options.color);
}
}  // namespace

LayoutBox layout_cd_arrow(const nodes::CdArrow& arrow, const LayoutOptions& options, double a, double b) {
  const std::string_view kind = arrow.arrow_kind;
  if (kind == "right" || kind == "left" || kind == "horiz_eq") return horizontal(arrow, options, a, b);
  if (kind == "up" || kind == "down" || kind == "vert_eq") return vertical(arrow, options, a, b);
  return empty_box();
}

}  // namespace morvel
