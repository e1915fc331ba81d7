#include "morvel-layout/proof_trees.hpp"

#include <algorithm>
#include <limits>

#include "morvel-layout/engine.hpp"

namespace morvel {

namespace {
constexpr double kPremiseGap = 2.0;
constexpr double kRuleGap = 0.32;
constexpr double kLabelGap = 0.08;
}  // namespace

ProofLayout layout_proof_item(const ProofItem& item, const LayoutOptions& options) {
  const double theta = font_params(options.style).defaultRuleThickness;
  LayoutBox C = layout_as_mathrm(item.conclusion, options);
  const double Cw = C.width, Ch = C.height, Cd = std::max(C.depth, 0.2);
  ProofLayout out;
  if (item.premises.empty()) {
    out.items.push_back({OptBox(std::move(C)), 0, Ch});
    out.width = Cw;
    out.height = Ch;
    out.depth = Cd;
    out.conclusion_width = Cw;
    out.conclusion_center = Cw / 2;
    return out;
  }
  const double lt = std::max(2 * theta, 0.08);
  std::vector<ProofLayout> premises;
  std::vector<double> xs;
  double RW = 0, Lh = 0, Ld = 0;
  double l = std::numeric_limits<double>::infinity(), m = -l;
  for (const ProofItem& p : item.premises) {
    ProofLayout sub = layout_proof_item(p, options);
    const double x = premises.empty() ? 0 : RW + kPremiseGap;
    xs.push_back(x);
    RW = x + sub.width;
    Lh = std::max(Lh, sub.height);
    Ld = std::max(Ld, sub.depth);
    l = std::min(l, x + sub.conclusion_center - sub.conclusion_width / 2);
    m = std::max(m, x + sub.conclusion_center + sub.conclusion_width / 2);
    premises.push_back(std::move(sub));
  }
  const std::size_t n = premises.size();
  const double t = std::max({m - l + (n > 1 ? 0.65 : 0.0), Cw, 1.12});
  const double c = std::max({RW, t, Cw});
  const double ox = c / 2 - RW / 2;
  double a = (m + l) / 2 + ox;
  const double xr = a - t / 2, xc = a - Cw / 2;
  double yp, yl, yc;
  if (!item.root_at_top) {
    yp = Lh;
    yl = Lh + Ld + kRuleGap + lt / 2;
    yc = yl + lt / 2 + kRuleGap + Ch;
  } else {
    yc = Ch;
    yl = Ch + Cd + kRuleGap + lt / 2;
    yp = Lh + yl + lt / 2 + kRuleGap;
  }

  double left = std::min(0.0, xc), right = std::max(c, xc + Cw);
  if (item.root_at_top) out.items.push_back({OptBox(std::move(C)), xc, yc});
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = ox + xs[i], dy = yp - premises[i].height;
    for (auto& child : premises[i].items) {
      child.dx += dx;
      child.dy += dy;
      left = std::min(left, child.dx);
      right = std::max(right, child.dx + (child.child ? child.child->width : 0));
      out.items.push_back(std::move(child));
    }
    for (auto& rule : premises[i].rules) {
      rule.x += dx;
      rule.y += dy;
      left = std::min(left, rule.x);
      right = std::max(right, rule.x + rule.width);
      out.rules.push_back(rule);
    }
  }
  if (!item.root_at_top) out.items.push_back({OptBox(std::move(C)), xc, yc});
  if (item.line_style != 2) out.rules.push_back({xr, yl, t, lt, item.line_style == 1});

  const LayoutOptions label_options = options.with_style(style_text(options.style));
  if (item.left_label) {
    LayoutBox label = layout_as_mathrm(*item.left_label, label_options);
    const double x = xr - kLabelGap - label.width, y = yl + (label.height - label.depth) / 2;
    left = std::min(left, x);
    right = std::max(right, x + label.width);
    out.items.push_back({OptBox(std::move(label)), x, y});
  }
  if (item.right_label) {
    LayoutBox label = layout_as_mathrm(*item.right_label, label_options);
    const double x = xr + t + kLabelGap, y = yl + (label.height - label.depth) / 2;
    left = std::min(left, x);
    right = std::max(right, x + label.width);
    out.items.push_back({OptBox(std::move(label)), x, y});
  }
  if (left < 0) {
    for (auto& child : out.items) child.dx -= left;
    for (auto& rule : out.rules) rule.x -= left;
    a -= left;
  }
  double lowest = yc;
  for (const auto& child : out.items) lowest = std::max(lowest, child.dy + (child.child ? child.child->depth : 0));
  out.width = right - left;
  out.height = yc;
  out.depth = std::max(0.0, lowest - yc);
  out.conclusion_width = Cw;
  out.conclusion_center = a;
  return out;
}

LayoutBox layout_proof_tree(const nodes::ProofTree& tree, const LayoutOptions& options) {
  ProofLayout p = layout_proof_item(tree.tree, options);
  return make_box(boxes::Canvas{std::move(p.items), std::move(p.rules)}, p.width, p.height, p.depth, options.color);
}

}  // namespace morvel
