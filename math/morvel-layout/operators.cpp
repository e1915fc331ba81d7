// Big operators, scripts and limits.
#include <algorithm>

#include "morvel-font/utf8.hpp"
#include "morvel-layout/engine.hpp"

namespace morvel {

namespace {
constexpr FontId kMainRegular = 7, kSize1 = 14, kSize2 = 15;

// Each character of a name as a Main-Regular glyph, side by side.
LayoutBox letters_box(std::string_view text, const LayoutOptions& options) {
  std::vector<LayoutBox> glyphs;
  while (!text.empty()) {
    const Utf8Char ch = decode_utf8(text);
    const std::size_t len = ch.length ? ch.length : 1;
    const std::uint32_t cp = ch.valid ? ch.code_point : 0xFFFD;
    text.remove_prefix(std::min(len, text.size()));
    if (auto m = char_metrics(kMainRegular, cp))
      glyphs.push_back(glyph_box(cp, kMainRegular, m->width, m->height, m->depth, options.color));
    else
      glyphs.push_back(glyph_box(cp, kMainRegular, 0.5, 0.43, 0, options.color));
  }
  return hbox_of(std::move(glyphs));
}

std::vector<PathCommand> ellipse(double cx, double cy, double rx) {
  return {PathCommand::move(cx + rx, cy),
          PathCommand::cubic(cx + rx, cy - 0.186, cx + 0.62 * rx, cy - 0.3, cx, cy - 0.3),
          PathCommand::cubic(cx - 0.62 * rx, cy - 0.3, cx - rx, cy - 0.186, cx - rx, cy),
          PathCommand::cubic(cx - rx, cy + 0.186, cx - 0.62 * rx, cy + 0.3, cx, cy + 0.3),
          PathCommand::cubic(cx + 0.62 * rx, cy + 0.3, cx + rx, cy + 0.186, cx + rx, cy),
          PathCommand::closed()};
}

// An atom-like base (after unwrapping single-member groups) takes no drop.
bool is_character_box(const ParseNode* node) {
  while (node) {
    if (const auto* g = node->get_if<nodes::OrdGroup>()) {
      if (g->body.size() != 1) return false;
      node = &g->body.front();
    } else if (const auto* f = node->get_if<nodes::Font>()) {
      node = f->body.get();
    } else if (const auto* c = node->get_if<nodes::Color>()) {
      if (c->body.size() != 1) return false;
      node = &c->body.front();
    } else if (const auto* h = node->get_if<nodes::Html>()) {
      if (h->body.size() != 1) return false;
      node = &h->body.front();
    } else {
      return node->is<nodes::Atom>() || node->is<nodes::MathOrd>() || node->is<nodes::TextOrd>() ||
             node->is<nodes::AccentToken>();
    }
  }
  return false;
}

double subscript_kern(const LayoutBox& base) {
  const LayoutBox* b = &base;
  while (const auto* h = b->get_if<boxes::HBox>()) {
    if (h->children.empty()) return 0;
    b = &h->children.back();
  }
  if (const auto* g = b->get_if<boxes::Glyph>()) {
    if (g->font < kKatexFaceCount)
      if (auto m = char_metrics(g->font, g->code_point)) return -m->italic;
  }
  return 0;
}

double script_ratio(MathStyle s) { return (is_script_style(s) ? 0.5 : 0.7) / style_multiplier(s); }

}  // namespace

std::pair<LayoutBox, double> layout_operator(std::string_view name, bool symbol, const NodeList* body,
                                             const LayoutOptions& options) {
  if (symbol) {
    const FontId face = is_display_style(options.style) && name != "\\smallint" ? kSize2 : kSize1;
    std::uint32_t cp;
    if (name == "\\oiint")
      cp = 0x222C;
    else if (name == "\\oiiint")
      cp = 0x222D;
    else if (auto info = lookup_symbol(Mode::math, name); info && info->code_point != kNoCodePoint)
      cp = info->code_point;
    else if (name.empty())
      cp = '?';
    else {
      const Utf8Char ch = decode_utf8(name);
      cp = ch.valid ? ch.code_point : 0xFFFD;
    }
    double w = 1.0, h = 0.75, d = 0.25, i = 0;
    if (auto m = char_metrics(face, cp)) {
      w = m->italic + m->width;
      h = m->height;
      d = m->depth;
      i = m->italic;
    }
    LayoutBox glyph = glyph_box(cp, face, w, h, d, options.color);
    if (name == "\\oiint" || name == "\\oiiint") {
      LayoutBox ring = make_box(boxes::Path{ellipse(0.5 * w, (d - h) / 2, 0.402 * w), false}, w, h, d, options.color);
      std::vector<LayoutBox> children;
      children.push_back(std::move(glyph));
      children.push_back(kern_box(-w));
      children.push_back(std::move(ring));
      return {make_box(boxes::HBox{std::move(children)}, w, std::max(h, 0.0), std::max(d, 0.0), kBlack), i};
    }
    return {std::move(glyph), i};
  }
  if (body) return {layout_expression(*body, options), 0};
  if (!name.empty() && name.front() == '\\') name.remove_prefix(1);
  return {letters_box(name, options), 0};
}

LayoutBox layout_scripts(const ParseNode* base, const ParseNode* sup, const ParseNode* sub,
                         const LayoutOptions& options, FontId forced) {
  const MathStyle s = options.style;
  const FontParams& p = font_params(s);
  auto lay = [&](const ParseNode* n, const LayoutOptions& o) {
    if (!n) return empty_box();
    return forced != kNoFont ? layout_in_font(*n, forced, o) : layout_node(*n, o);
  };
  LayoutBox base_box = lay(base, options);
  const double bw = base_box.width, H = base_box.height, D = base_box.depth;
  const bool char_box = is_character_box(base);
  const MathStyle sup_style = style_sup(s), sub_style = style_sub(s);
  const double r = script_ratio(s);

  OptBox sup_box, sub_box;
  double hs = 0, ds = 0, ws = 0, hb = 0, db = 0, wb = 0;
  if (sup) {
    LayoutBox b = lay(sup, options.with_style(sup_style));
    hs = b.height, ds = b.depth, ws = b.width;
    sup_box = OptBox(std::move(b));
  }
  if (sub) {
    LayoutBox b = lay(sub, options.with_style(sub_style));
    hb = b.height, db = b.depth, wb = b.width;
    sub_box = OptBox(std::move(b));
  }

  double u = char_box ? 0 : H - r * font_params(sup_style).supDrop;
  double v = char_box ? 0 : D + r * font_params(sub_style).subDrop;
  const double sup_k = s == 0 ? p.sup1 : (s & 1) ? p.sup3 : p.sup2;
  if (sup && !sub) {
    u = std::max({u, sup_k, r * ds + 0.25 * p.xHeight});
  } else if (sub && !sup) {
    v = std::max({v, p.sub1, r * hb - 0.8 * p.xHeight});
  } else if (sup && sub) {
    u = std::max({u, sup_k, r * ds + 0.25 * p.xHeight});
    v = std::max(v, p.sub2);
    const double rule = p.defaultRuleThickness;
    if ((u - r * ds) - (r * hb - v) < 4 * rule) {
      v = r * hb + 4 * rule - (u - r * ds);
      const double psi = 0.8 * p.xHeight - (u - r * ds);
      if (psi > 0) {
        u += psi;
        v -= psi;
      }
    }
  }

  const nodes::HorizBrace* brace = base ? base->get_if<nodes::HorizBrace>() : nullptr;
  bool limits = false;
  if (brace) {
    limits = true;
    if (brace->is_over && sup) u = r * ds + H + 0.2;
    if (!brace->is_over && sub) v = r * hb + D + 0.2;
  }
  const double kern = sub && !brace ? subscript_kern(base_box) : 0;
  const double sp = 0.05 / style_multiplier(s);

  const double height = sup ? std::max(H, u + r * hs) : H;
  const double depth = sub ? std::max(D, v + r * db) : D;
  double width = bw;
  if (brace) {
    if (sup) width = std::max(width, sp + r * ws);
    if (sub) width = std::max(width, sp + r * wb);
  } else {
    if (sup) width = std::max(width, sp + bw + r * ws);
    if (sub) width = std::max(width, sp + kern + bw + r * wb);
  }
  boxes::SupSub data{OptBox(std::move(base_box)), std::move(sup_box), std::move(sub_box), u, v, r, r, 0, kern, limits};
  return make_box(std::move(data), width, height, depth, options.color);
}

LayoutBox layout_limits(const ParseNode& base, const ParseNode* sup, const ParseNode* sub,
                        const LayoutOptions& options) {
  const MathStyle s = options.style;
  const FontParams& p = font_params(s);
  LayoutBox base_box;
  double italic = 0;
  bool apply = true;
  bool symbol = false;
  if (const auto* on = base.get_if<nodes::OperatorName>()) {
    base_box = layout_expression(on->body, options);
  } else if (const auto* op = base.get_if<nodes::Op>()) {
    auto [box, i] = layout_operator(op->name ? std::string_view(*op->name) : std::string_view(), op->symbol,
                                    op->body ? &*op->body : nullptr, options);
    base_box = std::move(box);
    italic = i;
    apply = !op->suppress_base_shift.value_or(false);
    symbol = op->symbol;
  } else {
    base_box = layout_node(base, options);
  }
  if (!sup && !sub) return base_box;

  const double bw = base_box.width, H = base_box.height, D = base_box.depth;
  const double b = symbol && apply ? (H - D) / 2 - p.axisHeight : 0;
  const double e = apply ? 0.08 : 0;
  const double r = script_ratio(s);

  OptBox over, under;
  double hs = 0, ds = 0, ws = 0, hb = 0, db = 0, wb = 0;
  if (sup) {
    LayoutBox box = layout_node(*sup, options.with_style(style_sup(s)));
    hs = box.height, ds = box.depth, ws = box.width;
    over = OptBox(std::move(box));
  }
  if (sub) {
    LayoutBox box = layout_node(*sub, options.with_style(style_sub(s)));
    hb = box.height, db = box.depth, wb = box.width;
    under = OptBox(std::move(box));
  }
  double over_gap = 0, under_gap = 0;
  if (sup) over_gap = std::max(e + p.bigOpSpacing1, e + p.bigOpSpacing3 - (apply ? r * ds : ds));
  if (sub) under_gap = std::max(e + p.bigOpSpacing2, e + p.bigOpSpacing4 - (apply ? r * hb : hb));

  double height = H - b, depth = D + b, width = bw;
  if (sup) {
    height = H - b + over_gap + r * (hs + ds) + p.bigOpSpacing5;
    width = std::max(width, r * ws);
  }
  if (sub) {
    depth = D + b + under_gap + r * (hb + db) + p.bigOpSpacing5;
    width = std::max(width, r * wb);
  }
  boxes::OpLimits data{OptBox(std::move(base_box)), std::move(over), std::move(under), b, over_gap, under_gap,
                       italic, r, r};
  return make_box(std::move(data), width, height, depth, options.color);
}

}  // namespace morvel
