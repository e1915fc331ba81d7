#include "morvel-layout/accents.hpp"

#include <algorithm>
#include <cmath>

#include "morvel-font/utf8.hpp"
#include "morvel-layout/engine.hpp"
#include "morvel-layout/outline_data.hpp"
#include "morvel-layout/stretchy_shapes.hpp"
#include "morvel-layout/svg_path.hpp"

namespace morvel {

namespace {

constexpr std::string_view kStretchyAccents[] = {
    "\\overleftarrow",    "\\overrightarrow",   "\\Overrightarrow",     "\\underleftarrow",
    "\\underrightarrow",  "\\overleftharpoon",  "\\overrightharpoon",   "\\overlinesegment",
    "\\underlinesegment", "\\overleftrightarrow", "\\underleftrightarrow",
};

// Number of characters the wide accents size themselves by.
std::size_t base_characters(const ParseNode* base) {
  if (!base) return 1;
  if (const auto* g = base->get_if<nodes::OrdGroup>(); g && g->body.size() >= 2) return g->body.size();
  return 1;
}

// Skew of the base's final glyph, found through the last children of HBoxes.
double final_glyph_skew(const LayoutBox& box) {
  const LayoutBox* b = &box;
  while (const auto* h = b->get_if<boxes::HBox>()) {
    if (h->children.empty()) return 0;
    b = &h->children.back();
  }
  const auto* g = b->get_if<boxes::Glyph>();
  if (!g || g->font >= 19) return 0;
  const auto m = char_metrics(g->font, g->code_point);
  return m ? m->skew : 0;
}

LayoutBox textcircled(LayoutBox base, const LayoutOptions& options) {
  const double bw = base.width, H = base.height, D = base.depth;
  const double r = std::max(std::max(bw, H + D) / 2 + 0.1, 0.35);
  const double c = (H - D) / 2, k = 0.5523 * r;
  using P = PathCommand;
  std::vector<P> circle{
      P::move(2 * r, -c),
      P::cubic(2 * r, -c - k, r + k, -c - r, r, -c - r),
      P::cubic(r - k, -c - r, 0, -c - k, 0, -c),
      P::cubic(0, -c + k, r - k, -c + r, r, -c + r),
      P::cubic(r + k, -c + r, 2 * r, -c + k, 2 * r, -c),
      P::closed(),
  };
  const double h = r + std::max(c, 0.0), d = std::max(r - c, 0.0);
  std::vector<LayoutBox> children;
  children.push_back(make_box(boxes::Path{std::move(circle), false}, 2 * r, h, d, options.color));
  children.push_back(kern_box(-(r + bw / 2)));
  children.push_back(std::move(base));
  return make_box(boxes::HBox{std::move(children)}, 2 * r, h, d, options.color);
}

struct WideRow {
  double vb_width[4], vb_height[4], height[4];
};
constexpr WideRow kHatCheck{{1062, 2364, 2364, 2364}, {239, 300, 360, 420}, {0.24, 0.3, 0.3, 0.42}};
constexpr WideRow kTilde{{600, 1033, 2339, 2340}, {260, 286, 306, 312}, {0.26, 0.286, 0.3, 0.34}};

}  // namespace

LayoutBox layout_accent(std::string_view name, const ParseNode* base_node, AccentFlags flags,
                        const LayoutOptions& options) {
  LayoutBox base = base_node ? layout_node(*base_node, options) : empty_box();
  const double bw = base.width, H = base.height, D = base.depth;
  const double W = std::max(bw, 0.5);
  if (name == "\\textcircled") return textcircled(std::move(base), options);

  const auto accent_box = [&](boxes::Accent data, double height, double depth) {
    data.body = OptBox(std::move(base));
    data.is_under = flags.under;
    return make_box(std::move(data), bw, height, depth, options.color);
  };

  // Outline accents: the path box and its height v.
  std::optional<std::pair<LayoutBox, double>> outline;
  if (name == "\\vec") {
    std::vector<PathCommand> path = parse_svg_path(vec_outline());
    scale_path_units(path);
    outline.emplace(make_box(boxes::Path{std::move(path), true}, 0.471, 0, 0.714, options.color), 0.714);
  } else if (name == "\\widehat" || name == "\\widecheck" || name == "\\widetilde" || name == "\\utilde") {
    const bool tilde = name == "\\widetilde" || name == "\\utilde";
    const WideRow& row = tilde ? kTilde : kHatCheck;
    const std::size_t n = base_characters(base_node);
    const int i = n <= 1 ? 1 : n <= 3 ? 2 : n <= 5 ? 3 : 4;
    const WideAccent family = tilde ? WideAccent::tilde : name == "\\widecheck" ? WideAccent::check : WideAccent::hat;
    const double v = row.height[i - 1];
    std::vector<PathCommand> path =
        parse_scaled_path(wide_accent_outline(family, i), row.vb_width[i - 1], row.vb_height[i - 1], W, v);
    outline.emplace(make_box(boxes::Path{std::move(path), true}, W, 0, v, options.color), v);
  } else if (name == "\\overgroup" || name == "\\undergroup") {
    outline.emplace(make_box(boxes::Path{group_brace_path(name == "\\overgroup", W), true}, W, 0, 0.342,
                             options.color),
                    0.342);
  } else if (flags.stretchy &&
             std::find(std::begin(kStretchyAccents), std::end(kStretchyAccents), name) != std::end(kStretchyAccents)) {
    // \Overrightarrow is the overRightarrow row of the shape table.
    const std::string_view label = name == "\\Overrightarrow" ? std::string_view("\\overRightarrow") : name;
    std::vector<PathCommand> path;
    double v = 0.15;
    bool filled = false;
    if (auto shape = stretchy_shape(label, W)) {
      path = std::move(shape->first);
      v = shape->second / 2;
      filled = true;
    } else {
      path = stroked_arrow_substitute(label, W);
    }
    const double u = name == "\\Overrightarrow" ? 0.21 : 0.26;
    boxes::Accent data;
    data.accent = OptBox(make_box(boxes::Path{std::move(path), filled}, W, v, v, options.color));
    if (!flags.under) {
      data.accent_raise = H + u;
      return accent_box(std::move(data), H + u + v, D);
    }
    data.accent_raise = H + D + u + v;
    return accent_box(std::move(data), H, D + 2 * v + u);
  }

  if (outline) {
    const double v = outline->second;
    boxes::Accent data;
    data.accent = OptBox(std::move(outline->first));
    if (flags.under) {
      data.under_gap = name == "\\utilde" ? 0.12 : 0;
      data.accent_raise = H + D + 0.065;
      const double g = data.under_gap;
      return accent_box(std::move(data), H, g + v + D + 0.065);
    }
    if (name == "\\vec") {
      data.accent_raise = std::max(H - font_params(options.style).xHeight, 0.0);
      data.skew = 0.018 + (flags.shifty ? final_glyph_skew(base) : 0);
      const double raise = data.accent_raise;
      return accent_box(std::move(data), v + raise, D);
    }
    data.accent_raise = H + 0.065;
    return accent_box(std::move(data), v + H + 0.065, D);
  }

  // Glyph accents.
  const std::uint32_t own = name.empty() ? U'?' : decode_utf8(name).code_point;
  std::uint32_t f = symbol_code_point(name, Mode::text);
  if (f == own) f = symbol_code_point(name, Mode::math);
  const auto m = char_metrics(7, f);
  const double aw = m ? m->width : bw, v = m ? m->height : 0.25, w = m ? m->depth : 0;
  boxes::Accent data;
  data.accent = OptBox(glyph_box(f, 7, aw, v, w, options.color));
  data.skew = flags.shifty ? final_glyph_skew(base) : 0;
  if (flags.under) {
    data.accent_raise = H + D + w;
    return accent_box(std::move(data), H, D + v + w);
  }
  const double X = font_params(options.style).xHeight;
  const bool bar = name == "\\bar" || name == "\\=";
  if (bar) {
    data.accent_raise = std::max(w + H - 0.12, 0.0);
  } else {
    double Hb = H;
    if (const auto* inner = base.get_if<boxes::Accent>(); inner && !inner->is_under && inner->accent &&
                                                          inner->accent->height > 0.001) {
      const double t = std::min(inner->accent->height, 0.35) + inner->accent_raise;
      if (H > t + 0.002) Hb = t;
    }
    data.accent_raise = w + std::max(v - 0.35, 0.0) + std::max(Hb - X, 0.0);
  }
  const bool tall = bar || name == "\\hat" || name == "\\dot" || name == "\\ddot";
  const double top = std::min(v, 0.35) + data.accent_raise;
  const double height = tall ? std::max(top, 0.78056) : std::max(H, top);
  return accent_box(std::move(data), height, D);
}

LayoutBox layout_accent(const ParseNode& node, const LayoutOptions& options) {
  if (const auto* a = node.get_if<nodes::Accent>())
    return layout_accent(a->label, a->base ? &*a->base : nullptr, {a->is_stretchy, a->is_shifty, false}, options);
  const auto& u = node.as<nodes::AccentUnder>();
  return layout_accent(u.label, u.base ? &*u.base : nullptr, {u.is_stretchy, u.is_shifty, true}, options);
}

}  // namespace morvel
