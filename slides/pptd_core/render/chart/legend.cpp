#include "pptd_core/render/chart/legend.hpp"

#include <algorithm>
#include <cmath>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/colors.hpp"

namespace pptd::render::chart {

namespace {

constexpr float kSwatch = 10;
constexpr float kInset = 5;
constexpr float kGap = 8;
constexpr float kNameOffset = 15;

Stroke plain_stroke(float width) {
  Stroke s;
  s.width = width;
  s.miter_limit = 4;
  return s;
}

}  // namespace

LegendOptions read_legend_options(const YamlValue* legend, std::vector<LegendItem> items, const YamlValue* theme) {
  LegendOptions out;
  out.items = std::move(items);
  if (!legend) return out;
  const YamlValue& v = legend->untagged();
  if (v.is_bool()) {
    if (!v.as_bool()) out.shown = false;
    return out;
  }
  if (!v.is_mapping()) return out;
  if (const YamlValue* show = yaml_lookup(v, "show"); show && show->is_bool() && !show->as_bool()) out.shown = false;
  if (const std::string* p = yaml_get_str(v, "position")) {
    out.position = *p == "top"     ? LegendPosition::Top
                   : *p == "left"  ? LegendPosition::Left
                   : *p == "right" ? LegendPosition::Right
                                   : LegendPosition::Bottom;
  }
  if (const std::string* c = yaml_get_str(v, "color")) out.color = parse_color(*c, theme).value_or(out.color);
  if (auto size = yaml_as_f64(yaml_lookup(v, "fontSize"))) out.font_size = float(*size);
  return out;
}

Path swatch_path(float x, float y) {
  constexpr float r = 2.5f, k = 1.3807499f, s = kSwatch;
  Path p;
  p.move_to(x + r, y);
  p.line_to(x + s - r, y);
  p.cubic_to(x + s - r + k, y, x + s, y + r - k, x + s, y + r);
  p.line_to(x + s, y + s - r);
  p.cubic_to(x + s, y + s - r + k, x + s - r + k, y + s, x + s - r, y + s);
  p.line_to(x + r, y + s);
  p.cubic_to(x + r - k, y + s, x, y + s - r + k, x, y + s - r);
  p.line_to(x, y + r);
  p.cubic_to(x, y + r - k, x + r - k, y, x + r, y);
  p.close();
  return p;
}

std::optional<Path> marker_path(MarkerShape shape, float x, float y, float s) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(s)) return std::nullopt;
  const float e = s / 2;
  Path p;
  switch (shape) {
    case MarkerShape::Circle:
      p.add_oval({x - e, y - e, s, s});
      break;
    case MarkerShape::Square:
      p.add_rect({x - e, y - e, s, s});
      break;
    case MarkerShape::Diamond:
      p.move_to(x - e, y);
      p.line_to(x, y - e);
      p.line_to(x + e, y);
      p.line_to(x, y + e);
      p.close();
      break;
    case MarkerShape::Triangle:
      p.move_to(x, y - e);
      p.line_to(x + e, y + e);
      p.line_to(x - e, y + e);
      p.close();
      break;
  }
  return p;
}

void draw_marker(Canvas& layer, const Transform& t, std::optional<Color> fill, const std::optional<MarkerBorder>& border,
                 MarkerShape shape, float x, float y, float size) {
  auto path = marker_path(shape, x, y, size);
  if (!path) return;
  if (fill) layer.fill_path(*path, Paint{Shader::solid(*fill)}, FillRule::NonZero, t, nullptr);
  if (border) layer.stroke_path(*path, Paint{Shader::solid(border->color)}, plain_stroke(border->width), t, nullptr);
}

float marker_reach(float size, const std::optional<MarkerBorder>& border) {
  // A triangle's apex, the sharpest corner, reaches 1.12 border widths past its point.
  return size / 2 + (border ? 1.2f * border->width : 0);
}

MarkerStamps::MarkerStamps(const Transform& to_layer, float reach, std::size_t count, Draw draw)
    : to_layer_(to_layer), draw_(std::move(draw)) {
  constexpr float kLargest = 48;  // half a stamp's side, in pixels
  const float rx = reach * std::abs(to_layer.sx), ry = reach * std::abs(to_layer.sy);
  stamped_ = count >= kFrom && to_layer.kx == 0 && to_layer.ky == 0 && to_layer.sx != 0 && to_layer.sy != 0 &&
             to_layer.is_finite() && std::isfinite(reach) && reach > 0 && rx <= kLargest && ry <= kLargest;
  // A pixel for the edge's anti-aliasing and one for the phase. Only a stamped size is
  // known to be small and finite enough to become an int.
  if (stamped_) {
    half_w_ = int(std::ceil(rx)) + 2;
    half_h_ = int(std::ceil(ry)) + 2;
  }
}

void MarkerStamps::draw_at(Canvas& layer, float x, float y) {
  const Point at = to_layer_.apply({x, y});
  if (!stamped_ || !std::isfinite(at.x) || !std::isfinite(at.y) || std::abs(at.x) > 1e7f || std::abs(at.y) > 1e7f) {
    draw_(layer, to_layer_, x, y);
    return;
  }
  // The centre as whole pixels and the nearest quarter of one.
  const float qx = std::round(at.x * kPhases), qy = std::round(at.y * kPhases);
  const float px = std::floor(qx / kPhases), py = std::floor(qy / kPhases);
  const int fx = int(qx - px * kPhases), fy = int(qy - py * kPhases);
  std::optional<Pixmap>& stamp = stamps_[std::size_t(fy * kPhases + fx)];
  if (!stamp) {
    stamp = Pixmap::create(std::uint32_t(2 * half_w_), std::uint32_t(2 * half_h_));
    if (!stamp) {
      draw_(layer, to_layer_, x, y);
      return;
    }
    PixmapCanvas canvas(*stamp);
    const Transform place{to_layer_.sx, 0, 0, to_layer_.sy, float(half_w_) + float(fx) / kPhases,
                          float(half_h_) + float(fy) / kPhases};
    draw_(canvas, place, 0, 0);
  }
  layer.draw_pixmap(px - float(half_w_), py - float(half_h_), *stamp, PixmapPaint{}, Transform::identity(), nullptr);
}

void draw_marker_fill(Canvas& layer, const Transform& t, MarkerShape shape, const ChartFill& fill,
                      const std::optional<MarkerBorder>& border, float x, float y, float s) {
  if (const auto* solid = std::get_if<SolidFill>(&fill)) {
    draw_marker(layer, t, solid->color, border, shape, x, y, s);
    return;
  }
  if (auto path = marker_path(shape, s / 2, s / 2, s)) {
    if (auto paint = chart_fill_paint(fill, s, s)) {
      layer.fill_path(*path, *paint, FillRule::NonZero, t * Transform::translate(x - s / 2, y - s / 2), nullptr);
    }
  }
  if (border) draw_marker(layer, t, std::nullopt, border, shape, x, y, s);
}

namespace {

// Rows of a top or bottom legend, (first item, width) each. As in office suites the
// legend takes at most half the chart's height; entries past its last row are left
// out, so a legend of thousands neither covers the chart nor costs its text.
struct LegendRows {
  std::vector<std::pair<std::size_t, float>> lines;
  std::size_t end = 0;  // one past the last entry they hold
};

LegendRows legend_rows(const std::vector<float>& widths, float W, float H, float h) {
  LegendRows out;
  const float room = W - 10;
  const std::size_t most = std::size_t(std::max(1.0f, std::floor((H * 0.5f - 10 + kGap) / (h + kGap))));
  for (; out.end < widths.size(); ++out.end) {
    const float w = widths[out.end];
    if (!out.lines.empty() && out.lines.back().second + kGap + w <= room) {
      out.lines.back().second += kGap + w;
    } else if (out.lines.size() < most) {
      out.lines.push_back({out.end, w});
    } else {
      break;
    }
  }
  return out;
}

}  // namespace

float legend_extra_height(const ChartCall& call, const LegendOptions& legend, const ChartFontFamily& family, float W,
                          float H) {
  if (!legend.shown || legend.items.empty()) return 0;
  if (legend.position != LegendPosition::Top && legend.position != LegendPosition::Bottom) return 0;
  const ChartTextStyle style{family, legend.color, legend.font_size, false};
  std::vector<float> widths;
  for (const auto& item : legend.items) widths.push_back(call.text.measure(item.name, style) + kNameOffset);
  const float h = std::max(legend.font_size, 10.0f);
  const std::size_t rows = legend_rows(widths, W, H, h).lines.size();
  return rows > 1 ? float(rows - 1) * (h + kGap) : 0;
}

void draw_legend(const ChartCall& call, const LegendOptions& legend, const ChartFontFamily& family, bool has_title,
                 float W, float H) {
  if (!legend.shown || legend.items.empty()) return;
  const ChartTextStyle style{family, legend.color, legend.font_size, false};
  std::vector<float> widths;
  for (const auto& item : legend.items) widths.push_back(call.text.measure(item.name, style) + kNameOffset);
  const float h = std::max(legend.font_size, 10.0f);
  const bool row = legend.position == LegendPosition::Top || legend.position == LegendPosition::Bottom;
  float box_w = 0, box_h = 0;
  // A row legend wider than the chart wraps onto further rows, each centred.
  std::vector<std::pair<std::size_t, float>> lines;  // (first item, width) of each row
  std::size_t shown = legend.items.size();
  if (row) {
    LegendRows rows = legend_rows(widths, W, H, h);
    lines = std::move(rows.lines);
    shown = rows.end;
    for (const auto& line : lines) box_w = std::max(box_w, line.second);
    box_h = float(lines.size()) * h + kGap * float(lines.size() - 1);
  } else {
    // A column taller than the chart shows the entries that fit, from the first,
    // rather than being cut at both ends.
    const std::size_t fit = std::size_t(std::max(1.0f, std::floor((H - 10 + kGap) / (h + kGap))));
    shown = std::min(legend.items.size(), fit);
    box_w = *std::max_element(widths.begin(), widths.begin() + std::ptrdiff_t(shown));
    box_h = float(shown) * h + kGap * float(shown - 1);
  }
  const float bw = box_w + 10, bh = box_h + 10;
  float bx = 0, by = 0;
  switch (legend.position) {
    case LegendPosition::Top:
      bx = (W - bw) / 2, by = has_title ? 30 : 0;
      break;
    case LegendPosition::Bottom:
      bx = (W - bw) / 2, by = H - bh;
      break;
    case LegendPosition::Left:
      bx = 0, by = (H - bh) / 2;
      break;
    case LegendPosition::Right:
      bx = W - bw, by = (H - bh) / 2;
      break;
  }
  const float o = (h - kSwatch) / 2;
  float px = bx + kInset, py = by + kInset + o;
  std::size_t next_line = 0;
  for (std::size_t i = 0; i < shown; ++i) {
    if (row && next_line < lines.size() && lines[next_line].first == i) {
      px = bx + kInset + (box_w - lines[next_line].second) / 2;
      if (next_line > 0) py += h + kGap;
      ++next_line;
    }
    // Entries beyond the chart's box cannot show; a legend of thousands stays cheap.
    const bool outside = py + h < 0 || py > H;
    if (outside) {
      if (row) px += widths[i] + kGap;
      else py += h + kGap;
      continue;
    }
    const LegendItem& item = legend.items[i];
    if (const auto* box = std::get_if<BoxSwatch>(&item.swatch)) {
      if (auto paint = chart_fill_paint(box->fill, kSwatch, kSwatch)) {
        call.layer.fill_path(swatch_path(0, 0), *paint, FillRule::NonZero,
                             call.to_layer * Transform::translate(px, py), nullptr);
      }
      if (box->border) {
        call.layer.stroke_path(swatch_path(px, py), Paint{Shader::solid(box->border->color)},
                               plain_stroke(box->border->width), call.to_layer, nullptr);
      }
    } else {
      const auto& line = std::get<LineSwatch>(item.swatch);
      Path seg;
      seg.move_to(px, py + 5);
      seg.line_to(px + 10, py + 5);
      Stroke stroke = plain_stroke(line.width);
      if (!line.dash.empty()) stroke.dash = Dash::make(line.dash, 0);
      call.layer.stroke_path(seg, Paint{Shader::solid(line.color)}, stroke, call.to_layer, nullptr);
      if (line.marker) {
        draw_marker_fill(call.layer, call.to_layer, line.marker->shape, line.marker->fill, line.marker->border, px + 5,
                         py + 5, 8);
      } else {
        draw_marker(call.layer, call.to_layer, Color{1, 1, 1, 1}, MarkerBorder{line.color, 2}, MarkerShape::Circle,
                    px + 5, py + 5, 8);
      }
    }
    call.text.draw(call.layer, call.to_layer, item.name, style, HAlign::Left, VAlign::Middle, px + kNameOffset,
                   py + 5);
    if (row) {
      px += widths[i] + kGap;
    } else {
      py += h + kGap;
    }
  }
}

}  // namespace pptd::render::chart
