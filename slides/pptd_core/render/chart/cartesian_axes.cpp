#include "pptd_core/render/chart/cartesian_axes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/chart/axis_scale.hpp"
#include "pptd_core/render/chart/chart_cells.hpp"

namespace pptd::render::chart {

namespace {

std::string_view index_key(bool y_axis) { return y_axis ? "yAxisIndex" : "xAxisIndex"; }

std::optional<std::size_t> column_index(const std::vector<std::string>& cols, const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  auto it = std::find(cols.begin(), cols.end(), *name);
  if (it == cols.end()) return std::nullopt;
  return std::size_t(it - cols.begin());
}

std::vector<double> grid_fractions(const AxisOptions& axis) {
  std::vector<double> out;
  if (axis.is_value) {
    for (double t : axis.ticks) out.push_back(value_fraction(axis, t));
    return out;
  }
  const std::size_t n = axis.categories.size();
  const double c = double(std::max<std::size_t>(n, 1));
  for (std::size_t i = 0; i <= n; ++i) {
    const double f = double(i) / c;
    out.push_back(axis.reverse ? 1 - f : f);
  }
  return out;
}

void draw_axis(const CartesianFrame& frame, const AxisOptions& axis) {
  if (!axis.shown) return;
  const ChartCall& call = frame.call;
  const PlotArea& p = frame.plot;
  const std::size_t interval = category_label_interval(axis, call.text, frame.family, p.width, p.height);
  const float bottom = p.y + p.height, right = p.x + p.width;
  if (axis.line_shown) {
    const Paint paint{Shader::solid(axis.line_color)};
    const Stroke stroke = axis_stroke(axis.line_width, axis.line_dash, LineCap::Round);
    switch (axis.position) {
      case AxisPosition::Bottom:
        draw_snapped_hline(call.layer, call.to_layer, paint, stroke, p.x, right, bottom);
        break;
      case AxisPosition::Left:
        draw_snapped_vline(call.layer, call.to_layer, paint, stroke, p.x, p.y, bottom);
        break;
      case AxisPosition::Right:
        draw_snapped_vline(call.layer, call.to_layer, paint, stroke, right, p.y, bottom);
        break;
    }
  }
  if (axis.labels_shown) {
    const ChartTextStyle style{frame.family, axis.label_color, axis.label_size, false};
    auto label = [&](const std::string& text, double f) {
      switch (axis.position) {
        case AxisPosition::Bottom:
          call.text.draw(call.layer, call.to_layer, text, style, HAlign::Center, VAlign::Top, p.h_pos(f), bottom + 8);
          break;
        case AxisPosition::Left:
          call.text.draw(call.layer, call.to_layer, text, style, HAlign::Right, VAlign::Middle, p.x - 8, p.v_pos(f));
          break;
        case AxisPosition::Right:
          call.text.draw(call.layer, call.to_layer, text, style, HAlign::Left, VAlign::Middle, right + 8, p.v_pos(f));
          break;
      }
    };
    if (axis.is_value) {
      for (double t : axis.ticks) label(axis_tick_text(axis, t), value_fraction(axis, t));
    } else {
      for (std::size_t j = 0; j < axis.categories.size(); j += interval + 1) {
        label(axis.categories[j], band_centre_fraction(axis, j));
      }
    }
  }
  if (axis.title) {
    const ChartTextStyle style = axis_title_style(*axis.title, frame.family);
    const float mid_y = p.y + p.height * 0.5f;
    switch (axis.position) {
      case AxisPosition::Bottom:
        call.text.draw(call.layer, call.to_layer, axis.title->text, style, HAlign::Center, VAlign::Top,
                       p.x + p.width * 0.5f, bottom + 30);
        break;
      case AxisPosition::Left:
        call.text.draw_rotated(call.layer, call.to_layer, axis.title->text, style, true, p.x - 30, mid_y);
        break;
      case AxisPosition::Right:
        call.text.draw_rotated(call.layer, call.to_layer, axis.title->text, style, false, right + 30, mid_y);
        break;
    }
  }
}

}  // namespace

double value_fraction(const AxisOptions& axis, double v) {
  if (axis.log_base > 1) {
    // Zero and negative values have no place on a log scale: they sit at its start,
    // where bars rise from.
    const double lo = std::log(axis.min), hi = std::log(axis.max);
    const double f = !(v > 0) || hi == lo ? 0 : (std::log(v) - lo) / (hi - lo);
    return axis.reverse ? 1 - f : f;
  }
  const double f = axis.max == axis.min ? 0 : (v - axis.min) / (axis.max - axis.min);
  return axis.reverse ? 1 - f : f;
}

std::size_t band_count(const AxisOptions& axis) { return std::max<std::size_t>(axis.categories.size(), 1); }

double band_centre_fraction(const AxisOptions& axis, std::size_t i) {
  const double f = (double(i) + 0.5) / double(band_count(axis));
  return axis.reverse ? 1 - f : f;
}

std::optional<std::string> axis_encode_column(const std::vector<YamlValue>& series, bool y_axis, std::size_t index) {
  for (const YamlValue& s : series) {
    if (series_axis_index(s, index_key(y_axis)) != index) continue;
    const YamlValue* encode = yaml_get_mapping(s, "encode");
    if (!encode) return std::nullopt;
    const std::string* col = yaml_get_str(*encode, y_axis ? "y" : "x");
    if (!col) return std::nullopt;
    return *col;
  }
  return std::nullopt;
}

bool axis_is_value(const std::vector<std::string>& cols, const std::vector<const YamlValue*>& rows,
                   const YamlValue* axis, const std::optional<std::string>& column, bool y_axis) {
  if (axis) {
    if (const std::string* type = yaml_get_str(*axis, "type")) return *type == "value";
  }
  const auto index = column_index(cols, column);
  if (!index || rows.empty()) return y_axis;
  bool number = false;
  for (const YamlValue* row : rows) {
    const YamlValue* cell = row_cell(*row, index);
    if (!cell) continue;
    if (cell->is_string()) return false;
    if (cell->is_number()) number = true;
  }
  return number ? true : y_axis;
}

std::vector<std::string> category_labels(const std::vector<std::string>& cols,
                                         const std::vector<const YamlValue*>& rows, bool is_value,
                                         const std::optional<std::string>& column) {
  std::vector<std::string> out;
  const auto index = column_index(cols, column);
  if (is_value || !index) return out;
  for (const YamlValue* row : rows) out.push_back(category_cell_text(row_cell(*row, index)));
  return out;
}

const YamlValue* axis_mapping(const YamlValue& element, bool y_axis, std::size_t index) {
  const YamlValue* v = yaml_lookup(element, y_axis ? "yAxis" : "xAxis");
  if (!v) return nullptr;
  if (v->is_mapping()) return index == 0 ? v : nullptr;
  if (v->is_sequence() && index < v->items().size()) {
    const YamlValue& item = v->items()[index].untagged();
    return item.is_mapping() ? &item : nullptr;
  }
  return nullptr;
}

CartesianAxes discover_axes(const YamlValue& element, const ChartData& data, const std::vector<YamlValue>& series,
                            const YamlValue* theme) {
  CartesianAxes axes;
  const std::size_t nx = axis_count(series, "xAxisIndex"), ny = axis_count(series, "yAxisIndex");
  struct Found {
    const YamlValue* map;
    std::optional<std::string> column;
    bool is_value;
  };
  std::vector<Found> xs, ys;
  for (std::size_t i = 0; i < nx + ny; ++i) {
    const bool y = i >= nx;
    const std::size_t k = y ? i - nx : i;
    Found f{axis_mapping(element, y, k), axis_encode_column(series, y, k), false};
    f.is_value = axis_is_value(data.cols, data.rows, f.map, f.column, y);
    (y ? ys : xs).push_back(std::move(f));
  }
  const bool any_x_category = std::any_of(xs.begin(), xs.end(), [](const Found& f) { return !f.is_value; });
  const bool any_y_category = std::any_of(ys.begin(), ys.end(), [](const Found& f) { return !f.is_value; });
  for (const Found& f : xs) {
    axes.x.push_back(read_axis_options(f.map, f.is_value, AxisPosition::Bottom,
                                       category_labels(data.cols, data.rows, f.is_value, f.column), any_y_category,
                                       theme));
    axes.x_maps.push_back(f.map);
  }
  for (std::size_t k = 0; k < ys.size(); ++k) {
    const Found& f = ys[k];
    axes.y.push_back(read_axis_options(f.map, f.is_value, k == 0 ? AxisPosition::Left : AxisPosition::Right,
                                       category_labels(data.cols, data.rows, f.is_value, f.column), any_x_category,
                                       theme));
    axes.y_maps.push_back(f.map);
  }
  return axes;
}

std::pair<double, double> series_value_extent(const std::vector<CartesianSeries>& series, const StackTable& sums,
                                              const CartesianAxes& axes, bool y_axis, std::size_t k, bool positive_only) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  // An infinite value has no place on the axis; it must not hide the finite ones.
  auto widen = [&](double v) {
    if (!std::isfinite(v) || (positive_only && !(v > 0))) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  };
  auto is_value_axis = [&](bool y, std::size_t i) { return y ? axes.y[i].is_value : axes.x[i].is_value; };
  for (const CartesianSeries& s : series) {
    const std::size_t own = y_axis ? s.y_axis : s.x_axis;
    switch (s.kind) {
      case SeriesKind::Scatter:
        if (own != k || !is_value_axis(y_axis, k)) break;
        for (const auto& p : std::get<ScatterPayload>(s.payload).points) widen(y_axis ? p.y : p.x);
        break;
      case SeriesKind::Candlestick:
        if (!y_axis || own != k || !is_value_axis(true, k)) break;
        for (const auto& c : std::get<CandlestickPayload>(s.payload).candles) {
          widen(c.open), widen(c.close), widen(c.low), widen(c.high);
        }
        break;
      case SeriesKind::Waterfall:
        if (!y_axis || own != k || !is_value_axis(true, k)) break;
        for (const auto& seg : std::get<WaterfallPayload>(s.payload).segments) widen(seg.extent_lo), widen(seg.extent_hi);
        break;
      case SeriesKind::Bar:
      case SeriesKind::Line:
      case SeriesKind::Area: {
        if (values_along_x(s, axes) == y_axis || own != k) break;
        if (auto key = stack_key(s, axes)) {
          auto it = sums.find(*key);
          if (it == sums.end()) break;
          for (double v : it->second.positive) widen(v);
          for (double v : it->second.negative) widen(v);
        } else {
          for (const auto& v : s.values) {
            if (v.present) widen(v.value);
          }
        }
        break;
      }
    }
  }
  if (std::isfinite(lo) && std::isfinite(hi)) return {lo, hi};
  return {0, 1};
}

void apply_nice_value_scale(AxisOptions& axis, bool bar, double lo, double hi) {
  ValueScale s = axis.log_base > 1 ? log_value_scale(axis.log_base, axis.min_fixed ? std::optional(axis.min) : std::nullopt,
                                                     axis.max_fixed ? std::optional(axis.max) : std::nullopt, lo, hi)
                                   : nice_value_scale(axis.min_fixed ? std::optional(axis.min) : std::nullopt,
                                  axis.max_fixed ? std::optional(axis.max) : std::nullopt, bar, lo, hi);
  axis.min = s.min;
  axis.max = s.max;
  axis.ticks = std::move(s.ticks);
}

void scale_value_axes(CartesianAxes& axes, const std::vector<CartesianSeries>& series, const StackTable& sums) {
  for (int pass = 0; pass < 2; ++pass) {
    const bool y = pass == 1;
    auto& list = y ? axes.y : axes.x;
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (!list[k].is_value) continue;
      const auto [lo, hi] = series_value_extent(series, sums, axes, y, k, list[k].log_base > 1);
      const bool bar = std::any_of(series.begin(), series.end(), [&](const CartesianSeries& s) {
        return s.kind == SeriesKind::Bar && (y ? s.y_axis : s.x_axis) == k;
      });
      apply_nice_value_scale(list[k], bar, lo, hi);
    }
  }
}

std::size_t category_label_interval(const AxisOptions& axis, ChartText& text, const ChartFontFamily& family,
                                    float plot_width, float plot_height) {
  const std::size_t n = axis.categories.size();
  if (axis.is_value || n < 2) return 0;
  const ChartTextStyle style{family, axis.label_color, axis.label_size, false};
  double need_w = 0;
  for (const auto& c : axis.categories) need_w = std::max(need_w, std::max(double(text.measure(c, style)) * 1.3, 7.0));
  const double need_h = std::max(double(axis.label_size) * 1.3, 7.0);
  const bool bottom = axis.position == AxisPosition::Bottom;
  const double band = (bottom ? plot_width : plot_height) / double(n);
  const double ratio = band == 0 ? std::numeric_limits<double>::infinity() : (bottom ? need_w : need_h) / band;
  const double interval = std::floor(ratio);
  if (!(interval > 0)) return 0;
  // An infinite ratio leaves out every label but the first.
  return interval >= double(n) ? n : std::size_t(interval);
}

void draw_grid_lines(const CartesianFrame& frame) {
  const ChartCall& call = frame.call;
  const PlotArea& p = frame.plot;
  for (int pass = 0; pass < 2; ++pass) {
    for (const AxisOptions& axis : pass == 0 ? frame.axes.x : frame.axes.y) {
      if (!axis.shown || !axis.grid_shown) continue;
      const Paint paint{Shader::solid(axis.grid_color)};
      const Stroke stroke = axis_stroke(axis.grid_width, axis.grid_dash, LineCap::Butt);
      for (double f : grid_fractions(axis)) {
        if (axis.position == AxisPosition::Bottom) {
          draw_snapped_vline(call.layer, call.to_layer, paint, stroke, p.h_pos(f), p.y, p.y + p.height);
        } else {
          draw_snapped_hline(call.layer, call.to_layer, paint, stroke, p.x, p.x + p.width, p.v_pos(f));
        }
      }
    }
  }
}

void draw_cartesian_axes(const CartesianFrame& frame) {
  for (const AxisOptions& axis : frame.axes.x) draw_axis(frame, axis);
  for (const AxisOptions& axis : frame.axes.y) draw_axis(frame, axis);
}

}  // namespace pptd::render::chart
