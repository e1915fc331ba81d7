#include "morvel-layout/engine.hpp"

#include <algorithm>
#include <cmath>

#include "morvel-layout/colors.hpp"
#include "morvel-layout/constructs.hpp"

namespace morvel {

namespace {

// mu; rows previous class, columns this class: ord op bin rel open close punct inner.
constexpr std::uint8_t kNormalSpacing[8][8] = {
    {0, 3, 4, 5, 0, 0, 0, 3}, {3, 4, 0, 5, 0, 0, 0, 3}, {4, 4, 0, 0, 4, 0, 0, 4}, {5, 5, 0, 0, 5, 0, 0, 5},
    {0, 0, 0, 0, 0, 0, 0, 0}, {0, 3, 4, 5, 0, 0, 0, 3}, {3, 3, 0, 5, 3, 3, 3, 3}, {3, 3, 4, 5, 3, 0, 3, 3},
};

std::uint8_t family_class(AtomGroup g) {
  switch (g) {
    case AtomGroup::bin: return kClassBin;
    case AtomGroup::close: return kClassClose;
    case AtomGroup::inner: return kClassInner;
    case AtomGroup::open: return kClassOpen;
    case AtomGroup::punct: return kClassPunct;
    case AtomGroup::rel: return kClassRel;
    default: return kClassOrd;
  }
}

bool real_delim(const std::optional<std::string>& d) { return d && !d->empty() && *d != "."; }

}  // namespace

int inter_atom_space(std::uint8_t previous, std::uint8_t current, MathStyle style) {
  if (previous > 7 || current > 7) return 0;
  if (!is_script_style(style)) return kNormalSpacing[previous][current];
  if (current == kClassOp && (previous == kClassOrd || previous == kClassOp || previous == kClassClose ||
                              previous == kClassInner))
    return 3;
  if (previous == kClassOp && current == kClassOrd) return 3;
  return 0;
}

std::uint8_t atom_class(const ParseNode& node) {
  return std::visit(
      [](const auto& n) -> std::uint8_t {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, nodes::Atom>) {
          return family_class(n.family);
        } else if constexpr (std::is_same_v<T, nodes::OpToken> || std::is_same_v<T, nodes::Op> ||
                             std::is_same_v<T, nodes::OperatorName>) {
          return kClassOp;
        } else if constexpr (std::is_same_v<T, nodes::Spacing> || std::is_same_v<T, nodes::Kern> ||
                             std::is_same_v<T, nodes::Lap>) {
          return kNoClass;
        } else if constexpr (std::is_same_v<T, nodes::SupSub>) {
          return n.base ? atom_class(*n.base) : kNoClass;
        } else if constexpr (std::is_same_v<T, nodes::GenFrac>) {
          return !real_delim(n.left_delim) && !real_delim(n.right_delim) ? kClassInner : kClassOrd;
        } else if constexpr (std::is_same_v<T, nodes::DelimSizing> || std::is_same_v<T, nodes::MClass>) {
          return class_from_name(n.mclass);
        } else if constexpr (std::is_same_v<T, nodes::LeftRight>) {
          return kClassInner;
        } else if constexpr (std::is_same_v<T, nodes::XArrow> || std::is_same_v<T, nodes::CdArrow>) {
          return kClassRel;
        } else if constexpr (std::is_same_v<T, nodes::Html> || std::is_same_v<T, nodes::HtmlMathMl>) {
          const NodeList* body;
          if constexpr (std::is_same_v<T, nodes::Html>)
            body = &n.body;
          else
            body = &n.html;
          for (const auto& m : *body) {
            const auto c = atom_class(m);
            if (c != kNoClass) return c;
          }
          return kNoClass;
        } else {
          return kClassOrd;
        }
      },
      node.value);
}

namespace {

LayoutBox layout_lines(std::span<const ParseNode> nodes, const LayoutOptions& options, bool spaced) {
  std::vector<LayoutBox> lines;
  // Lines are laid out where they lie: a copy of each would cost the size of
  // everything nested in it, at every level.
  std::size_t start = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].is<nodes::Cr>()) continue;
    lines.push_back(layout_expression(nodes.subspan(start, i - start), options, spaced));
    start = i + 1;
  }
  lines.push_back(layout_expression(nodes.subspan(start), options, spaced));
  const double pt_per_em = font_params(options.style).ptPerEm;
  boxes::VBox vbox;
  double width = 0, height = 0, previous_depth = 0;
  const double depth = lines.back().depth;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    width = std::max(width, lines[i].width);
    if (i == 0) {
      height = lines[i].height;
    } else {
      const double kern = std::max(12 / pt_per_em - previous_depth - lines[i].height, 1 / pt_per_em);
      vbox.entries.push_back(boxes::VBoxEntry{OptBox(), 0, kern});
      height += previous_depth + kern + lines[i].height;
    }
    previous_depth = lines[i].depth;
    vbox.entries.push_back(boxes::VBoxEntry{OptBox(std::move(lines[i])), 0, 0});
  }
  return make_box(std::move(vbox), width, height, depth, options.color);
}

}  // namespace

LayoutBox layout_expression(std::span<const ParseNode> nodes, const LayoutOptions& options, bool spaced) {
  if (nodes.empty()) return empty_box();
  for (const auto& n : nodes)
    if (n.is<nodes::Cr>()) return layout_lines(nodes, options, spaced);

  const std::size_t count = nodes.size();
  std::vector<std::uint8_t> raw(count), cls(count);
  for (std::size_t i = 0; i < count; ++i) raw[i] = cls[i] = atom_class(nodes[i]);
  auto no_left_operand = [](std::uint8_t c) {
    return c == kClassOp || c == kClassBin || c == kClassRel || c == kClassOpen || c == kClassPunct ||
           c == kNoClass;
  };
  auto no_right_operand = [](std::uint8_t c) {
    return c == kClassRel || c == kClassClose || c == kClassPunct || c == kNoClass;
  };
  // Neighbours are the nearest classed nodes: spaces and kerns do not count.
  std::uint8_t left = kNoClass;
  for (std::size_t j = 0; j < count; ++j) {
    if (raw[j] == kNoClass) continue;
    if (raw[j] == kClassBin) {
      std::uint8_t right = kNoClass;
      for (std::size_t k = j + 1; k < count && right == kNoClass; ++k) right = raw[k];
      if (left == kNoClass || no_left_operand(left) || right == kNoClass || no_right_operand(right))
        cls[j] = kClassOrd;
    }
    left = raw[j];
  }

  const double mu = font_params(options.style).quad / 18;
  std::vector<LayoutBox> out;
  out.reserve(count * 2);
  std::optional<std::size_t> previous;
  for (std::size_t j = 0; j < count; ++j) {
    LayoutBox box = layout_node(nodes[j], options);
    if (spaced && cls[j] != kNoClass && previous) {
      double space = 0;
      if (!nodes[*previous].is<nodes::Middle>() && !nodes[j].is<nodes::Middle>()) {
        space = inter_atom_space(cls[*previous], cls[j], options.style);
        if (options.rel_spacing_cap && (cls[*previous] == kClassRel || cls[j] == kClassRel))
          space = std::min(space, static_cast<double>(*options.rel_spacing_cap));
      }
      if (space > 0) out.push_back(kern_box(space * mu));
    }
    out.push_back(std::move(box));
    if (cls[j] != kNoClass) previous = j;
  }
  return hbox_of(std::move(out));
}

LayoutBox layout_spacing(std::string_view command, MathStyle style) {
  const double quad = font_params(style).quad;
  const double mu = quad / 18;
  double w = 0;
  if (command == "~" || command == " " || command == "\\ " || command == "\\space" || command == "\\nobreakspace")
    w = 0.25;
  else if (command == "\\," || command == "\\thinspace")
    w = 3 * mu;
  else if (command == "\\:" || command == "\\medspace")
    w = 4 * mu;
  else if (command == "\\;" || command == "\\thickspace")
    w = 5 * mu;
  else if (command == "\\!" || command == "\\negthinspace")
    w = -3 * mu;
  else if (command == "\\negmedspace")
    w = -4 * mu;
  else if (command == "\\negthickspace")
    w = -5 * mu;
  else if (command == "\\enspace")
    w = quad / 2;
  else if (command == "\\quad")
    w = quad;
  else if (command == "\\qquad")
    w = 2 * quad;
  return kern_box(w);
}

namespace {

double size_em(const Measurement& m, MathStyle style) { return size_to_em(m.number, m.unit, style); }

LayoutBox maybe_scaled(LayoutBox body, double r, Color c) {
  if (std::abs(r - 1) < 0.001) return body;
  return scaled_box(std::move(body), r, c);
}

LayoutBox layout_styling(const nodes::Styling& n, const LayoutOptions& options) {
  static constexpr double kM[4] = {1.0, 1.0, 0.7, 0.5};
  const std::uint8_t k = n.style < 4 ? n.style : 0;
  LayoutBox body = layout_expression(n.body, options.with_style(static_cast<MathStyle>(2 * k)));
  return maybe_scaled(std::move(body), kM[k] / style_multiplier(options.style), options.color);
}

LayoutBox layout_sizing(const nodes::Sizing& n, const LayoutOptions& options) {
  static constexpr double kF[12] = {1.0, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.2, 1.44, 1.728, 2.074, 2.488};
  const double f = n.size >= 1 && n.size <= 11 ? kF[n.size] : 1.0;
  LayoutBox body = layout_expression(n.body, options.with_style(style_text(options.style)));
  return maybe_scaled(std::move(body), f / style_multiplier(options.style), options.color);
}

LayoutBox layout_color(const nodes::Color& n, const LayoutOptions& options) {
  const Color c = parse_color_spec(n.color).value_or(options.color);
  LayoutBox box = layout_expression(n.body, options.with_color(c));
  box.color = c;
  return box;
}

LayoutBox layout_delimsizing(const nodes::DelimSizing& n, const LayoutOptions& options) {
  static constexpr double kH[5] = {0, 1.2, 1.8, 2.4, 3.0};
  const double height = kH[std::min<int>(n.size, 4)];
  std::string_view d = n.delim;
  if (d.empty() || d == ".") return kern_box(0);
  if (d == "|" || d == "\\vert" || d == "\\lvert" || d == "\\rvert") return tall_bar(false, true, height, options);
  if (d == "\\|" || d == "\\Vert" || d == "\\lVert" || d == "\\rVert") return tall_bar(true, true, height, options);
  if (d == "<" || d == "\\lt" || d == "\u27E8") d = "\\langle";
  if (d == ">" || d == "\\gt" || d == "\u27E9") d = "\\rangle";
  const std::uint32_t cp = symbol_code_point(d, Mode::math);
  static constexpr FontId kFaces[5] = {14, 14, 15, 16, 17};
  FontId face = n.size <= 4 ? kFaces[n.size] : 14;
  auto m = char_metrics(face, cp);
  if (!m) {
    face = 7;
    m = char_metrics(face, cp);
  }
  if (!m) return glyph_box(cp, 7, 0.4, 0.7, 0.2, options.color);
  return glyph_box(cp, face, m->width, m->height, m->depth, options.color);
}

LayoutBox layout_middle(const nodes::Middle& n, const LayoutOptions& options) {
  if (options.middle_delim_height) return make_delimiter(n.delim, *options.middle_delim_height, options);
  const LayoutBox measured = make_delimiter(n.delim, 1.0, options);
  return make_box(boxes::Empty{}, measured.width, 0, 0, options.color);
}

LayoutBox layout_op(const nodes::Op& n, const LayoutOptions& options) {
  const std::string_view name = n.name ? std::string_view(*n.name) : std::string_view();
  auto [box, italic] = layout_operator(name, n.symbol, n.body ? &*n.body : nullptr, options);
  (void)italic;
  if (n.suppress_base_shift.value_or(false)) return std::move(box);
  const double s = (box.height - box.depth) / 2 - font_params(options.style).axisHeight;
  if (n.symbol) {
    if (std::abs(s) > 0.001) {
      box.height -= s;
      box.depth += s;
    }
    return std::move(box);
  }
  if (n.body && std::abs(s) > 0.001) {
    const double w = box.width, h = std::max(box.height - s, 0.0), d = std::max(box.depth + s, 0.0);
    return make_box(boxes::Raise{OptBox(std::move(box)), -s}, w, h, d, options.color);
  }
  return std::move(box);
}

LayoutBox layout_lap(const nodes::Lap& n, const LayoutOptions& options) {
  LayoutBox body = n.body ? layout_node(*n.body, options) : empty_box();
  const double w = body.width, h = body.height, d = body.depth;
  std::vector<LayoutBox> children;
  double kern = 0;
  if (n.alignment == "llap")
    kern = -w;
  else if (n.alignment == "clap")
    kern = -w / 2;
  if (kern != 0) children.push_back(kern_box(kern));
  children.push_back(std::move(body));
  return make_box(boxes::HBox{std::move(children)}, 0, h, d, options.color);
}

LayoutBox layout_pmb(const nodes::Pmb& n, const LayoutOptions& options) {
  // One layout drawn twice: a second layout (or a deep copy) at every level
  // would make nested \pmb cost 2^n.
  LayoutBox body = layout_expression(n.body, options);
  const double w = body.width, h = body.height, d = body.depth;
  OptBox first(std::move(body));
  OptBox second = OptBox::share(first);
  std::vector<LayoutBox> children;
  children.push_back(kern_box(0.02));
  children.push_back(make_box(boxes::Raise{std::move(first), 0}, w, h, d, options.color));
  children.push_back(kern_box(-0.02 - w));
  children.push_back(make_box(boxes::Raise{std::move(second), 0}, w, h, d, options.color));
  return make_box(boxes::HBox{std::move(children)}, w, h, d, options.color);
}

LayoutBox layout_node_or_empty(const NodeBox& n, const LayoutOptions& options) {
  return n ? layout_node(*n, options) : empty_box();
}

LayoutBox layout_text_node(const nodes::Text& n, Mode mode, const LayoutOptions& options) {
  if (!n.font) return layout_plain_run(n.body, options);
  NodeList body;
  body.reserve(n.body.size());
  for (const auto& m : n.body) body.push_back(copy_node(m));
  return layout_font_command(*n.font, make_node(nodes::OrdGroup{std::move(body), std::nullopt}, mode), options);
}

LayoutBox layout_overline(const nodes::Overline& n, const LayoutOptions& options) {
  const double t = font_params(options.style).defaultRuleThickness;
  LayoutBox body = layout_node_or_empty(n.body, options.with_style(style_cramp(options.style)));
  const double w = body.width, h = body.height + 3 * t, d = body.depth;
  return make_box(boxes::Overline{OptBox(std::move(body)), t}, w, h, d, options.color);
}

LayoutBox layout_underline(const nodes::Underline& n, const LayoutOptions& options) {
  const double t = font_params(options.style).defaultRuleThickness;
  LayoutBox body = layout_node_or_empty(n.body, options);
  const double w = body.width, h = body.height, d = body.depth + 4.5 * t;
  return make_box(boxes::Underline{OptBox(std::move(body)), t, 4 * t}, w, h, d, options.color);
}

LayoutBox layout_rule(const nodes::Rule& n, MathStyle style) {
  const double w = size_em(n.width, style), h = size_em(n.height, style);
  const double shift = n.shift ? size_em(*n.shift, style) : 0;
  return make_box(boxes::Rule{h, shift}, w, std::max(h + shift, 0.0), std::max(-shift, 0.0), kBlack);
}

// Phantoms keep the body's extent and draw nothing.
LayoutBox layout_phantom(const nodes::Phantom& n, const LayoutOptions& options) {
  const LayoutBox body = layout_expression(n.body, options);
  return make_box(boxes::Empty{}, body.width, body.height, body.depth, kBlack);
}

LayoutBox layout_vphantom(const nodes::VPhantom& n, const LayoutOptions& options) {
  const LayoutBox body = layout_node_or_empty(n.body, options);
  return make_box(boxes::Empty{}, 0, body.height, body.depth, kBlack);
}

LayoutBox layout_smash(const nodes::Smash& n, const LayoutOptions& options) {
  LayoutBox body = layout_node_or_empty(n.body, options);
  if (n.smash_height) body.height = 0;
  if (n.smash_depth) body.depth = 0;
  return body;
}

LayoutBox layout_enclose(const nodes::Enclose& n, Mode mode, const LayoutOptions& options) {
  const ParseNode empty = make_node(nodes::OrdGroup{}, mode);
  const ParseNode& body = n.body ? *n.body : empty;
  if (n.label == "\\cancel" || n.label == "\\bcancel" || n.label == "\\xcancel" || n.label == "\\sout")
    return layout_cancel(n.label, body, options);
  if (n.label == "\\phase") return layout_phase(body, options);
  if (n.label == "\\angl") return layout_angl(body, options);
  return layout_frame(n, options);
}

LayoutBox layout_math_choice(const nodes::MathChoice& n, const LayoutOptions& options) {
  switch ((options.style & 7) / 2) {
    case 0: return layout_expression(n.display, options);
    case 1: return layout_expression(n.text, options);
    case 2: return layout_expression(n.script, options);
    default: return layout_expression(n.scriptscript, options);
  }
}

LayoutBox layout_raisebox(const nodes::RaiseBox& n, const LayoutOptions& options) {
  const double dy = size_em(n.dy, options.style);
  LayoutBox body = layout_node_or_empty(n.body, options);
  const double w = body.width, h = body.height + dy, d = std::max(body.depth - dy, 0.0);
  return make_box(boxes::Raise{OptBox(std::move(body)), dy}, w, h, d, options.color);
}

LayoutBox layout_vcenter(const nodes::VCenter& n, const LayoutOptions& options) {
  LayoutBox body = layout_node_or_empty(n.body, options);
  const double total = body.height + body.depth;
  body.height = font_params(options.style).axisHeight + total / 2;
  body.depth = total - body.height;
  return body;
}

// One layout per kind of node. Kinds that draw nothing of their own (accent, colour
// and size tokens, the right of a \left...\right, environments, line breaks, infix
// operators, internal nodes, urls, raw text, \nonumber) are empty.
struct NodeLayout {
  const ParseNode& node;
  const LayoutOptions& options;

  LayoutBox operator()(const nodes::Atom& n) const { return layout_symbol(n.text, node.mode, options); }
  LayoutBox operator()(const nodes::MathOrd& n) const { return layout_symbol(n.text, node.mode, options); }
  LayoutBox operator()(const nodes::TextOrd& n) const { return layout_symbol(n.text, node.mode, options); }
  LayoutBox operator()(const nodes::OpToken& n) const { return layout_symbol(n.text, node.mode, options); }
  LayoutBox operator()(const nodes::Spacing& n) const { return layout_spacing(n.text, options.style); }
  LayoutBox operator()(const nodes::OrdGroup& n) const { return layout_expression(n.body, options); }
  LayoutBox operator()(const nodes::SupSub& n) const {
    if (n.base && takes_limits(*n.base, options.style)) return layout_limits(*n.base, n.sup.get(), n.sub.get(), options);
    return layout_scripts(n.base.get(), n.sup.get(), n.sub.get(), options, kNoFont);
  }
  LayoutBox operator()(const nodes::GenFrac& n) const { return layout_fraction(n, options); }
  LayoutBox operator()(const nodes::Sqrt& n) const { return layout_radical(n, options); }
  LayoutBox operator()(const nodes::Accent&) const { return layout_accent(node, options); }
  LayoutBox operator()(const nodes::AccentUnder&) const { return layout_accent(node, options); }
  LayoutBox operator()(const nodes::Op& n) const { return layout_op(n, options); }
  LayoutBox operator()(const nodes::OperatorName& n) const { return layout_operatorname_body(n.body, options); }
  LayoutBox operator()(const nodes::Font& n) const {
    return n.body ? layout_font_command(n.font, *n.body, options) : empty_box();
  }
  LayoutBox operator()(const nodes::Text& n) const { return layout_text_node(n, node.mode, options); }
  LayoutBox operator()(const nodes::HBox& n) const { return layout_plain_run(n.body, options); }
  LayoutBox operator()(const nodes::Color& n) const { return layout_color(n, options); }
  LayoutBox operator()(const nodes::Styling& n) const { return layout_styling(n, options); }
  LayoutBox operator()(const nodes::Sizing& n) const { return layout_sizing(n, options); }
  LayoutBox operator()(const nodes::DelimSizing& n) const { return layout_delimsizing(n, options); }
  LayoutBox operator()(const nodes::LeftRight& n) const { return layout_left_right(n, options); }
  LayoutBox operator()(const nodes::Middle& n) const { return layout_middle(n, options); }
  LayoutBox operator()(const nodes::Overline& n) const { return layout_overline(n, options); }
  LayoutBox operator()(const nodes::Underline& n) const { return layout_underline(n, options); }
  LayoutBox operator()(const nodes::Rule& n) const { return layout_rule(n, options.style); }
  LayoutBox operator()(const nodes::Kern& n) const { return kern_box(size_em(n.dimension, options.style)); }
  LayoutBox operator()(const nodes::Phantom& n) const { return layout_phantom(n, options); }
  LayoutBox operator()(const nodes::VPhantom& n) const { return layout_vphantom(n, options); }
  LayoutBox operator()(const nodes::Smash& n) const { return layout_smash(n, options); }
  LayoutBox operator()(const nodes::MClass& n) const { return layout_expression(n.body, options); }
  LayoutBox operator()(const nodes::Array& n) const {
    if (n.commutative_diagram.value_or(false)) return layout_cd_grid(n, options);
    return layout_array(n, options);
  }
  LayoutBox operator()(const nodes::Verb& n) const { return layout_verb(n, options); }
  LayoutBox operator()(const nodes::Href& n) const { return layout_href(n, options); }
  LayoutBox operator()(const nodes::Html& n) const { return layout_html(n, options); }
  LayoutBox operator()(const nodes::Tag& n) const {
    return layout_expression(n.tag, options.with_style(style_text(options.style)));
  }
  LayoutBox operator()(const nodes::HtmlMathMl& n) const { return layout_expression(n.html, options); }
  LayoutBox operator()(const nodes::HorizBrace& n) const { return layout_horiz_brace(n, options); }
  LayoutBox operator()(const nodes::Enclose& n) const { return layout_enclose(n, node.mode, options); }
  LayoutBox operator()(const nodes::Lap& n) const { return layout_lap(n, options); }
  LayoutBox operator()(const nodes::MathChoice& n) const { return layout_math_choice(n, options); }
  LayoutBox operator()(const nodes::RaiseBox& n) const { return layout_raisebox(n, options); }
  LayoutBox operator()(const nodes::VCenter& n) const { return layout_vcenter(n, options); }
  LayoutBox operator()(const nodes::XArrow& n) const { return layout_xarrow(n, options); }
  LayoutBox operator()(const nodes::Pmb& n) const { return layout_pmb(n, options); }
  LayoutBox operator()(const nodes::CdArrow& n) const { return layout_cd_arrow(n, options); }
  LayoutBox operator()(const nodes::ProofTree& n) const { return layout_proof_tree(n, options); }
  template <class Other>
  LayoutBox operator()(const Other&) const {
    return empty_box();
  }
};

}  // namespace

bool takes_limits(const ParseNode& base, MathStyle style) {
  if (const auto* op = base.get_if<nodes::Op>())
    return op->limits && (is_display_style(style) || op->always_handle_scripts.value_or(false));
  if (const auto* on = base.get_if<nodes::OperatorName>())
    return on->limits && (is_display_style(style) || on->always_handle_scripts);
  return false;
}

LayoutBox layout_node(const ParseNode& node, const LayoutOptions& options) {
  return std::visit(NodeLayout{node, options}, node.value);
}

}  // namespace morvel
