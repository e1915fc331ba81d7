#include "pptd_core/render/text/table_cell_text.hpp"

#include <algorithm>
#include <cmath>

#include "base/unicode_text.hpp"
#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/table_drawing.hpp"
#include "pptd_core/render/text/glyph_painting.hpp"
#include "pptd_core/render/text/inline_math_drawing.hpp"
#include "pptd_core/render/text/run_attrs.hpp"
#include "pptd_core/render/text/text_element.hpp"
#include "pptd_core/render/text/text_layout.hpp"
#include "pptd_core/render/text/text_painting.hpp"

namespace pptd::render {
namespace {

// The content's value of the kind, else the table style's.
const YamlValue* pick(const YamlValue& content, const YamlValue* style, std::string_view key,
                      bool (YamlValue::*is)() const) {
  const YamlValue* v = yaml_lookup(content, key);
  if (v && (v->untagged().*is)()) return &v->untagged();
  if (style) {
    v = yaml_lookup(*style, key);
    if (v && (v->untagged().*is)()) return &v->untagged();
  }
  return nullptr;
}

const YamlValue* style_of(const PreparedTable& t, std::size_t k) {
  return k < t.cell_styles.size() ? t.cell_styles[k] : nullptr;
}

// The cell's `padding` [top, right, bottom, left]; none when it has no usable one.
std::optional<CellInsets> own_insets(const YamlValue& content) {
  const std::vector<YamlValue>* sides = yaml_get_seq(content, "padding");
  if (!sides || sides->size() != 4) return std::nullopt;
  float v[4];
  for (int i = 0; i < 4; ++i) {
    auto n = yaml_as_f64(&(*sides)[i]);
    if (!n || !std::isfinite(*n)) return std::nullopt;
    v[i] = float(std::max(*n, 0.0));
  }
  return CellInsets{v[0], v[1], v[2], v[3]};
}

float font_size_of(const YamlValue& content, const YamlValue* style) {
  const YamlValue* size = pick(content, style, "fontSize", &YamlValue::is_number);
  return float(size ? yaml_as_f64(size).value_or(16.0) : 16.0);
}

}  // namespace

CellInsets cell_insets(const YamlValue& content) { return own_insets(content).value_or(CellInsets{}); }

namespace {

// The cell's mapping as resolve_cell_text_style gives it, copied into `merged` only
// when a text style merges in: a table reads every cell's more than once.
const YamlValue& cell_text_content(const YamlValue& cell, const YamlValue* theme, std::optional<YamlValue>& merged) {
  const std::string* name = yaml_get_str(cell, "textStyle");
  if (name && !name->empty() && (*name)[0] == '$' && theme) {
    if (const YamlValue* styles = yaml_get_mapping(*theme, "textStyles")) {
      if (const YamlValue* base = yaml_get_mapping(*styles, std::string_view(*name).substr(1))) {
        merged = *base;
        for (const YamlPair& pair : cell.untagged().pairs())
          if (pair.key.untagged().is_string()) merged->set(pair.key.untagged().as_string(), pair.value);
        return *merged;
      }
    }
  }
  return cell.untagged();
}

}  // namespace

YamlValue resolve_cell_text_style(const YamlValue& cell, const YamlValue* theme) {
  std::optional<YamlValue> merged;
  const YamlValue& content = cell_text_content(cell, theme, merged);
  return merged ? std::move(*merged) : content;
}

CellTexts layout_cell_texts(RenderContext& context, const PreparedTable& table) {
  CellTexts out(table.cells.size());
  for (std::size_t k = 0; k < table.cells.size(); ++k) out[k] = layout_cell_text(context, table, k);
  return out;
}

std::optional<std::vector<TextGroup>> layout_cell_text(RenderContext& context, const PreparedTable& table,
                                                        std::size_t k, std::optional<float> width_over) {
  {
    const TableCell& cell = table.cells[k];
    if (cell.index >= table.cell_mappings.size() || !table.cell_mappings[cell.index]) return std::nullopt;
    std::optional<YamlValue> merged;
    const YamlValue& content = cell_text_content(*table.cell_mappings[cell.index], context.theme, merged);
    const CellInsets insets = cell_insets(content);
    const float width = table.cell_right(cell) - table.column_edges[cell.column] - insets.left - insets.right;
    if (!(width > 0)) return std::nullopt;
    const std::string* text = yaml_get_str(content, "text");
    if (!text || text->empty()) return std::nullopt;
    const YamlValue* style = style_of(table, k);
    TextLayoutParams p;
    RunStyle& base = p.base;
    const YamlValue* size = pick(content, style, "fontSize", &YamlValue::is_number);
    base.font_size = size ? yaml_as_f64(size).value_or(16.0) : 16.0;
    p.font_size_given = size != nullptr;
    const YamlValue* color = pick(content, style, "color", &YamlValue::is_string);
    base.color = color ? color->as_string() : std::string("#333333");
    const YamlValue* bold = pick(content, style, "bold", &YamlValue::is_bool);
    base.bold = bold && bold->as_bool();
    if (const YamlValue* it = yaml_lookup(content, "italic"); it && it->untagged().is_bool())
      base.italic = it->untagged().as_bool();
    const YamlValue* family = yaml_lookup(content, "fontFamily");
    if (!family && style) family = yaml_lookup(*style, "fontFamily");
    base.font_family = primary_font_family(family);
    p.ea_family = east_asian_font_family(family);
    p.line_height_px = yaml_as_f64(yaml_lookup(content, "lineHeightPx"));
    p.line_height_factor = 1.12;
    if (auto lh = yaml_as_f64(yaml_lookup(content, "lineHeight"))) p.line_height_factor = *lh * 1.2;
    p.margin_top = std::max(0.0f, float(yaml_as_f64(yaml_lookup(content, "marginTop")).value_or(0.0)));
    p.align = kAlignCenter;
    p.valign_middle = true;
    if (const YamlValue* align = pick(content, style, "align", &YamlValue::is_sequence)) {
      const auto& items = align->items();
      p.align = !items.empty() && items[0].untagged().is_string() ? parse_text_align(items[0].untagged().as_string())
                                                                   : std::uint8_t{kAlignCenter};
      p.valign_middle = items.size() < 2 || !items[1].untagged().is_string() ||
                        items[1].untagged().as_string() == "middle";
    }
    base.letter_spacing = yaml_as_f64(yaml_lookup(content, "letterSpacing"));
    if (const YamlValue* wrap = yaml_lookup(content, "wrap"); wrap && wrap->untagged().is_bool())
      p.wrap = wrap->untagged().as_bool();
    p.box_width = width_over.value_or(width);
    p.element_id = "table-cell";
    p.paragraphs = text_paragraphs(*text, base, p.element_id);
    return layout_text_element(context, std::move(p));
  }
}

void fit_rows_to_text(RenderContext& context, PreparedTable& table, float visible_bottom) {
  if (table.rows == 0 || table.row_edges.size() != table.rows + 1) return;
  std::vector<float> heights(table.rows);
  for (std::size_t r = 0; r < table.rows; ++r) heights[r] = table.row_edges[r + 1] - table.row_edges[r];
  std::vector<std::pair<std::size_t, float>> spanning;  // cell, height it needs
  bool grew = false;
  // Cells are in row order. `top` is the least the row's top can be (rows spanned grow
  // later), so a row it puts below the visible part is below it at its exact height too.
  // The rows a visible row's cells span are fitted as well: those cells' height is exact.
  float top = 0;
  std::size_t exact_through = 0;
  std::size_t k = 0;
  for (std::size_t r = 0; r < table.rows && k < table.cells.size(); ++r) {
    const bool visible = top < visible_bottom;
    if (!visible && r >= exact_through) break;
    for (; k < table.cells.size() && table.cells[k].row <= r; ++k) {
      const TableCell& cell = table.cells[k];
      if (visible) exact_through = std::max(exact_through, std::size_t{cell.row} + cell.row_span);
      // A cell that shows no text is one line high, however narrow: laid out at
      // its own width its filler would break into lines no one sees.
      const std::string* shown = yaml_get_str(*table.cell_mappings[cell.index], "text");
      const bool blank = !shown || base::isBlank(strip_markup_tags(*shown));
      const std::optional<std::vector<TextGroup>> text =
          layout_cell_text(context, table, k, blank ? std::optional<float>(1e6f) : std::nullopt);
      if (!text) continue;
      float total = 0;
      for (const TextGroup& g : *text) total += g.height;
      std::optional<YamlValue> merged;
      const CellInsets insets = cell_insets(cell_text_content(*table.cell_mappings[cell.index], context.theme, merged));
      const float need = total + insets.top + insets.bottom;
      if (!std::isfinite(need)) continue;
      if (cell.row_span > 1 && cell.row + 1 < table.rows) {
        spanning.emplace_back(k, need);
      } else if (need > heights[cell.row]) {
        heights[cell.row] = need;
        grew = true;
      }
    }
    top += heights[r];
  }
  for (const auto& [k, need] : spanning) {
    const TableCell& cell = table.cells[k];
    const std::size_t last = std::min(std::size_t{cell.row} + cell.row_span, table.rows) - 1;
    float have = 0;
    for (std::size_t r = cell.row; r <= last; ++r) have += heights[r];
    if (need > have) {
      heights[last] += need - have;
      grew = true;
    }
  }
  if (!grew) return;
  for (std::size_t r = 0; r < table.rows; ++r) table.row_edges[r + 1] = table.row_edges[r] + heights[r];
}

void draw_cell_texts(Canvas& layer, RenderContext& context, const PreparedTable& table, const Transform& to_layer) {
  const float s = context.scale;
  FontSystem& fonts = text_font_system(context);
  const float a = table_left_allowance(table, context.theme);
  // Each cell is laid out as it is drawn and let go after: a large table never holds the
  // laid-out text of all its cells at once.
  for (std::size_t k = 0; k < table.cells.size(); ++k) {
    const TableCell& cell = table.cells[k];
    {
      // A cell wholly off the layer shows nothing: its text is not laid out.
      const float x = table.column_edges[cell.column], y = table.row_edges[cell.row];
      const Point at = to_layer.apply({x - a, y});
      const double left = std::round(double(at.x)), top = std::round(double(at.y));
      const double right = left + std::ceil(double(s) * (table.cell_right(cell) - x));
      const double bottom = top + std::ceil(double(s) * (table.cell_bottom(cell) - y));
      if (!(right > 0 && bottom > 0 && left < double(layer.width()) && top < double(layer.height()))) continue;
    }
    const std::optional<std::vector<TextGroup>> text = layout_cell_text(context, table, k);
    if (!text) continue;
    const std::vector<TextGroup>* groups = &*text;
    std::optional<YamlValue> merged;
    const YamlValue& content = cell_text_content(*table.cell_mappings[cell.index], context.theme, merged);
    const YamlValue* style = style_of(table, k);
    const float x = table.column_edges[cell.column], y = table.row_edges[cell.row];
    const float width = table.cell_right(cell) - x, height = table.cell_bottom(cell) - y;
    const std::optional<CellInsets> own = own_insets(content);
    const CellInsets insets = own.value_or(CellInsets{});
    if (!(width - insets.left - insets.right > 0) || !(height > 0)) continue;
    const double f = font_size_of(content, style);
    double L = f * yaml_as_f64(yaml_lookup(content, "lineHeight")).value_or(1.12);
    if (auto px = yaml_as_f64(yaml_lookup(content, "lineHeightPx"))) L = *px;
    // The default inset gives way in a row lower than one line; a cell's own
    // margins are kept.
    const float p = own ? own->top : float(std::min(3.6, std::max(0.0, (height - L) / 2)));
    const float H = height - p - (own ? own->bottom : p);
    if (!(H > 0)) continue;
    float total = 0;
    for (const TextGroup& g : *groups) total += g.height;
    std::string valign = "middle";
    const YamlValue* al = yaml_lookup(content, "align");
    if (!(al && al->untagged().is_sequence()) && style) al = yaml_lookup(*style, "align");
    if (al && al->untagged().is_sequence()) {
      const auto& items = al->untagged().items();
      if (items.size() >= 2 && items[1].untagged().is_string()) valign = items[1].untagged().as_string();
    }
    const float offset = valign == "middle" ? (H - total) / 2 : valign == "bottom" ? H - total : 0.0f;
    const float pw = std::ceil(s * width), ph = std::ceil(s * height);
    if (!(pw < float(kMaxPixmapSide)) || !(ph < float(kMaxPixmapSide))) continue;
    auto cell_layer = Pixmap::create(std::max<std::uint32_t>(std::uint32_t(pw), 1), std::max<std::uint32_t>(std::uint32_t(ph), 1));
    if (!cell_layer) continue;
    float y_acc = 0;
    for (const TextGroup& g : *groups) {
      if (g.buffer) {
        const Transform A = Transform::scale(s, s) * Transform::translate(g.margin_left + insets.left, p);
        const Transform B = A * Transform::scale(1 / s, 1 / s);
        std::vector<float> offsets;
        for (const LineBox& box : g.line_boxes) offsets.push_back(box.dy);
        BlockGlyphLists lists{&g.paragraph_top_margins, &g.justifications, &offsets, &g.span_backgrounds};
        std::vector<FormulaPlaceholder> placeholders;
        paint_block_glyphs(*g.buffer, fonts, *cell_layer, A, B, false, lists, s, offset + y_acc,
                           g.math_runs.empty() ? nullptr : &placeholders);
        paint_list_markers(g, fonts, *cell_layer, A, y_acc, offset, float(f), s,
                           false);
        const Point o = A.apply({0, 0});
        for (const MathRun& run : g.math_runs) {
          for (const FormulaPlaceholder& ph : placeholders) {
            if (ph.index != run.index) continue;
            PixmapCanvas canvas(*cell_layer);
            MathPlacement at;
            at.origin_x = float(std::lround(o.x));
            at.origin_y = float(std::lround(o.y));
            at.pen_x = ph.x + 4;
            at.baseline_y = ph.y;
            at.scale = s;
            draw_math(canvas, MathRunView{run.items, run.ascent_em, run.font_px}, at);
            break;
          }
        }
      }
      y_acc += g.height;
    }
    const Point at = to_layer.apply({x - a, y});
    layer.draw_pixmap(float(std::lround(at.x)), float(std::lround(at.y)), *cell_layer, {}, {}, nullptr);
  }
}

}  // namespace pptd::render
