// Fractions, radicals, horizontal braces and frames.
#include <algorithm>

#include "morvel-layout/colors.hpp"
#include "morvel-layout/engine.hpp"
#include "morvel-layout/constructs.hpp"

namespace morvel {

namespace {
bool real_delim(const std::optional<std::string>& d) { return d && !d->empty() && *d != "."; }

LayoutBox layout_or_empty(const NodeBox& n, const LayoutOptions& options) {
  return n ? layout_node(*n, options) : empty_box();
}
}  // namespace

LayoutBox layout_fraction(const nodes::GenFrac& frac, const LayoutOptions& options) {
  const MathStyle style = options.style;
  const FontParams& p = font_params(style);
  double theta = 0;
  if (frac.has_bar_line) theta = frac.bar_size ? size_to_em(frac.bar_size->number, frac.bar_size->unit, style) : p.defaultRuleThickness;

  const MathStyle ns = style_numerator(style), ds = style_denominator(style);
  LayoutBox numer = layout_or_empty(frac.numer, options.with_style(ns));
  LayoutBox denom = layout_or_empty(frac.denom, options.with_style(ds));
  const double a = style_multiplier(ns) / style_multiplier(style);
  const double b = style_multiplier(ds) / style_multiplier(style);
  if (frac.continued) {
    const double pt = font_params(ns).ptPerEm;
    numer.height = std::max(numer.height, 8.5 / pt);
    numer.depth = std::max(numer.depth, 3.5 / pt);
  }
  const double nh = numer.height * a, nd = numer.depth * a, nw = numer.width * a;
  const double dh = denom.height * b, dd = denom.depth * b, dw = denom.width * b;

  double u, v, phi;
  if (is_display_style(style)) {
    u = 0.677;
    v = 0.686;
    phi = theta > 0 ? 3 * theta : 7 * font_params(kTextStyle).defaultRuleThickness;
  } else {
    u = theta > 0 ? p.num2 : p.num3;
    v = p.denom2;
    phi = theta > 0 ? theta : 3 * p.defaultRuleThickness;
  }
  if (theta > 0) {
    const double axis = 0.25;
    const double top_gap = (u - nd) - (axis + theta / 2);
    if (top_gap < phi) u += phi - top_gap;
    const double bottom_gap = (axis - theta / 2) - (dh - v);
    if (bottom_gap < phi) v += phi - bottom_gap;
  } else {
    const double c = (u - nd) - (dh - v);
    if (c < phi) {
      u += (phi - c) / 2;
      v += (phi - c) / 2;
    }
  }
  const double width = std::max(nw, dw), height = u + nh, depth = v + dd;
  LayoutBox box = make_box(boxes::Fraction{OptBox(std::move(numer)), OptBox(std::move(denom)), u, v, theta, a, b}, width,
                           height, depth, options.color);

  if (!real_delim(frac.left_delim) && !real_delim(frac.right_delim)) {
    std::vector<LayoutBox> children;
    children.push_back(kern_box(0.12));
    children.push_back(std::move(box));
    children.push_back(kern_box(frac.continued ? 0 : 0.12));
    return hbox_of(std::move(children));
  }
  double size;
  if (is_display_style(style))
    size = font_params(kTextStyle).delim1;
  else if (style_size_index(style) == 2)
    size = font_params(kScriptStyle).delim2;
  else
    size = p.delim2;
  LayoutBox left = make_delimiter(frac.left_delim.value_or("."), size, options);
  LayoutBox right = make_delimiter(frac.right_delim.value_or("."), size, options);
  const double w = left.width + box.width + right.width;
  const double h = std::max({left.height, box.height, right.height});
  const double d = std::max({left.depth, box.depth, right.depth});
  return make_box(boxes::LeftRight{OptBox(std::move(left)), OptBox(std::move(right)), OptBox(std::move(box))}, w, h, d,
                  options.color);
}

FontId surd_font(double z) {
  if (z < 1.1) return 7;
  if (z < 1.5) return 14;
  if (z < 2.1) return 15;
  if (z < 2.7) return 16;
  return 17;
}

LayoutBox layout_radical(const nodes::Sqrt& sqrt, const LayoutOptions& options) {
  const MathStyle style = options.style;
  const FontParams& p = font_params(style);
  LayoutBox body = layout_or_empty(sqrt.body, options.with_style(style_cramp(style)));
  if (body.height == 0) body.height = p.xHeight;

  double theta, clearance;
  if (!is_script_style(style)) {
    theta = 0.04;
    clearance = theta + (is_display_style(style) ? 0.10775 : 0.01);
  } else {
    theta = p.defaultRuleThickness;
    clearance = theta + theta / 4;
  }
  const double needed = body.height + body.depth + clearance + theta;
  double z = needed;
  for (double size : {1.0, 1.2, 1.8, 2.4, 3.0}) {
    if (size >= needed) {
      z = size;
      break;
    }
  }
  const auto surd = char_metrics(surd_font(z), 0x221A);
  const double g = surd ? surd->width : 0.833;
  if (body.height + body.depth + clearance < z - theta)
    clearance = (clearance + z - theta - body.height - body.depth) / 2;
  const double depth = std::max(body.depth, z - body.height - clearance - theta);
  const double height = body.height + clearance + 2 * theta;

  OptBox index;
  double index_scale = 1, surd_x = 0, index_x = 0;
  if (sqrt.index) {
    LayoutBox ib = layout_node(*sqrt.index, options.with_style(style_root_index(style)));
    index_scale = 0.5 / style_multiplier(style);
    // As TeX's \root sets it: 5 mu of room, the index, then 10 mu back, so the index
    // sits in the crook of the surd rather than beside it.
    index_x = 5.0 / 18;
    surd_x = std::max(0.0, index_x + ib.width * index_scale - 10.0 / 18);
    index = OptBox(std::move(ib));
  }
  const double width = body.width + g + surd_x;
  boxes::Radical radical{OptBox(std::move(body)), std::move(index), surd_x, index_scale, theta, z};
  radical.index_x = index_x;
  return make_box(std::move(radical), width, height, depth, options.color);
}

LayoutBox layout_horiz_brace(const nodes::HorizBrace& brace, const LayoutOptions& options) {
  LayoutBox base = layout_or_empty(brace.base, options);
  const double w = base.width, W = std::max(w, 0.5);
  std::string_view label = brace.label;
  while (!label.empty() && label.front() == '\\') label.remove_prefix(1);
  const bool bracket = label.size() >= 7 && label.substr(label.size() - 7) == "bracket";
  const char* shape_name = bracket ? (brace.is_over ? "overbracket" : "underbracket")
                                   : (brace.is_over ? "overbrace" : "underbrace");
  std::vector<PathCommand> commands;
  double hs;
  bool filled;
  if (auto shape = stretchy_shape(shape_name, W)) {
    commands = std::move(shape->first);
    hs = shape->second;
    filled = true;
  } else {
    commands = brace_path(brace.is_over, W);
    hs = 0.35;
    filled = false;
  }
  for (auto& c : commands) {
    switch (c.tag) {
      case PathCommand::move_to:
      case PathCommand::line_to: c.v[1] += hs / 2; break;
      case PathCommand::quad_to: c.v[1] += hs / 2; c.v[3] += hs / 2; break;
      case PathCommand::cubic_to: c.v[1] += hs / 2; c.v[3] += hs / 2; c.v[5] += hs / 2; break;
      case PathCommand::close: break;
    }
  }
  LayoutBox shape = make_box(boxes::Path{std::move(commands), filled}, W, 0, hs, options.color);
  const double bh = base.height, bd = base.depth;
  boxes::Accent accent{OptBox(std::move(base)), OptBox(std::move(shape)), 0, 0, 0, !brace.is_over};
  if (brace.is_over) {
    accent.accent_raise = bh + 0.1;
    return make_box(std::move(accent), w, hs + bh + 0.1, bd, options.color);
  }
  accent.accent_raise = bh + bd + 0.1;
  return make_box(std::move(accent), w, bh, hs + bd + 0.1, options.color);
}

LayoutBox layout_frame(const nodes::Enclose& enclose, const LayoutOptions& options) {
  const double pt = font_params(options.style).ptPerEm;
  const double frame_sep = 3 / pt, border_width = 0.4 / pt;
  const bool has_border = enclose.label == "\\fbox" || enclose.label == "\\fcolorbox";
  std::optional<Color> background;
  if (enclose.background_color) background = resolve_color(*enclose.background_color);
  Color border = kBlack;
  if (enclose.border_color) border = resolve_color(*enclose.border_color).value_or(kBlack);
  LayoutBox body = layout_or_empty(enclose.body, options);
  const double m = has_border ? frame_sep + border_width : frame_sep;
  const double w = body.width + 2 * m, h = body.height + m, d = body.depth + m;
  return make_box(boxes::Framed{OptBox(std::move(body)), frame_sep, border_width, border, background, has_border}, w, h,
                  d, options.color);
}

}  // namespace morvel
