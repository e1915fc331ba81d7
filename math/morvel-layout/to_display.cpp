#include "morvel-layout/to_display.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "morvel-layout/engine.hpp"

namespace morvel {

std::string_view FontNameCache::name(FontId id) {
  if (id >= kFontIdCount) return {};
  if (names_[id].empty()) names_[id] = font_name(id);
  return names_[id];
}

namespace {

std::vector<PathCommand> scaled_commands(const std::vector<PathCommand>& commands, double s) {
  std::vector<PathCommand> out = commands;
  for (auto& c : out)
    for (int i = 0; i < c.coordinate_count(); ++i) c.v[i] *= s;
  return out;
}

void path(std::vector<DisplayItem>& items, const std::vector<PathCommand>& commands, double s, double x, double y,
          Color c, bool filled) {
  auto& item = std::get<PathItem>(items.emplace_back(std::in_place_type<PathItem>));
  item.commands = scaled_commands(commands, s);
  item.x = x;
  item.y = y;
  item.color = c;
  item.filled = filled;
}

void line(std::vector<DisplayItem>& items, double x, double y, double width, double thickness, Color c,
          bool dashed = false) {
  items.emplace_back(std::in_place_type<LineItem>, LineItem{x, y, width, thickness, c, dashed});
}

void rect(std::vector<DisplayItem>& items, Color c, double x, double y, double w, double h) {
  items.emplace_back(std::in_place_type<RectItem>, RectItem{c, x, y, w, h});
}

void draw_array(const LayoutBox& box, const boxes::Array& a, std::vector<DisplayItem>& items, FontNameCache& names,
                double x, double y, double s) {
  const double u = s * a.rule_thickness;
  const double top = y - s * a.top;
  std::vector<double> bounds{top};
  for (std::size_t i = 0; i < a.row_heights.size(); ++i)
    bounds.push_back(bounds.back() + s * (a.row_heights[i] + (i < a.row_depths.size() ? a.row_depths[i] : 0)));
  const double p = u + s * a.double_rule_sep;
  for (std::size_t i = 0; i < a.hlines.size() && i < bounds.size(); ++i) {
    const auto& rules = a.hlines[i];
    if (rules.empty()) continue;
    const double first = i == 0 ? bounds[0] : bounds[i] - p * static_cast<double>(rules.size() - 1);
    for (std::size_t k = 0; k < rules.size(); ++k)
      line(items, x, first + p * static_cast<double>(k), s * a.content_width, u, box.color, rules[k]);
  }
  const double bottom = top + s * (box.height + box.depth);
  double widths_before = 0;
  for (std::size_t j = 0; j < a.col_separators.size(); ++j) {
    if (j > 0 && j - 1 < a.col_widths.size()) widths_before += a.col_widths[j - 1];
    const std::uint8_t sep = a.col_separators[j];
    if (sep == 2) continue;
    const double left =
        x + s * (widths_before + a.left_pad - a.col_gap / 2 + a.col_gap * static_cast<double>(j)) - u / 2;
    if (sep == 0) {
      rect(items, box.color, left, top, u, s * (box.height + box.depth));
    } else if (u > 0) {
      for (double t = top; t < bottom; t += 8 * u) rect(items, box.color, left, t, u, std::min(4 * u, bottom - t));
    }
  }
  for (std::size_t i = 0; i < a.rows.size(); ++i) {
    const double baseline = bounds[i] + s * (i < a.row_heights.size() ? a.row_heights[i] : 0);
    double col_x = x + s * a.left_pad;
    for (std::size_t j = 0; j < a.rows[i].size(); ++j) {
      const LayoutBox& cell = a.rows[i][j];
      const double cw = j < a.col_widths.size() ? a.col_widths[j] : cell.width;
      const std::uint8_t align = j < a.col_aligns.size() ? a.col_aligns[j] : 'c';
      double cx = col_x;
      if (align == 'r')
        cx += s * (cw - cell.width);
      else if (align != 'l')
        cx += s * (cw - cell.width) / 2;
      to_display_list(cell, items, names, cx, baseline, s);
      col_x += s * cw + s * a.col_gap;
    }
    if (a.tag_width > 0 && i < a.tags.size() && a.tags[i]) {
      const LayoutBox& tag = *a.tags[i];
      to_display_list(tag, items, names,
                      x + s * (a.tag_gap + a.content_width - a.left_pad) + s * (a.tag_width - tag.width), baseline, s);
    }
  }
}

}  // namespace

void to_display_list(const LayoutBox& root, std::vector<DisplayItem>& items, FontNameCache& names, double x, double y,
                     double s) {
  const LayoutBox* box = &root;
  // Kinds whose last step draws one child continue here with that child.
  for (;;) {
    const LayoutBox& b = *box;
    const Color c = b.color;
    switch (b.kind()) {
      case BoxKind::HBox:
        for (const auto& child : b.as<boxes::HBox>().children) {
          to_display_list(child, items, names, x, y, s);
          x += s * child.width;
        }
        return;
      case BoxKind::VBox: {
        double v = y - s * b.height;
        for (const auto& e : b.as<boxes::VBox>().entries) {
          if (!e.box) {
            v += s * e.kern;
            continue;
          }
          v += s * e.box->height;
          to_display_list(*e.box, items, names, x + s * e.shift, v, s);
          v += s * e.box->depth;
        }
        return;
      }
      case BoxKind::Glyph: {
        const auto& g = b.as<boxes::Glyph>();
        items.emplace_back(std::in_place_type<GlyphItem>, GlyphItem{std::string(names.name(g.font)), x, y, s, c, g.code_point});
        return;
      }
      case BoxKind::Rule: {
        const auto& r = b.as<boxes::Rule>();
        line(items, x, y - s * (r.raise + r.thickness / 2), s * b.width, s * r.thickness, c);
        return;
      }
      case BoxKind::Kern:
      case BoxKind::Empty: return;
      case BoxKind::Fraction: {
        const auto& f = b.as<boxes::Fraction>();
        const double ns = s * f.numerator_scale, ds = s * f.denominator_scale;
        if (f.numerator)
          to_display_list(*f.numerator, items, names, x + (s * b.width - ns * f.numerator->width) / 2,
                          y - s * f.numerator_shift, ns);
        if (f.denominator)
          to_display_list(*f.denominator, items, names, x + (s * b.width - ds * f.denominator->width) / 2,
                          y + s * f.denominator_shift, ds);
        if (f.bar_thickness > 0) line(items, x, y - 0.25 * s, s * b.width, s * f.bar_thickness, c);
        return;
      }
      case BoxKind::SupSub: {
        const auto& ss = b.as<boxes::SupSub>();
        const double bw = ss.base ? ss.base->width : 0;
        const double base_x = ss.limits ? x + (s * b.width - s * bw) / 2 : x;
        if (ss.base) to_display_list(*ss.base, items, names, base_x, y, s);
        if (ss.sup) {
          const double sc = s * ss.sup_scale;
          const double sx = ss.limits ? x + (s * b.width - sc * ss.sup->width) / 2 : base_x + s * (bw + ss.sup_kern);
          to_display_list(*ss.sup, items, names, sx, y - s * ss.sup_shift, sc);
        }
        if (ss.sub) {
          const double sc = s * ss.sub_scale;
          const double sx = ss.limits ? x + (s * b.width - sc * ss.sub->width) / 2 : base_x + s * bw + s * ss.sub_kern;
          to_display_list(*ss.sub, items, names, sx, y + s * ss.sub_shift, sc);
        }
        return;
      }
      case BoxKind::Radical: {
        const auto& r = b.as<boxes::Radical>();
        const double t = x + s * r.surd_x;
        const double h = b.height, d = b.depth;
        if (r.index) to_display_list(*r.index, items, names, x + s * r.index_x, y - 0.6 * s * (h - d), s * r.index_scale);
        const FontId face = surd_font(r.surd_size);
        const auto m = char_metrics(face, 0x221A);
        const double g = m ? m->height : h - r.rule_thickness;
        const double glyph_y = y - s * ((h - r.rule_thickness) - g);
        items.emplace_back(std::in_place_type<GlyphItem>, GlyphItem{std::string(names.name(face)), t, glyph_y, s, c, 0x221A});
        const double body_w = r.body ? r.body->width : 0;
        const double body_x = x + s * (b.width - body_w);
        line(items, body_x, glyph_y - s * g + s * r.rule_thickness / 2, s * body_w, s * r.rule_thickness, c);
        if (!r.body) return;
        box = r.body.get();
        x = body_x;
        continue;
      }
      case BoxKind::OpLimits: {
        const auto& o = b.as<boxes::OpLimits>();
        const double bw = o.base ? o.base->width : 0, bh = o.base ? o.base->height : 0, bd = o.base ? o.base->depth : 0;
        if (o.base) to_display_list(*o.base, items, names, x + (s * b.width - s * bw) / 2, y + s * o.base_shift, s);
        if (o.over) {
          const double os = s * o.over_scale;
          to_display_list(*o.over, items, names, x + (s * b.width - os * o.over->width) / 2 + s * o.slant / 2,
                          y - s * (bh - o.base_shift) - s * o.over_gap - os * o.over->depth, os);
        }
        if (o.under) {
          const double us = s * o.under_scale;
          to_display_list(*o.under, items, names, x + (s * b.width - us * o.under->width) / 2 - s * o.slant / 2,
                          y + s * (o.base_shift + bd) + s * o.under_gap + us * o.under->height, us);
        }
        return;
      }
      case BoxKind::Accent: {
        const auto& a = b.as<boxes::Accent>();
        if (a.body) to_display_list(*a.body, items, names, x, y, s);
        if (!a.accent) return;
        const double bw = a.body ? a.body->width : 0;
        double xa = x + s * (bw - a.accent->width) / 2;
        double ya;
        if (a.is_under) {
          ya = y + s * ((a.body ? a.body->depth : 0) + a.under_gap) + s * a.accent->height;
        } else {
          xa += s * a.skew;
          const double ah = a.accent->height;
          ya = ah > 0.001 ? y - s * a.accent_raise + s * (ah - std::min(ah, 0.35))
                          : y - s * a.accent_raise - s * a.accent->depth;
        }
        box = a.accent.get();
        x = xa;
        y = ya;
        continue;
      }
      case BoxKind::LeftRight: {
        const auto& lr = b.as<boxes::LeftRight>();
        const double lw = lr.left ? lr.left->width : 0;
        const double bw = lr.body ? lr.body->width : 0;
        if (lr.left) to_display_list(*lr.left, items, names, x, y, s);
        if (lr.body) to_display_list(*lr.body, items, names, x + s * lw, y, s);
        if (!lr.right) return;
        box = lr.right.get();
        x = x + s * lw + s * bw;
        continue;
      }
      case BoxKind::Array: draw_array(b, b.as<boxes::Array>(), items, names, x, y, s); return;
      case BoxKind::Path: {
        const auto& p = b.as<boxes::Path>();
        path(items, p.commands, s, x, y, c, p.filled);
        return;
      }
      case BoxKind::Framed: {
        const auto& f = b.as<boxes::Framed>();
        const double w = s * b.width, h = s * b.height, d = s * b.depth;
        if (f.background) rect(items, *f.background, x, y - h, w, h + d);
        if (f.has_border) {
          const double bw = s * f.border_width;
          rect(items, f.border_color, x, y - h, w, bw);
          rect(items, f.border_color, x, y + d - bw, w, bw);
          rect(items, f.border_color, x, y - h, bw, h + d);
          rect(items, f.border_color, x + w - bw, y - h, bw, h + d);
        }
        if (!f.body) return;
        const double m = f.has_border ? f.frame_sep + f.border_width : f.frame_sep;
        box = f.body.get();
        x += s * m;
        continue;
      }
      case BoxKind::Raise: {
        const auto& r = b.as<boxes::Raise>();
        if (!r.body) return;
        y -= s * r.raise;
        box = r.body.get();
        continue;
      }
      case BoxKind::Scaled: {
        const auto& sc = b.as<boxes::Scaled>();
        if (!sc.body) return;
        s *= sc.factor;
        box = sc.body.get();
        continue;
      }
      case BoxKind::PathOverlay: {
        const auto& p = b.as<boxes::PathOverlay>();
        path(items, p.commands, s, x, y, c, false);
        if (!p.body) return;
        box = p.body.get();
        continue;
      }
      case BoxKind::Overline: {
        const auto& o = b.as<boxes::Overline>();
        const double bh = o.body ? o.body->height : 0;
        if (o.body) to_display_list(*o.body, items, names, x, y, s);
        line(items, x, y - s * (bh + 2.5 * o.thickness), s * b.width, s * o.thickness, c);
        return;
      }
      case BoxKind::Underline: {
        const auto& u = b.as<boxes::Underline>();
        const double bd = u.body ? u.body->depth : 0;
        if (u.body) to_display_list(*u.body, items, names, x, y, s);
        line(items, x, y + s * (bd + u.gap), s * b.width, s * u.thickness, c);
        return;
      }
      case BoxKind::Canvas: {
        const auto& cv = b.as<boxes::Canvas>();
        const double top = y - s * b.height;
        for (const auto& child : cv.children)
          if (child.child) to_display_list(*child.child, items, names, x + s * child.dx, top + s * child.dy, s);
        for (const auto& r : cv.rules) line(items, x + s * r.x, top + s * r.y, s * r.width, s * r.thickness, c, r.dashed);
        return;
      }
    }
    return;
  }
}

namespace {

// Counts as to_display_list draws; a subtree reached through several owners is
// counted once and added at each place, so the count costs one visit per box.
class ItemCounter {
 public:
  explicit ItemCounter(std::size_t limit) : limit_(limit) {}

  std::size_t box(const LayoutBox& b) {
    switch (b.kind()) {
      case BoxKind::HBox: {
        std::size_t n = 0;
        for (const auto& child : b.as<boxes::HBox>().children) n = add(n, box(child));
        return n;
      }
      case BoxKind::VBox: {
        std::size_t n = 0;
        for (const auto& e : b.as<boxes::VBox>().entries) n = add(n, opt(e.box));
        return n;
      }
      case BoxKind::Glyph:
      case BoxKind::Rule:
      case BoxKind::Path: return 1;
      case BoxKind::Kern:
      case BoxKind::Empty: return 0;
      case BoxKind::Fraction: {
        const auto& f = b.as<boxes::Fraction>();
        return add(add(opt(f.numerator), opt(f.denominator)), f.bar_thickness > 0 ? 1 : 0);
      }
      case BoxKind::SupSub: {
        const auto& ss = b.as<boxes::SupSub>();
        return add(add(opt(ss.base), opt(ss.sup)), opt(ss.sub));
      }
      case BoxKind::Radical: {
        const auto& r = b.as<boxes::Radical>();
        return add(add(opt(r.index), opt(r.body)), 2);
      }
      case BoxKind::OpLimits: {
        const auto& o = b.as<boxes::OpLimits>();
        return add(add(opt(o.base), opt(o.over)), opt(o.under));
      }
      case BoxKind::Accent: {
        const auto& a = b.as<boxes::Accent>();
        return add(opt(a.body), opt(a.accent));
      }
      case BoxKind::LeftRight: {
        const auto& lr = b.as<boxes::LeftRight>();
        return add(add(opt(lr.left), opt(lr.body)), opt(lr.right));
      }
      case BoxKind::Array: return array(b, b.as<boxes::Array>());
      case BoxKind::Framed: {
        const auto& f = b.as<boxes::Framed>();
        return add(opt(f.body), (f.background ? 1 : 0) + (f.has_border ? 4 : 0));
      }
      case BoxKind::Raise: return opt(b.as<boxes::Raise>().body);
      case BoxKind::Scaled: return opt(b.as<boxes::Scaled>().body);
      case BoxKind::PathOverlay: return add(opt(b.as<boxes::PathOverlay>().body), 1);
      case BoxKind::Overline: return add(opt(b.as<boxes::Overline>().body), 1);
      case BoxKind::Underline: return add(opt(b.as<boxes::Underline>().body), 1);
      case BoxKind::Canvas: {
        const auto& cv = b.as<boxes::Canvas>();
        std::size_t n = cv.rules.size();
        for (const auto& child : cv.children) n = add(n, opt(child.child));
        return n;
      }
    }
    return 0;
  }

 private:
  std::size_t add(std::size_t a, std::size_t b) const { return std::min(a + b, limit_ + 1); }

  std::size_t opt(const OptBox& o) {
    if (!o) return 0;
    if (auto it = seen_.find(o.get()); it != seen_.end()) return it->second;
    const std::size_t n = box(*o);
    seen_.emplace(o.get(), n);
    return n;
  }

  std::size_t array(const LayoutBox& b, const boxes::Array& a) {
    std::size_t n = 0;
    const std::size_t bounds = a.row_heights.size() + 1;
    for (std::size_t i = 0; i < a.hlines.size() && i < bounds; ++i) n = add(n, a.hlines[i].size());
    const double u = a.rule_thickness, total = b.height + b.depth;
    for (const std::uint8_t sep : a.col_separators) {
      if (sep == 0) n = add(n, 1);
      // One dash every 8 rule widths down the array's height.
      if (sep == 1 && u > 0 && total > 0) {
        const double dashes = std::ceil(total / (8 * u));
        n = add(n, dashes > static_cast<double>(limit_) ? limit_ + 1 : static_cast<std::size_t>(dashes));
      }
    }
    for (std::size_t i = 0; i < a.rows.size(); ++i) {
      for (const auto& cell : a.rows[i]) n = add(n, box(cell));
      if (a.tag_width > 0 && i < a.tags.size()) n = add(n, opt(a.tags[i]));
    }
    return n;
  }

  std::size_t limit_;
  std::unordered_map<const LayoutBox*, std::size_t> seen_;
};

}  // namespace

std::size_t display_item_count(const LayoutBox& box, std::size_t limit) { return ItemCounter(limit).box(box); }

}  // namespace morvel
