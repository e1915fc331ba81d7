// Candlestick series.
#include <algorithm>
#include <cmath>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/chart/bar_style.hpp"
#include "pptd_core/render/chart/chart_cells.hpp"
#include "pptd_core/render/chart/point_series.hpp"
#include "pptd_core/render/colors.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render::chart {

namespace {

const Color kRising{117 / 255.0f, 204 / 255.0f, 156 / 255.0f, 1};
const Color kFalling{238 / 255.0f, 102 / 255.0f, 102 / 255.0f, 1};

Color wick_colour_of(const std::optional<LineStyle>& wick, const BarStyle& style) {
  if (wick) return wick->color;
  if (style.border) return style.border->color;
  return fill_lead_color(style.fill);
}

// Whole device pixels, odd ones: even values move by `even_step`.
float snap_to_odd_pixel(const Transform& to_layer, const Transform& inverse, float x, float even_step) {
  const Point d = to_layer.apply({x, 0});
  double r = std::round(double(d.x));
  if (std::fmod(std::fabs(r), 2.0) == 0) r += even_step;
  return inverse.apply({float(r), d.y}).x;
}

}  // namespace

CandlestickPayload read_candlestick_payload(const YamlValue& s, const ChartData& data,
                                            const std::vector<const YamlValue*>& rows, const YamlValue* theme) {
  CandlestickPayload out;
  const Color rising_color = parse_color("#75cc9c", theme).value_or(kRising);
  const Color falling_color = parse_color("#ee6666", theme).value_or(kFalling);
  out.rising = read_bar_style(s, "upBars", rising_color, theme);
  out.falling = read_bar_style(s, "downBars", falling_color, theme);
  const YamlValue* wick_map = yaml_get_mapping(s, "wickStyle");
  const std::optional<LineStyle> wick = wick_map ? read_line_style(wick_map, theme) : std::nullopt;
  out.rising_wick = wick_colour_of(wick, out.rising);
  out.falling_wick = wick_colour_of(wick, out.falling);
  out.wick_style_given = wick.has_value();
  if (wick) {
    out.wick_style_color = wick->color;
    out.wick_width = wick->width;
    out.wick_dash = wick->dash;
  } else if (out.rising.border) {
    out.wick_width = out.rising.border->width;
    out.wick_dash = out.rising.border->dash;
  }
  const YamlValue* encode = yaml_get_mapping(s, "encode");
  const auto open = encode_column(encode, "open", data.cols);
  const auto close = encode_column(encode, "close", data.cols);
  const auto low = encode_column(encode, "low", data.cols);
  const auto high = encode_column(encode, "high", data.cols);
  for (const YamlValue* row : rows) {
    Candle c;
    c.close = cell_number(row_cell(*row, close)).value_or(0.0);
    c.open = cell_number(row_cell(*row, open)).value_or(c.close);
    c.low = cell_number(row_cell(*row, low)).value_or(c.close);
    c.high = cell_number(row_cell(*row, high)).value_or(c.close);
    out.candles.push_back(c);
  }
  return out;
}

void draw_candlestick_series(CartesianFrame& frame, const CartesianSeries& s) {
  const ChartCall& call = frame.call;
  const AxisOptions& xa = frame.axes.x[s.x_axis];
  const AxisOptions& ya = frame.axes.y[s.y_axis];
  if (xa.is_value || !ya.is_value) {
    log_warn(kTargetChart, "candlestick 仅支持 category-x + value-y，跳过该 series");
    return;
  }
  const auto inverse = call.to_layer.invert();
  if (!inverse) return;
  const auto& payload = std::get<CandlestickPayload>(s.payload);
  const PlotArea& p = frame.plot;
  const double band = p.width / double(band_count(xa));
  const float w = float(std::max(band * 0.5, 1.0));
  auto y_of = [&](double v) { return p.v_pos(value_fraction(ya, v)); };
  Stroke stroke;
  stroke.width = payload.wick_width;
  stroke.miter_limit = 4;
  if (payload.wick_dash) stroke.dash = Dash::make(*payload.wick_dash, 0);

  for (std::size_t i = 0; i < payload.candles.size(); ++i) {
    const Candle& c = payload.candles[i];
    const BarStyle* body = &payload.rising;
    Color wick = payload.rising_wick;
    if (c.close < c.open) {
      body = &payload.falling;
      wick = payload.falling_wick;
    } else if (c.close == c.open) {
      if (payload.wick_style_given) {
        wick = payload.wick_style_color;
      } else if (i > 0 && c.close < payload.candles[i - 1].close) {
        wick = payload.falling_wick;
      }
    }
    const float centre = p.h_pos(band_centre_fraction(xa, i));
    const float x = snap_to_odd_pixel(call.to_layer, *inverse, centre, 1);
    Path path;
    if (w <= 1.3f) {
      path.move_to(x, y_of(c.high));
      path.line_to(x, y_of(c.low));
    } else {
      const float left = snap_to_odd_pixel(call.to_layer, *inverse, centre - w / 2, 1);
      const float right = snap_to_odd_pixel(call.to_layer, *inverse, centre + w / 2, -1);
      const float yo = y_of(c.open), yc = y_of(c.close);
      const float top = std::min(yo, yc), bottom = std::max(yo, yc);
      if (bottom - top > 0.01f) {
        draw_bar_rect(call.layer, call.to_layer, body->fill, std::nullopt, frame.clip, left, top, right - left,
                      bottom - top);
        path.add_rect({left, top, right - left, bottom - top});
      } else {
        path.move_to(left, top);
        path.line_to(right, top);
      }
      path.move_to(x, y_of(c.high));
      path.line_to(x, top);
      path.move_to(x, y_of(c.low));
      path.line_to(x, bottom);
    }
    call.layer.stroke_path(path, Paint{Shader::solid(wick)}, stroke, call.to_layer, frame.clip);
  }
}

}  // namespace pptd::render::chart
