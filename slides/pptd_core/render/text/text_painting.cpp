#include "pptd_core/render/text/text_painting.hpp"

#include <algorithm>
#include <cmath>

#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/element_geometry.hpp"
#include "pptd_core/render/fills.hpp"
#include "pptd_core/render/shadow.hpp"
#include "pptd_core/render/text/inline_math_drawing.hpp"
#include "pptd_core/render/text/run_attrs.hpp"
#include "pptd_core/render/text/text_engine.hpp"

namespace pptd::render {
namespace {

// The right end of the first line of engine line `n`, where a right-to-left line starts.
std::optional<float> first_line_right(const TextBuffer& buffer, FontSystem& fonts, std::uint64_t n) {
  const auto& lines = buffer.layout_lines();
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].line_index != n) continue;
    std::optional<LayoutLine> again;
    if (lines[k].released) again = buffer.placed_line(fonts, k);
    const LayoutLine& line = again ? *again : lines[k];
    std::optional<float> right;
    for (const LayoutGlyph& g : line.glyphs) right = std::max(right.value_or(g.x + g.w), g.x + g.w);
    return right;
  }
  return std::nullopt;
}

// A marker sits just before its item's first line, half an em clear of it: an item
// indented by its margin keeps its marker beside it instead of at the box's edge.
// It never goes further left than the margin's own offset puts it. A right-to-left
// item's marker is mirrored: right of where its first line starts, as it is aligned.
float marker_x(const ListMarker& marker, const TextBuffer& shaped, float font_size, const TextGroup& g,
               FontSystem& fonts) {
  float width = 0;
  for (const LayoutLine& line : shaped.layout_lines()) width = std::max(width, line.width);
  if (!marker.rtl) return std::max(marker.x_offset, -(width + 0.5f * font_size));
  // A line the painter stretches reaches the text's right edge.
  const float edge = marker.x_offset - g.margin_right - 3.6f;
  const bool stretched = std::any_of(g.justifications.begin(), g.justifications.end(),
                                     [&](const JustificationEntry& j) { return j.line == marker.paragraph; });
  std::optional<float> start;
  if (!stretched && g.buffer) start = first_line_right(*g.buffer, fonts, marker.paragraph);
  return std::min(marker.x_offset - width, start.value_or(edge) + 0.5f * font_size);
}

float margins_through(const TextGroup& g, std::uint64_t n) {
  float m = 0;
  for (const auto& [p, v] : g.paragraph_top_margins)
    if (p <= n) m += v;
  return m;
}

void draw_inline_formula(Pixmap& surface, const MathRun& run, bool solid_white, float origin_x, float origin_y,
                         float pen_x, float baseline_y, float scale) {
  PixmapCanvas canvas(surface);
  MathPlacement at;
  at.origin_x = origin_x;
  at.origin_y = origin_y;
  at.pen_x = pen_x;
  at.baseline_y = baseline_y;
  at.scale = scale;
  at.solid_white = solid_white;
  draw_math(canvas, MathRunView{run.items, run.ascent_em, run.font_px}, at);
}

}  // namespace

std::optional<std::pair<float, float>> engine_line_extent(const TextGroup& group, std::uint64_t n) {
  if (!group.buffer) return std::nullopt;
  std::optional<std::pair<float, float>> out;
  const auto& lines = group.buffer->layout_lines();
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].line_index != n) continue;
    float top, bottom;
    if (!group.line_boxes.empty()) {
      if (k >= group.line_boxes.size()) continue;
      top = group.line_boxes[k].top;
      bottom = top + group.line_boxes[k].height;
    } else {
      top = std::min(lines[k].top, lines[k].top + lines[k].height);
      bottom = std::max(lines[k].top, lines[k].top + lines[k].height);
    }
    if (!out) {
      out = std::make_pair(top, bottom);
    } else {
      out->first = std::min(out->first, top);
      out->second = std::max(out->second, bottom);
    }
  }
  return out;
}

void paint_list_markers(const TextGroup& g, FontSystem& fonts, Pixmap& surface, const Transform& A,
                        float group_top, float y_offset, float font_size, float scale, bool mask_mode) {
  for (const ListMarker& marker : g.list_markers) {
    const auto extent = engine_line_extent(g, marker.paragraph);
    if (!extent) continue;
    TextBuffer buffer(font_size, marker.line_height);
    buffer.set_spans({{marker.text, marker.attrs}}, marker.attrs);
    buffer.shape(fonts);
    const Transform A2 = A * Transform::translate(marker_x(marker, buffer, font_size, g, fonts),
                                                  group_top + extent->first + margins_through(g, marker.paragraph));
    const Transform B2 = A2 * Transform::scale(1 / scale, 1 / scale);
    paint_block_glyphs(buffer, fonts, surface, A2, B2, mask_mode, {}, scale, y_offset, nullptr);
  }
}

void paint_text_element(Pixmap& target, RenderContext& context, const YamlValue& element,
                        const TextPaintRecord& record, float neg_x, float neg_y) {
  const float scale = context.scale;
  FontSystem& fonts = text_font_system(context);
  const Transform E = element_transform(element, {}, scale, neg_x, neg_y);
  if (record.background)
    fill_rect_transformed(target, E, *record.background, 0, 0, record.box_width, record.box_height);
  // Paragraph backgrounds, straight into the target.
  float b = 0;
  for (const TextGroup& g : record.groups) {
    for (const auto& [n, colour] : g.paragraph_backgrounds) {
      if (!colour || !g.buffer) continue;
      const auto extent = engine_line_extent(g, n);
      if (!extent) continue;
      const float M = margins_through(g, n);
      const float top = M + extent->first, bottom = M + extent->second;
      if (!(top < bottom)) continue;
      const float left = g.margin_left;
      const float right = left + std::max(record.box_width - g.margin_left - g.margin_right, 1.0f);
      fill_rect_transformed(target, E, *colour, left, record.valign_offset + b + top, right - left, bottom - top);
    }
    b += g.height;
  }
  // A gradient that gives no paint leaves the text in its own colours.
  std::optional<Paint> gradient;
  if (record.gradient && std::isfinite(record.box_width) && std::isfinite(record.content_height) &&
      record.box_width >= 0 && record.content_height >= 0)
    gradient = parse_fill_paint(*record.gradient, context.theme, false, record.box_width, record.content_height);
  const bool mask_mode = gradient.has_value();
  std::optional<Pixmap> layer;
  if (gradient || record.shadow) layer = Pixmap::create(target.width(), target.height());
  Pixmap& surface = layer ? *layer : target;

  b = 0;
  for (const TextGroup& g : record.groups) {
    if (!g.buffer) {
      b += g.height;
      continue;
    }
    const Transform A = E * Transform::translate(g.margin_left, 0);
    const Transform B = A * Transform::scale(1 / scale, 1 / scale);
    std::vector<float> offsets;
    for (const LineBox& box : g.line_boxes) offsets.push_back(box.dy);
    BlockGlyphLists lists{&g.paragraph_top_margins, &g.justifications, &offsets, &g.span_backgrounds};
    std::vector<FormulaPlaceholder> placeholders;
    paint_block_glyphs(*g.buffer, fonts, surface, A, B, mask_mode, lists, scale, record.valign_offset + b,
                       g.math_runs.empty() ? nullptr : &placeholders);
    paint_list_markers(g, fonts, surface, A, b, record.valign_offset, record.font_size, scale, mask_mode);
    const Point o = A.apply({0, 0});
    for (const MathRun& run : g.math_runs) {
      auto ph = std::find_if(placeholders.begin(), placeholders.end(),
                             [&](const FormulaPlaceholder& p) { return p.index == run.index; });
      if (ph == placeholders.end()) continue;
      draw_inline_formula(surface, run, mask_mode, float(std::lround(o.x)), float(std::lround(o.y)), ph->x + 4.0f,
                          ph->y, scale);
    }
    b += g.height;
  }
  if (!layer) return;
  PixmapCanvas out(target);
  if (record.shadow) {
    if (auto blurred = blur_shadow_alpha(*layer, record.shadow->color, scale * record.shadow->blur * 0.5f)) {
      out.draw_pixmap(float(std::lround(scale * record.shadow->dx)), float(std::lround(scale * record.shadow->dy)),
                      *blurred, {}, {}, nullptr);
    }
  }
  if (!gradient) {
    out.draw_pixmap(0, 0, *layer, {}, {}, nullptr);
    return;
  }
  auto filled = Pixmap::create(target.width(), target.height());
  auto mask = Mask::create(target.width(), target.height());
  if (!filled || !mask) return;
  {
    PixmapCanvas fc(*filled);
    fc.fill_rect({0, 0, record.box_width, record.content_height}, *gradient,
                 E * Transform::translate(0, record.valign_offset), nullptr);
  }
  const std::uint32_t* words = layer->words();
  for (std::size_t i = 0; i < mask->data().size(); ++i) mask->data()[i] = std::uint8_t(words[i] >> 24);
  filled->apply_mask(*mask);
  out.draw_pixmap(0, 0, *filled, {}, {}, nullptr);
}

}  // namespace pptd::render
