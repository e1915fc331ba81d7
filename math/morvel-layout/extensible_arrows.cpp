#include "morvel-layout/extensible_arrows.hpp"

#include <algorithm>

#include "morvel-layout/engine.hpp"
#include "morvel-layout/stretchy_shapes.hpp"
#include "morvel-layout/svg_path.hpp"

namespace morvel {

StretchyBox stretchy_box(std::string_view label, double width) {
  if (auto shape = stretchy_shape(label, width)) return {std::move(shape->first), shape->second / 2, true};
  const bool filled = label == "\\xtwoheadleftarrow" || label == "\\xtwoheadrightarrow";
  return {stroked_arrow_substitute(label, width), 0.15, filled};
}

double arrow_label_scale(MathStyle style) {
  return (style < 4 ? 0.7 : 0.5) / style_multiplier(style);
}

LayoutBox layout_xarrow(const nodes::XArrow& arrow, const LayoutOptions& options) {
  const MathStyle s = options.style;
  const double r = arrow_label_scale(s);
  LayoutBox over = arrow.body ? layout_node(*arrow.body, options.with_style(style_sup(s))) : empty_box();
  const double ha = over.height, da = over.depth;
  double W = r * (over.width + 1);
  OptBox under;
  double hb = 0, db = 0;
  if (arrow.below) {
    LayoutBox b = layout_node(*arrow.below, options.with_style(style_sub(s)));
    W = std::max(W, r * (b.width + 1));
    hb = b.height;
    db = b.depth;
    under = OptBox(std::move(b));
  }
  const auto data = stretchy_data(arrow.label);
  W = std::max(W, data ? data->min_width : 1.0);

  StretchyBox shape = stretchy_box(arrow.label, W);
  const double v = shape.half_height;
  LayoutBox base = make_box(boxes::Path{std::move(shape.commands), shape.filled}, W, v, v, options.color);
  const double axis = font_params(s).axisHeight;
  const double height = v + axis + 0.111 + r * (ha + da);
  const double depth = under ? r * db + r * hb + (v - axis) + 0.111 : std::max(v - axis, 0.0);
  boxes::OpLimits data_box{OptBox(std::move(base)), OptBox(std::move(over)), std::move(under), -axis, 0.111, 0.111, 0,
                           r, r};
  return make_box(std::move(data_box), W, height, depth, options.color);
}

}  // namespace morvel
