#include "morvel-layout/left_right.hpp"

#include <algorithm>
#include <type_traits>

#include "morvel-layout/colors.hpp"
#include "morvel-layout/engine.hpp"
#include "morvel-layout/delimiters.hpp"

namespace morvel {

namespace {
bool in(const NodeBox& n, MathStyle s) { return n && contains_middle(*n, s); }
}  // namespace

bool contains_middle(const NodeList& body, MathStyle style) {
  return std::any_of(body.begin(), body.end(), [&](const ParseNode& n) { return contains_middle(n, style); });
}

bool contains_middle(const ParseNode& node, MathStyle s) {
  return std::visit(
      [&](const auto& n) -> bool {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, nodes::Middle>) {
          return true;
        } else if constexpr (std::is_same_v<T, nodes::OrdGroup> || std::is_same_v<T, nodes::OperatorName> ||
                             std::is_same_v<T, nodes::Color> || std::is_same_v<T, nodes::Phantom> ||
                             std::is_same_v<T, nodes::MClass> || std::is_same_v<T, nodes::Href> ||
                             std::is_same_v<T, nodes::Pmb> || std::is_same_v<T, nodes::Html>) {
          return contains_middle(n.body, s);
        } else if constexpr (std::is_same_v<T, nodes::SupSub>) {
          return in(n.base, s) || in(n.sup, style_sup(s)) || in(n.sub, style_sub(s));
        } else if constexpr (std::is_same_v<T, nodes::GenFrac>) {
          return in(n.numer, style_numerator(s)) || in(n.denom, style_denominator(s));
        } else if constexpr (std::is_same_v<T, nodes::Sqrt>) {
          return in(n.body, style_cramp(s)) || in(n.index, style_root_index(s));
        } else if constexpr (std::is_same_v<T, nodes::Accent> || std::is_same_v<T, nodes::AccentUnder> ||
                             std::is_same_v<T, nodes::HorizBrace>) {
          return in(n.base, s);
        } else if constexpr (std::is_same_v<T, nodes::Op>) {
          return n.body && contains_middle(*n.body, s);
        } else if constexpr (std::is_same_v<T, nodes::Font> || std::is_same_v<T, nodes::Overline> ||
                             std::is_same_v<T, nodes::Underline> || std::is_same_v<T, nodes::VPhantom> ||
                             std::is_same_v<T, nodes::Smash> || std::is_same_v<T, nodes::Enclose> ||
                             std::is_same_v<T, nodes::Lap> || std::is_same_v<T, nodes::RaiseBox> ||
                             std::is_same_v<T, nodes::VCenter>) {
          return in(n.body, s);
        } else if constexpr (std::is_same_v<T, nodes::Text> || std::is_same_v<T, nodes::Sizing>) {
          return contains_middle(n.body, style_text(s));
        } else if constexpr (std::is_same_v<T, nodes::Styling>) {
          return contains_middle(n.body, static_cast<MathStyle>(2 * (n.style < 4 ? n.style : 0)));
        } else if constexpr (std::is_same_v<T, nodes::Array>) {
          for (const NodeList& row : n.body)
            if (contains_middle(row, s)) return true;
          return false;
        } else if constexpr (std::is_same_v<T, nodes::MathChoice>) {
          switch ((s & 7) / 2) {
            case 0: return contains_middle(n.display, s);
            case 1: return contains_middle(n.text, s);
            case 2: return contains_middle(n.script, s);
            default: return contains_middle(n.scriptscript, s);
          }
        } else if constexpr (std::is_same_v<T, nodes::XArrow>) {
          return in(n.body, style_sup(s)) || in(n.below, style_sub(s));
        } else if constexpr (std::is_same_v<T, nodes::HtmlMathMl>) {
          return contains_middle(n.html, s);
        } else if constexpr (std::is_same_v<T, nodes::CdArrow>) {
          return in(n.first_label, s) || in(n.second_label, s);
        } else {
          return false;
        }
      },
      node.value);
}

double left_right_size(double H, double D, MathStyle style) {
  const FontParams& p = font_params(style);
  const double delta = std::max(H - p.axisHeight, D + p.axisHeight);
  // TeX's rule (delimiter factor 901, shortfall 5pt), and never shorter than the
  // body itself, so a lopsided body stays covered (a size taller than TeX there).
  return std::max({delta * 901 / 500, 2 * delta - 5 / p.ptPerEm, H + D});
}

namespace {

bool same_context(const LayoutOptions& a, const LayoutOptions& b) {
  return a.style == b.style && a.rel_spacing_cap == b.rel_spacing_cap && a.aux_length == b.aux_length &&
         a.color.red == b.color.red && a.color.green == b.color.green && a.color.blue == b.color.blue &&
         a.color.alpha == b.color.alpha;
}

// A second reference to a finished group: its parts are shared, not copied.
LayoutBox shared_group(const LayoutBox& box) {
  const auto& lr = box.as<boxes::LeftRight>();
  return make_box(boxes::LeftRight{OptBox::share(lr.left), OptBox::share(lr.right), OptBox::share(lr.body)},
                  box.width, box.height, box.depth, box.color);
}

LayoutBox build_left_right(const nodes::LeftRight& lr, const LayoutOptions& options) {
  // A \middle belongs to its innermost group: the body never sees the height
  // or the reuse list of an enclosing one.
  LayoutOptions inner = options;
  inner.middle_delim_height.reset();
  inner.left_right_reuse = nullptr;
  LayoutBox body;
  double s;
  if (contains_middle(lr.body, options.style)) {
    LeftRightReuse reuse;
    LayoutOptions first = inner;
    first.left_right_reuse = &reuse;
    const LayoutBox measure = layout_expression(lr.body, first);
    s = left_right_size(measure.height, measure.depth, options.style);
    reuse.replay = true;
    LayoutOptions second = first;
    second.middle_delim_height = static_cast<float>(s);
    body = layout_expression(lr.body, second);
  } else {
    body = layout_expression(lr.body, inner);
    s = left_right_size(body.height, body.depth, options.style);
  }
  LayoutBox left = make_delimiter(lr.left, s, options);
  LayoutBox right = make_delimiter(lr.right, s, options);
  if (lr.right_color)
    if (auto c = parse_color_spec(*lr.right_color)) right.color = *c;
  const double w = left.width + body.width + right.width;
  const double h = std::max({left.height, body.height, right.height});
  const double d = std::max({left.depth, body.depth, right.depth});
  return make_box(boxes::LeftRight{OptBox(std::move(left)), OptBox(std::move(right)), OptBox(std::move(body))}, w, h,
                  d, options.color);
}

}  // namespace

LayoutBox layout_left_right(const nodes::LeftRight& lr, const LayoutOptions& options) {
  LeftRightReuse* reuse = options.left_right_reuse;
  if (reuse && reuse->replay) {
    // The second pass meets the groups in the order the first one did.
    if (reuse->next < reuse->entries.size()) {
      auto& e = reuse->entries[reuse->next];
      if (e.node == &lr && same_context(e.options, options)) {
        ++reuse->next;
        return std::move(e.box);
      }
    }
    return build_left_right(lr, options);
  }
  LayoutBox box = build_left_right(lr, options);
  if (reuse) reuse->entries.push_back({&lr, options, shared_group(box)});
  return box;
}

}  // namespace morvel
