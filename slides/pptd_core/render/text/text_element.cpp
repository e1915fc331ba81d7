#include "pptd_core/render/text/text_element.hpp"

#include <algorithm>
#include <cmath>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/colors.hpp"
#include "pptd_core/render/element_geometry.hpp"
#include "pptd_core/render/shadow.hpp"
#include "pptd_core/render/text/run_attrs.hpp"
#include "pptd_core/render/text/text_engine.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render {
namespace {

std::optional<bool> bool_at(const YamlValue& m, std::string_view key) {
  const YamlValue* v = yaml_lookup(m, key);
  if (v && v->untagged().is_bool()) return v->untagged().as_bool();
  return std::nullopt;
}

}  // namespace

const YamlValue* effective_text_content(const YamlValue& element, const YamlValue* theme,
                                       std::optional<YamlValue>& merged_style) {
  const YamlValue* content = yaml_get_mapping(element, "content");
  if (!content) return nullptr;
  const std::string* style = yaml_get_str(*content, "style");
  if (style && !style->empty() && (*style)[0] == '$' && theme) {
    if (const YamlValue* styles = yaml_get_mapping(*theme, "textStyles")) {
      if (const YamlValue* base = yaml_get_mapping(*styles, std::string_view(*style).substr(1))) {
        YamlValue& merged = merged_style.emplace(*base);
        for (const YamlPair& pair : content->pairs()) {
          if (pair.key.untagged().is_string()) merged.set(pair.key.untagged().as_string(), pair.value);
        }
        return &merged;
      }
    }
  }
  return &content->untagged();
}

std::optional<YamlValue> effective_text_content(const YamlValue& element, const YamlValue* theme) {
  std::optional<YamlValue> merged;
  const YamlValue* content = effective_text_content(element, theme, merged);
  if (!content) return std::nullopt;
  if (merged) return merged;
  return *content;
}

std::optional<TextContentKeys> read_text_content(const YamlValue& content, float box_width,
                                                 const std::string& element_id) {
  const std::string* text = yaml_get_str(content, "text");
  if (!text || text->empty()) return std::nullopt;
  TextContentKeys keys;
  keys.text = *text;  // a view: the content outlives its keys
  TextLayoutParams& p = keys.params;
  RunStyle& base = p.base;
  base.bold = bool_at(content, "bold").value_or(false);
  base.italic = bool_at(content, "italic");
  const std::string* color = yaml_get_str(content, "color");
  base.color = color ? *color : std::string("#333333");
  const auto size = yaml_as_f64(yaml_lookup(content, "fontSize"));
  base.font_size = size.value_or(16.0);
  p.font_size_given = size.has_value();
  const YamlValue* family = yaml_lookup(content, "fontFamily");
  base.font_family = primary_font_family(family);
  p.ea_family = east_asian_font_family(family);
  base.letter_spacing = yaml_as_f64(yaml_lookup(content, "letterSpacing"));
  if (auto lh = yaml_as_f64(yaml_lookup(content, "lineHeight"))) p.line_height_factor = *lh * 1.2;
  p.line_height_px = yaml_as_f64(yaml_lookup(content, "lineHeightPx"));
  if (const auto* align = yaml_get_seq(content, "align")) {
    if (!align->empty() && (*align)[0].untagged().is_string())
      p.align = parse_text_align((*align)[0].untagged().as_string());
    if (align->size() > 1 && (*align)[1].untagged().is_string()) {
      const std::string& v = (*align)[1].untagged().as_string();
      p.valign_middle = v == "middle";
      keys.valign_bottom = v == "bottom";
    }
  }
  p.margin_top = std::max(0.0f, float(yaml_as_f64(yaml_lookup(content, "marginTop")).value_or(0.0)));
  p.wrap = bool_at(content, "wrap").value_or(true);
  if (const std::string* dir = yaml_get_str(content, "textDirection")) p.upright_cjk = *dir == "verticalStacked";
  p.box_width = box_width;
  p.element_id = element_id;
  return keys;
}

std::vector<MarkupParagraph> text_paragraphs(std::string_view text, const RunStyle& base, std::string_view owner) {
  std::vector<MarkupParagraph> paragraphs = parse_rich_text(text, base);
  if (paragraphs.empty()) {
    MarkupParagraph p;
    p.runs.push_back({base, strip_markup_tags(text)});
    paragraphs.push_back(std::move(p));
  }
  // Laying text out costs by its length, and no page shows more than this much:
  // the rest is left out rather than taking minutes and gigabytes.
  std::size_t left = kMaxLaidOutTextBytes;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    auto& runs = paragraphs[i].runs;
    for (std::size_t j = 0; j < runs.size(); ++j) {
      std::string& t = runs[j].text;
      if (t.size() <= left) {
        left -= t.size();
        continue;
      }
      std::size_t cut = left;
      while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;  // whole characters only
      t.resize(cut);
      runs.resize(j + 1);
      paragraphs.resize(i + 1);
      log_warn(kTargetRender, "文本 " + std::string(owner) + " 超过 " + std::to_string(kMaxLaidOutTextBytes) +
                                  " 字节，其后部分未绘制（页面显示不下）");
      return paragraphs;
    }
  }
  return paragraphs;
}

PlacedText place_text(RenderContext& context, const YamlValue& content, const TextContentKeys& keys, float box_width,
                      float box_height) {
  PlacedText placed;
  TextPaintRecord& r = placed.record;
  TextLayoutParams params = keys.params;
  params.paragraphs = text_paragraphs(keys.text, params.base, params.element_id);
  r.groups = layout_text_element(context, std::move(params));
  float H = 0;
  placed.right = box_width;
  for (const TextGroup& g : r.groups) {
    H += g.height;
    placed.right = std::max(placed.right, g.margin_left + (g.buffer ? g.buffer->widest_line() : 0.0f));
    if (g.buffer) {
      for (const LayoutLine& line : g.buffer->layout_lines())
        if (const auto x = first_glyph_x(line)) placed.left = std::min(placed.left, g.margin_left + *x);
    }
  }
  r.content_height = H;
  r.valign_offset = keys.params.valign_middle ? (box_height - H) * 0.5f : keys.valign_bottom ? box_height - H : 0.0f;
  r.box_width = box_width;
  r.box_height = box_height;
  r.font_size = float(keys.params.base.font_size);
  if (const std::string* bg = yaml_get_str(content, "backgroundColor")) r.background = parse_color(*bg, context.theme);
  if (const YamlValue* gradient = yaml_get_mapping(content, "gradient")) r.gradient = *gradient;
  if (const YamlValue* shadow = yaml_get_mapping(content, "shadow")) {
    const std::string* c = yaml_get_str(*shadow, "color");
    if (auto colour = c ? parse_color(*c, context.theme) : std::nullopt) {
      TextShadow s;
      s.color = *colour;
      s.blur = std::max(0.0f, float(yaml_as_f64(yaml_lookup(*shadow, "blur")).value_or(0.0)));
      if (const auto* off = yaml_get_seq(*shadow, "offset")) {
        if (off->size() > 0) s.dx = float(yaml_as_f64(&(*off)[0]).value_or(0.0));
        if (off->size() > 1) s.dy = float(yaml_as_f64(&(*off)[1]).value_or(0.0));
      }
      r.shadow = s;
    }
  }
  return placed;
}

// Where the text of a flipped element goes: a flip moves the box, never mirrors the
// letters. A horizontal flip leaves the text as the rotation alone puts it; a vertical
// flip turns it half round, as it turns the box.
namespace {
YamlValue readable_text_placement(const YamlValue& element) {
  YamlValue placed = element.untagged();
  const auto [flip_h, flip_v] = read_flip(element);
  if (!flip_h && !flip_v) return placed;
  double rotation = yaml_as_f64(yaml_lookup(element, "rotation")).value_or(0.0);
  if (flip_v) rotation += 180;
  placed.erase("flip");
  placed.set("rotation", YamlValue::number(YamlNumber::from_float(rotation)));
  return placed;
}
// The element's layer over `visible` (the part of `full` that can be seen), which `at`
// then holds: text reaching far off the page (a deep formula, a huge rule) costs only
// what shows. None, with a warning, when it cannot be had; none without one when
// nothing of the element can be seen.
std::optional<Pixmap> layer_for(const PixelRect& full, const PixelRect& visible, PixelRect& at) {
  if (visible.width == 0 || visible.height == 0) return std::nullopt;
  if (auto layer = Pixmap::create(visible.width, visible.height)) {
    at = visible;
    return layer;
  }
  warn_once("layer-alloc", "元素图层 " + std::to_string(full.width) + "×" + std::to_string(full.height) +
                               " 像素无法分配，跳过");
  return std::nullopt;
}
}  // namespace

namespace {

struct TextColumns {
  std::uint32_t count = 1;
  float gap = 0;
};

TextColumns read_columns(const YamlValue& content) {
  TextColumns c;
  const auto n = yaml_as_f64(yaml_lookup(content, "columns"));
  if (n && *n >= 2 && *n <= 16) c.count = std::uint32_t(*n);
  const auto gap = yaml_as_f64(yaml_lookup(content, "columnGap"));
  if (gap && *gap > 0 && std::isfinite(*gap)) c.gap = float(*gap);
  return c;
}

// Where each column's text begins, in the laid-out text's own height: a column ends
// before the first line that would reach below the box, and the last takes the rest.
std::vector<float> column_starts(const std::vector<TextGroup>& groups, float box_height, std::uint32_t count) {
  std::vector<float> starts{0};
  float b = 0;
  for (const TextGroup& g : groups) {
    if (g.buffer) {
      const auto& lines = g.buffer->layout_lines();
      for (std::size_t k = 0; k < lines.size() && starts.size() < count; ++k) {
        float margins = 0;
        for (const auto& [p, m] : g.paragraph_top_margins)
          if (p <= lines[k].line_index) margins += m;
        float top = lines[k].top, height = lines[k].height;
        if (k < g.line_boxes.size()) top = g.line_boxes[k].top, height = g.line_boxes[k].height;
        top += b + margins;
        if (top + height - starts.back() > box_height + 0.01f && top > starts.back() + 0.01f) starts.push_back(top);
      }
    }
    b += g.height;
  }
  return starts;
}

// Text flowed into columns: each column is the laid-out text moved to its place and
// cut at its lines.
void paint_text_columns(Pixmap& target, RenderContext& context, const YamlValue& element, const TextPaintRecord& r,
                        float ox, float oy, const TextColumns& columns, const std::vector<float>& starts) {
  if (starts.size() < 2) {
    paint_text_element(target, context, element, r, ox, oy);
    return;
  }
  const Bounds b = read_bounds(element);
  const float scale = context.scale;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    auto part = Pixmap::create(target.width(), target.height());
    if (!part) return;
    const double x = b.x + double(k) * (double(r.box_width) + columns.gap);
    YamlValue moved = element.untagged();
    moved.set("bounds", YamlValue::sequence({YamlValue::number(YamlNumber::from_float(x)),
                                             YamlValue::number(YamlNumber::from_float(b.y - starts[k])),
                                             YamlValue::number(YamlNumber::from_float(r.box_width)),
                                             YamlValue::number(YamlNumber::from_float(b.height + starts[k]))}));
    paint_text_element(*part, context, moved, r, ox, oy);
    const double half_gap = columns.gap * 0.5;
    const long x0 = long(std::floor((x - half_gap) * scale + ox)), x1 = long(std::ceil((x + r.box_width + half_gap) * scale + ox));
    const long y0 = long(std::floor(b.y * scale + oy));
    const long y1 = k + 1 < starts.size() ? long(std::ceil((b.y + starts[k + 1] - starts[k]) * scale + oy)) : LONG_MAX;
    std::uint32_t* words = part->words();
    const long W = long(part->width()), H = long(part->height());
    for (long yy = 0; yy < H; ++yy)
      for (long xx = 0; xx < W; ++xx)
        if (yy < y0 || yy >= y1 || xx < x0 || xx >= x1) words[std::size_t(yy) * std::size_t(W) + std::size_t(xx)] = 0;
    PixmapCanvas(target).draw_pixmap(0, 0, *part, {1, BlendMode::SourceOver, FilterQuality::Nearest}, {}, nullptr);
  }
}

void draw_horizontal_text(Canvas& page, const YamlValue& element, const YamlValue* content, RenderContext& context);

}  // namespace

// Vertical text is laid out in the box turned a quarter round (its lines run down the
// box) and turned back as it is composited: a quarter to the right for "vertical" and
// East Asian stacking, to the left for "vertical270".
void draw_text_element(Canvas& page, const YamlValue& element, RenderContext& context) {
  std::optional<YamlValue> merged_style;
  const YamlValue* content = effective_text_content(element, context.theme, merged_style);
  const std::string* dir = content && content->is_mapping() ? yaml_get_str(*content, "textDirection") : nullptr;
  const double turn = !dir ? 0 : *dir == "vertical270" ? 270 : (*dir == "vertical" || *dir == "verticalStacked") ? 90 : 0;
  if (turn == 0) {
    draw_horizontal_text(page, element, content, context);
    return;
  }
  const Bounds b = read_bounds(element);
  YamlValue turned = element.untagged();
  const double cx = b.x + b.width / 2, cy = b.y + b.height / 2;
  turned.set("bounds", YamlValue::sequence({YamlValue::number(YamlNumber::from_float(cx - b.height / 2)),
                                            YamlValue::number(YamlNumber::from_float(cy - b.width / 2)),
                                            YamlValue::number(YamlNumber::from_float(b.height)),
                                            YamlValue::number(YamlNumber::from_float(b.width))}));
  const double rotation = yaml_as_f64(yaml_lookup(element, "rotation")).value_or(0.0) + turn;
  turned.set("rotation", YamlValue::number(YamlNumber::from_float(std::fmod(rotation, 360.0))));
  draw_horizontal_text(page, turned, content, context);
}

namespace {

// `content` is the element's text keys, a theme style's merged under them.
void draw_horizontal_text(Canvas& page, const YamlValue& element, const YamlValue* content, RenderContext& context) {
  if (!content || !content->is_mapping()) return;
  const Bounds bounds = read_bounds(element);
  const float w = float(bounds.width), h = float(bounds.height);
  if (!(w > 0) || !(h > 0)) return;
  const std::string* id = yaml_get_str(element, "elementId");
  const TextColumns columns = read_columns(*content);
  // Columns share the box's width less the gaps between them.
  const float column_width =
      columns.count > 1 ? std::max((w - columns.gap * float(columns.count - 1)) / float(columns.count), 1.0f) : w;
  auto keys = read_text_content(*content, column_width, id ? *id : std::string("?"));
  if (!keys) return;
  PlacedText placed = place_text(context, *content, *keys, column_width, h);
  std::vector<float> starts;
  if (columns.count > 1) {
    starts = column_starts(placed.record.groups, h, columns.count);
    // Flowed text fills its columns from the top.
    placed.record.valign_offset = 0;
    placed.right = std::max(placed.right, w);
  }
  const TextPaintRecord& r = placed.record;
  // A line wider than the box that is centred or right-aligned reaches out on the left too.
  const GeometryExtent extent{placed.left, std::min(r.valign_offset, 0.0f), placed.right,
                              std::max(r.valign_offset + r.content_height, h)};
  float opacity = float(yaml_as_f64(yaml_lookup(element, "opacity")).value_or(1.0));
  opacity = std::isnan(opacity) ? 1.0f : std::clamp(opacity, 0.0f, 1.0f);
  const float scale = context.scale;
  const bool turned = has_rotation_or_flip(element);
  // The letters are never mirrored: the layer covers where they are drawn, which for a
  // flipped element is not the mirrored box.
  const std::optional<YamlValue> placement =
      turned ? std::optional<YamlValue>(readable_text_placement(element)) : std::nullopt;
  const YamlValue& shown = placement ? *placement : element;
  const PixelRect full = element_visual_bounds(shown, extent, scale);
  if (full.width == 0 || full.height == 0) return;
  // The layer keeps only what can show on the page, with room for the shadow to reach in.
  const auto margin = std::int64_t(std::ceil(element_bounds_margin(shown, scale)));
  const PixelRect on_page =
      clip_pixel_rect(full, -margin, -margin, std::int64_t(page.width()) + margin, std::int64_t(page.height()) + margin);
  PixelRect outer = full;
  std::optional<Pixmap> layer = layer_for(full, on_page, outer);
  if (!layer) return;
  if (turned) {
    YamlValue clone = element.untagged();
    clone.erase("rotation");
    clone.erase("flip");
    const PixelRect inner_full = element_visual_bounds(clone, extent, scale);
    const Transform te = element_transform(shown, {}, scale, -float(outer.x), -float(outer.y));
    // The upright text the outer layer can show: its rectangle mapped back, a pixel wider
    // for the filter.
    PixelRect needed = inner_full;
    if (auto back = te.invert()) {
      const Transform to_inner = element_transform(clone, {}, scale, 0, 0) * *back;
      float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
      for (const Point c : {Point{0, 0}, Point{float(outer.width), 0}, Point{0, float(outer.height)},
                            Point{float(outer.width), float(outer.height)}}) {
        const Point p = to_inner.apply(c);
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
      }
      if (std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))
        needed = clip_pixel_rect(inner_full, std::int64_t(std::floor(x0)) - 2, std::int64_t(std::floor(y0)) - 2,
                                 std::int64_t(std::ceil(x1)) + 2, std::int64_t(std::ceil(y1)) + 2);
    }
    PixelRect inner = inner_full;
    auto upright = layer_for(inner_full, needed, inner);
    if (!upright) return;
    paint_text_columns(*upright, context, clone, r, -float(inner.x), -float(inner.y), columns, starts);
    const Transform tc = element_transform(clone, {}, scale, -float(inner.x), -float(inner.y));
    if (auto inv = tc.invert()) {
      PixmapCanvas lc(*layer);
      lc.draw_pixmap(0, 0, *upright, {1, BlendMode::SourceOver, FilterQuality::Bilinear}, te * *inv, nullptr);
    }
  } else {
    paint_text_columns(*layer, context, element, r, -float(outer.x), -float(outer.y), columns, starts);
  }
  if (const YamlValue* shadow = yaml_get_mapping(element, "shadow")) {
    if (auto shadowed = draw_element_shadow(*shadow, *layer, context.theme, scale)) layer = std::move(shadowed);
  }
  page.draw_pixmap(float(outer.x), float(outer.y), *layer, {opacity, BlendMode::SourceOver, FilterQuality::Nearest},
                   {}, nullptr);
}

}  // namespace

}  // namespace pptd::render
