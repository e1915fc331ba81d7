#include "morvel-layout/arrays.hpp"

#include <algorithm>

#include "morvel-layout/cd_arrows.hpp"
#include "morvel-layout/engine.hpp"

namespace morvel {

namespace {
MathStyle tag_style(MathStyle s) {
  return is_script_style(s) ? static_cast<MathStyle>(kTextStyle + (s & 1)) : s;
}

LayoutBox layout_cell(const ParseNode& cell, const LayoutOptions& options) {
  if (const auto* g = cell.get_if<nodes::OrdGroup>()) return layout_expression(g->body, options, true);
  return layout_expression(std::span<const ParseNode>(&cell, 1), options, true);
}
}  // namespace

LayoutBox layout_array(const nodes::Array& array, const LayoutOptions& options) {
  const std::size_t nr = array.body.size();
  if (nr == 0) return empty_box();
  const FontParams& fp = font_params(options.style);
  const double pt = 1 / fp.ptPerEm;
  const double row_skip = array.arraystretch * 12 * pt;
  const double strut_h = 0.7 * row_skip, strut_d = 0.3 * row_skip;
  const double jot = 3 * pt, rule = 0.4 * pt, double_sep = fp.doubleRuleSep;
  const std::string spacing = array.column_spacing.value_or("");
  double col_gap = 10 * pt;
  if (spacing == "align")
    col_gap = fp.quad * 3 / 18;
  else if (spacing == "alignat")
    col_gap = 0;
  else if (spacing == "small")
    col_gap = fp.quad * 5 / 18 * 2 * 0.7 / style_multiplier(options.style);

  LayoutOptions cell_options = options;
  if (spacing == "align" || spacing == "alignat") cell_options.rel_spacing_cap = 3.0f;

  std::size_t nc = 0;
  for (const NodeList& row : array.body) nc = std::max(nc, row.size());

  boxes::Array a;
  a.col_aligns.assign(nc, 'c');
  a.col_separators.assign(nc + 1, 2);
  if (array.columns) {
    std::size_t i = 0;
    for (const ArrayColumn& c : *array.columns) {
      if (!c.is_separator) {
        if (i < nc && c.align && !c.align->empty()) a.col_aligns[i] = static_cast<std::uint8_t>(c.align->front());
        ++i;
      } else if (i <= nc && c.align) {
        if (*c.align == "|") a.col_separators[i] = 0;
        else if (*c.align == ":") a.col_separators[i] = 1;
      }
    }
  }

  a.col_widths.assign(nc, 0);
  for (std::size_t r = 0; r < nr; ++r) {
    std::vector<LayoutBox> cells;
    double h = strut_h, d = strut_d;
    for (std::size_t j = 0; j < nc; ++j) {
      LayoutBox cell = j < array.body[r].size() ? layout_cell(array.body[r][j], cell_options) : empty_box();
      h = std::max(h, cell.height);
      d = std::max(d, cell.depth);
      a.col_widths[j] = std::max(a.col_widths[j], cell.width);
      cells.push_back(std::move(cell));
    }
    if (array.add_jot.value_or(false)) d += jot;
    if (r < array.row_gaps.size() && array.row_gaps[r]) {
      const double g = size_to_em(array.row_gaps[r]->number, array.row_gaps[r]->unit, options.style);
      if (g > 0) d = std::max(d, strut_d + g);
    }
    a.rows.push_back(std::move(cells));
    a.row_heights.push_back(h);
    a.row_depths.push_back(d);
  }

  a.hlines = array.row_rules;
  a.hlines.resize(std::max(a.hlines.size(), nr + 1));
  for (std::size_t b = 0; b < a.hlines.size(); ++b) {
    const std::size_t k = a.hlines[b].size();
    if (k < 2) continue;
    const double extra = static_cast<double>(k - 1) * (rule + double_sep);
    if (b == 0)
      a.row_heights[0] += extra;
    else if (b - 1 < nr)
      a.row_depths[b - 1] += extra;
  }
  double T = 0;
  for (std::size_t r = 0; r < nr; ++r) T += a.row_heights[r] + a.row_depths[r];

  a.tags.resize(nr);
  if (array.tags && array.tags->size() == nr) {
    const LayoutOptions tag_options = options.with_style(tag_style(options.style));
    for (std::size_t r = 0; r < nr; ++r) {
      const auto* list = std::get_if<NodeList>(&(*array.tags)[r]);
      if (!list || list->empty()) continue;
      LayoutBox tag = layout_expression(*list, tag_options, true);
      a.tag_width = std::max(a.tag_width, tag.width);
      a.tags[r] = OptBox(std::move(tag));
    }
    a.tag_gap = a.tag_width > 0 ? 1.0 : 0.0;
  }

  a.left_pad = array.outer_margins.value_or(false) ? col_gap / 2 : 0;
  double body = 2 * a.left_pad;
  for (double w : a.col_widths) body += w;
  if (nc > 0) body += col_gap * static_cast<double>(nc - 1);
  a.col_gap = col_gap;
  a.rule_thickness = rule;
  a.double_rule_sep = double_sep;
  a.content_width = body;
  const double height = T / 2 + fp.axisHeight;
  a.top = height;
  a.row_heights.shrink_to_fit();
  const double width = a.tag_width + body + a.tag_gap;
  return make_box(std::move(a), width, height, T - height, options.color);
}

LayoutBox layout_cd_grid(const nodes::Array& array, const LayoutOptions& options) {
  const std::size_t nr = array.body.size();
  std::size_t nc = 0;
  for (const NodeList& row : array.body) nc = std::max(nc, row.size());
  if (nr == 0 || nc == 0) return empty_box();
  const FontParams& fp = font_params(options.style);
  const double jot = 3 / fp.ptPerEm;
  constexpr double kColGap = 0.5;

  boxes::Array a;
  a.col_widths.assign(nc, 0);
  a.row_heights.assign(nr, 0.7 * 3 * fp.xHeight);
  a.row_depths.assign(nr, 0.3 * 3 * fp.xHeight);
  for (std::size_t r = 0; r < nr; ++r) {
    std::vector<LayoutBox> cells;
    for (std::size_t j = 0; j < nc; ++j) {
      LayoutBox cell = empty_box();
      if (j < array.body[r].size()) {
        const ParseNode& node = array.body[r][j];
        if (const auto* g = node.get_if<nodes::OrdGroup>())
          cell = layout_expression(g->body, options, false);
        else if (const auto* arrow = node.get_if<nodes::CdArrow>())
          cell = layout_cd_arrow(*arrow, options, 0, 0);
        else
          cell = layout_node(node, options);
      }
      a.row_heights[r] = std::max(a.row_heights[r], cell.height);
      a.row_depths[r] = std::max(a.row_depths[r], cell.depth);
      a.col_widths[j] = std::max(a.col_widths[j], cell.width);
      cells.push_back(std::move(cell));
    }
    a.rows.push_back(std::move(cells));
  }

  // Second pass: arrows stretch to the widths and heights the first pass found.
  const std::vector<double> first_widths = a.col_widths;
  for (std::size_t r = 0; r < nr; ++r) {
    for (std::size_t m = 0; m < array.body[r].size(); ++m) {
      const auto* arrow = array.body[r][m].get_if<nodes::CdArrow>();
      if (!arrow) continue;
      const std::string_view kind = arrow->arrow_kind;
      const bool horizontal = kind == "left" || kind == "right" || kind == "horiz_eq";
      LayoutBox cell;
      if (r % 2 == 0 && m % 2 == 1 && horizontal)
        cell = layout_cd_arrow(*arrow, options, a.rows[r][m].width, first_widths[m]);
      else if (r % 2 == 1 && m % 2 == 0)
        cell = layout_cd_arrow(*arrow, options, a.row_heights[r] + a.row_depths[r], a.col_widths[m]);
      else
        continue;
      a.col_widths[m] = std::max(a.col_widths[m], cell.width);
      a.rows[r][m] = std::move(cell);
    }
  }

  double T = 0;
  for (std::size_t r = 0; r < nr; ++r) {
    a.row_depths[r] += jot;
    T += a.row_heights[r] + a.row_depths[r];
  }
  double width = kColGap * static_cast<double>(nc - 1);
  for (double w : a.col_widths) width += w;
  const double height = T / 2 + fp.axisHeight;
  a.col_aligns.assign(nc, 'c');
  a.col_separators.assign(nc + 1, 2);
  a.hlines.assign(nr + 1, {});
  a.tags.resize(nr);
  a.col_gap = kColGap;
  a.content_width = width;
  a.double_rule_sep = fp.doubleRuleSep;
  a.top = height;
  return make_box(std::move(a), width, height, T - height, options.color);
}

}  // namespace morvel
