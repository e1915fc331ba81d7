#include "pptd_core/render/chart/bar_series.hpp"

#include <algorithm>
#include <cmath>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/chart/bar_style.hpp"
#include "pptd_core/render/chart/chart_cells.hpp"
#include "pptd_core/render/colors.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render::chart {

namespace {

const Color kRising{117 / 255.0f, 204 / 255.0f, 156 / 255.0f, 1};
const Color kFalling{238 / 255.0f, 102 / 255.0f, 102 / 255.0f, 1};
const Color kDarkLabel{0.2f, 0.2f, 0.2f, 1};

struct Slot {
  SeriesKind first_kind;
  std::optional<std::string> stack;
  std::vector<std::size_t> members;
};

std::pair<float, float> layout_of(const CartesianFrame& frame, const CartesianSeries& s, std::size_t index) {
  auto it = frame.bars.find({s.x_axis, s.y_axis});
  if (it == frame.bars.end()) return {0, 0};
  auto off = it->second.offsets.find(index);
  return {it->second.thickness, off == it->second.offsets.end() ? 0.0f : off->second};
}

}  // namespace

BarPayload read_bar_payload(const YamlValue& series, const Color& color, const YamlValue* theme) {
  BarPayload out{{read_chart_fill(yaml_lookup(series, "fill"), color, theme), std::nullopt}};
  if (const YamlValue* border = yaml_get_mapping(series, "border")) out.style.border = read_line_style(border, theme);
  return out;
}

WaterfallPayload read_waterfall_payload(const YamlValue& series, const ChartData& data,
                                        const std::vector<const YamlValue*>& rows, const Color& color,
                                        std::size_t position, const YamlValue* theme) {
  WaterfallPayload out;
  const Color rising_color = parse_color("#75cc9c", theme).value_or(kRising);
  const Color falling_color = parse_color("#ee6666", theme).value_or(kFalling);
  const BarStyle rising = read_bar_style(series, "increaseBars", rising_color, theme);
  const BarStyle falling = read_bar_style(series, "decreaseBars", falling_color, theme);
  const BarStyle total = read_bar_style(series, "totalBars", color, theme);
  const YamlValue* encode = yaml_get_mapping(series, "encode");
  const auto value_col = encode_column(encode, "y", data.cols);
  const auto total_col = encode_column(encode, "isTotal", data.cols);
  double running = 0;
  for (const YamlValue* row : rows) {
    const double v = cell_number(row_cell(*row, value_col)).value_or(0.0);
    const YamlValue* flag = row_cell(*row, total_col);
    WaterfallSegment seg;
    seg.value = v;
    if (flag && flag->is_bool() && flag->as_bool()) {
      seg.style = total;
      seg.base = 0, seg.top = v;
      seg.extent_lo = std::min(v, 0.0), seg.extent_hi = std::max(v, 0.0);
      running = v;
    } else {
      if (v >= 0) {
        seg.style = rising;
        seg.base = running, seg.top = running + v;
      } else {
        seg.style = falling;
        seg.base = running + v, seg.top = running;
      }
      running += v;
      if (seg.base >= 0) {
        seg.extent_lo = 0, seg.extent_hi = seg.top;
      } else {
        seg.extent_lo = seg.base, seg.extent_hi = std::fabs(v);
      }
    }
    out.segments.push_back(std::move(seg));
  }
  out.slot_key = "waterfall-" + std::to_string(position);
  return out;
}

BarGaps read_bar_gaps(const YamlValue& element) {
  BarGaps gaps;
  if (auto g = chart_get_number(element, "categoryGap")) {
    gaps.category_gap = *g;
  } else if (auto w = chart_get_number(element, "barWidth")) {
    gaps.category_gap = 1 - *w;
  }
  gaps.bar_gap = chart_get_number(element, "barGap").value_or(0.0);
  return gaps;
}

BarLayouts layout_bars(const std::vector<CartesianSeries>& series, const CartesianAxes& axes, const PlotArea& plot,
                       const BarGaps& gaps) {
  std::map<std::pair<std::size_t, std::size_t>, std::vector<Slot>> groups;
  for (std::size_t i = 0; i < series.size(); ++i) {
    const CartesianSeries& s = series[i];
    if (s.kind != SeriesKind::Bar && s.kind != SeriesKind::Waterfall) continue;
    auto& slots = groups[{s.x_axis, s.y_axis}];
    if (s.kind == SeriesKind::Bar && s.stack) {
      auto it = std::find_if(slots.begin(), slots.end(), [&](const Slot& slot) {
        return slot.first_kind == SeriesKind::Bar && slot.stack == s.stack;
      });
      if (it != slots.end()) {
        it->members.push_back(i);
        continue;
      }
    }
    slots.push_back({s.kind, s.kind == SeriesKind::Bar ? s.stack : std::nullopt, {i}});
  }
  BarLayouts out;
  for (const auto& [pair, slots] : groups) {
    const bool horizontal = axes.x[pair.first].is_value;
    const AxisOptions& category_axis = horizontal ? axes.y[pair.second] : axes.x[pair.first];
    const double length = horizontal ? plot.height : plot.width;
    const double band = length / double(band_count(category_axis));
    const double k = double(std::max<std::size_t>(slots.size(), 1));
    const double d = k + gaps.bar_gap * (k - 1);
    double t = (band - gaps.category_gap * band) / d;
    if (!(t > 0)) t = 0;
    BarLayout layout;
    layout.thickness = float(t);
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
      const float offset = float(-0.5 * d * t + double(slot) * (1 + gaps.bar_gap) * t);
      for (std::size_t member : slots[slot].members) layout.offsets[member] = offset;
    }
    out[pair] = std::move(layout);
  }
  return out;
}

void draw_bar_series(CartesianFrame& frame, const CartesianSeries& s, std::size_t index) {
  const ChartCall& call = frame.call;
  const auto& style = std::get<BarPayload>(s.payload).style;
  const auto [t, offset] = layout_of(frame, s, index);
  const auto stacked = stack_series(frame.drawing_stacks, s, frame.axes);
  const AxisOptions& xa = frame.axes.x[s.x_axis];
  const AxisOptions& ya = frame.axes.y[s.y_axis];
  const bool horizontal = xa.is_value;
  const PlotArea& p = frame.plot;
  for (std::size_t i = 0; i < stacked.size(); ++i) {
    if (!stacked[i].present) continue;
    float x, y, w, h;
    if (!horizontal) {
      x = p.h_pos(band_centre_fraction(xa, i)) + offset;
      const float y0 = p.v_pos(value_fraction(ya, stacked[i].base)), y1 = p.v_pos(value_fraction(ya, stacked[i].top));
      y = std::min(y0, y1), w = t, h = std::fabs(y1 - y0);
    } else {
      y = p.v_pos(band_centre_fraction(ya, i)) + offset;
      const float x0 = p.h_pos(value_fraction(xa, stacked[i].base)), x1 = p.h_pos(value_fraction(xa, stacked[i].top));
      x = std::min(x0, x1), w = std::fabs(x1 - x0), h = t;
    }
    if (!(w > 0 && h > 0)) continue;
    draw_bar_rect(call.layer, call.to_layer, style.fill, style.border, frame.clip, x, y, w, h);
    if (!s.labels.shown || i >= s.label_values.size() || !s.label_values[i].present) continue;
    const ChartTextStyle text_style{frame.family, s.labels.color.value_or(Color{1, 1, 1, 1}),
                                    s.labels.font_size.value_or(12.0f), false};
    call.text.draw(call.layer, call.to_layer, value_label_text(s.labels, s.label_values[i].value), text_style,
                   HAlign::Center, VAlign::Middle, x + w / 2, y + h / 2);
  }
}

void draw_waterfall_series(CartesianFrame& frame, const CartesianSeries& s, std::size_t index) {
  const ChartCall& call = frame.call;
  const AxisOptions& xa = frame.axes.x[s.x_axis];
  const AxisOptions& ya = frame.axes.y[s.y_axis];
  if (xa.is_value || !ya.is_value) {
    log_warn(kTargetChart, "waterfall 仅支持 category-x + value-y，跳过该 series");
    return;
  }
  const auto [t, offset] = layout_of(frame, s, index);
  const PlotArea& p = frame.plot;
  const auto& segments = std::get<WaterfallPayload>(s.payload).segments;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const WaterfallSegment& seg = segments[i];
    const float x = p.h_pos(band_centre_fraction(xa, i)) + offset;
    const float y0 = p.v_pos(value_fraction(ya, seg.base)), y1 = p.v_pos(value_fraction(ya, seg.top));
    if (t > 0 && y1 != y0) {
      draw_bar_rect(call.layer, call.to_layer, seg.style.fill, seg.style.border, frame.clip, x, std::min(y0, y1), t,
                    std::fabs(y1 - y0));
    }
    if (!s.labels.shown) continue;
    const ChartTextStyle style{frame.family, s.labels.color.value_or(kDarkLabel), s.labels.font_size.value_or(12.0f),
                               false};
    call.text.draw(call.layer, call.to_layer, value_label_text(s.labels, seg.value), style, HAlign::Center,
                   VAlign::Bottom, x + t / 2, std::min(y0, y1) - 5);
  }
}

}  // namespace pptd::render::chart
