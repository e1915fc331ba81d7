#include "pptd_core/render/text/table_cell_text.hpp"

#include <algorithm>
#include <cmath>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/table_drawing.hpp"
#include "pptd_core/render/text/glyph_painting.hpp"
#include "pptd_core/render/text/inline_math_drawing.hpp"
#include "pptd_core/render/text/run_attrs.hpp"
#include "pptd_core/render/text/text_element.hpp"
#include "pptd_core/render/text/text_layout.hpp"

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
  return k < t.cell_styles.size() && t.cell_styles[k] ? &*t.cell_styles[k] : nullptr;
}

}  // namespace

YamlValue resolve_cell_text_style(const YamlValue& cell, const YamlValue* theme) {
  const std::string* name = yaml_get_str(cell, "textStyle");
  if (name && !name->empty() && (*name)[0] == '$' && theme) {
    if (const YamlValue* styles = yaml_get_mapping(*theme, "textStyles")) {
      if (const YamlValue* base = yaml_get_mapping(*styles, std::string_view(*name).substr(1))) {
        YamlValue merged = *base;
        for (const YamlPair& pair : cell.untagged().pairs())
          if (pair.key.untagged().is_string()) merged.set(pair.key.untagged().as_string(), pair.value);
        return merged;
      }
    }
  }
  return cell.untagged();
}

CellTexts layout_cell_texts(RenderContext& context, const PreparedTable& table) {
  CellTexts out(table.cells.size());
  for (std::size_t k = 0; k < table.cells.size(); ++k) out[k] = layout_cell_text(context, table, k);
  return out;
}

std::optional<std::vector<TextGroup>> layout_cell_text(RenderContext& context, const PreparedTable& table,
                                                        std::size_t k) {
  {
    const TableCell& cell = table.cells[k];
    if (cell.index >= table.cell_mappings.size() || !table.cell_mappings[cell.index]) return std::nullopt;
    const float width = table.cell_right(cell) - table.column_edges[cell.column] - 14.4f;
    if (!(width > 0)) return std::nullopt;
    const YamlValue content = resolve_cell_text_style(*table.cell_mappings[cell.index], context.theme);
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
    p.box_width = width;
    p.element_id = "table-cell";
    p.paragraphs = text_paragraphs(*text, base);
    return layout_text_element(context, std::move(p));
  }
}

void draw_cell_texts(Canvas& layer, RenderContext& context, const PreparedTable& table, const Transform& to_layer) {
  const float s = context.scale;
  FontSystem& fonts = text_font_system(context);
  const float a = table_left_allowance(table, context.theme);
  // Each cell is laid out as it is drawn and let go after: a large table never holds the
  // laid-out text of all its cells at once.
  for (std::size_t k = 0; k < table.cells.size(); ++k) {
    const std::optional<std::vector<TextGroup>> text = layout_cell_text(context, table, k);
    if (!text) continue;
    const std::vector<TextGroup>* groups = &*text;
    const TableCell& cell = table.cells[k];
    const YamlValue content = resolve_cell_text_style(*table.cell_mappings[cell.index], context.theme);
    const YamlValue* style = style_of(table, k);
    const float x = table.column_edges[cell.column], y = table.row_edges[cell.row];
    const float width = table.cell_right(cell) - x, height = table.cell_bottom(cell) - y;
    if (!(width - 14.4f > 0) || !(height > 0)) continue;
    const YamlValue* size = pick(content, style, "fontSize", &YamlValue::is_number);
    const double f = size ? yaml_as_f64(size).value_or(16.0) : 16.0;
    double L = f * yaml_as_f64(yaml_lookup(content, "lineHeight")).value_or(1.12);
    if (auto px = yaml_as_f64(yaml_lookup(content, "lineHeightPx"))) L = *px;
    const float p = float(std::min(3.6, std::max(0.0, (height - L) / 2)));
    const float H = height - 2 * p;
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
        const Transform A = Transform::scale(s, s) * Transform::translate(g.margin_left + 7.2f, p);
        const Transform B = A * Transform::scale(1 / s, 1 / s);
        std::vector<float> offsets;
        for (const LineBox& box : g.line_boxes) offsets.push_back(box.dy);
        BlockGlyphLists lists{&g.paragraph_top_margins, &g.justifications, &offsets, &g.span_backgrounds};
        std::vector<FormulaPlaceholder> placeholders;
        paint_block_glyphs(*g.buffer, fonts, *cell_layer, A, B, false, lists, s, offset + y_acc,
                           g.math_runs.empty() ? nullptr : &placeholders);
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
