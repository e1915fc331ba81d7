#include "pptd_core/render/chart/line_series.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/chart/bar_style.hpp"
#include "pptd_core/render/colors.hpp"

namespace pptd::render::chart {

namespace {

const Color kDarkLabel{0.2f, 0.2f, 0.2f, 1};

bool is_null(Point p) { return !std::isfinite(p.x) || !std::isfinite(p.y); }

Point null_point() { return {std::nanf(""), std::nanf("")}; }

Point at(const std::vector<Point>& points, std::ptrdiff_t i) {
  return i >= 0 && std::size_t(i) < points.size() ? points[std::size_t(i)] : null_point();
}

float clamp_between(float v, float a, float b) { return std::clamp(v, std::min(a, b), std::max(a, b)); }

Point clamp_into(Point v, Point a, Point b) { return {clamp_between(v.x, a.x, b.x), clamp_between(v.y, a.y, b.y)}; }

MarkerShape marker_shape_of(const std::string* shape) {
  if (!shape) return MarkerShape::Circle;
  if (*shape == "rect") return MarkerShape::Square;
  if (*shape == "diamond") return MarkerShape::Diamond;
  if (*shape == "triangle") return MarkerShape::Triangle;
  return MarkerShape::Circle;
}

// Start and end of the points a connected line runs over: from the first non-null
// point to one past the last.
std::pair<std::size_t, std::size_t> connected_span(const std::vector<Point>& top) {
  std::size_t end = top.size();
  while (end > 0 && is_null(top[end - 1])) --end;
  std::size_t start = 0;
  while (start < end && is_null(top[start])) ++start;
  return {start, end};
}

void fill_area(const CartesianFrame& frame, const Path& path, const ChartFill& area_fill) {
  const ChartCall& call = frame.call;
  const ChartFill fill = fade_chart_fill(area_fill, 0.7f);
  if (const auto* solid = std::get_if<SolidFill>(&fill)) {
    call.layer.fill_path(path, Paint{Shader::solid(solid->color)}, FillRule::NonZero, call.to_layer, frame.clip);
    return;
  }
  const auto box = path.bounds();
  if (!box) return;
  const auto paint = chart_fill_paint(fill, std::max(box->w, 1.0f), std::max(box->h, 1.0f));
  if (!paint) return;
  call.layer.fill_path(path.transformed(Transform::translate(-box->x, -box->y)), *paint, FillRule::NonZero,
                       call.to_layer * Transform::translate(box->x, box->y), frame.clip);
}

}  // namespace

LinePayload read_line_payload(const YamlValue& s, bool area, const Color& color, const YamlValue* theme) {
  LinePayload out;
  const YamlValue* line_color = yaml_lookup(s, "lineColor");
  if (!line_color && area) line_color = yaml_lookup(s, "areaColor");
  out.line_fill = read_chart_fill(line_color, color, theme);
  out.line_color = fill_lead_color(out.line_fill);
  out.width = float(yaml_as_f64(yaml_lookup(s, "width")).value_or(2.0));
  out.dash = dash_pattern(yaml_get_str(s, "lineStyle"), out.width);
  if (area) out.area_fill = read_chart_fill(yaml_lookup(s, "areaColor"), color, theme);
  const YamlValue* marker = yaml_lookup(s, "marker");
  if (marker && marker->is_bool() && !marker->as_bool()) {
    out.marker = LineMarkerKind::None;
  } else if (marker && marker->is_mapping()) {
    out.marker = LineMarkerKind::Custom;
    out.marker_spec.shape = marker_shape_of(yaml_get_str(*marker, "shape"));
    out.marker_size = float(yaml_as_f64(yaml_lookup(*marker, "size")).value_or(6.0));
    out.marker_spec.fill = read_chart_fill(yaml_lookup(*marker, "fill"), out.line_color, theme);
    if (const YamlValue* border = yaml_get_mapping(*marker, "border")) {
      if (const std::string* c = yaml_get_str(*border, "color")) {
        if (auto parsed = parse_color(*c, theme)) {
          out.marker_spec.border = MarkerBorder{*parsed, float(yaml_as_f64(yaml_lookup(*border, "width")).value_or(1.0))};
        }
      }
    }
  }
  return out;
}

Point line_point_position(const CartesianFrame& frame, const CartesianSeries& s, std::size_t i, double v) {
  const AxisOptions& xa = frame.axes.x[s.x_axis];
  const AxisOptions& ya = frame.axes.y[s.y_axis];
  const PlotArea& p = frame.plot;
  if (!xa.is_value) return {p.h_pos(band_centre_fraction(xa, i)), p.v_pos(value_fraction(ya, v))};
  return {p.h_pos(value_fraction(xa, v)), p.v_pos(band_centre_fraction(ya, i))};
}

std::size_t build_line_segment(Path& path, const std::vector<Point>& points, std::size_t start, std::size_t seg_len,
                               std::size_t total, int dir, bool connect_nulls, float smooth) {
  std::size_t k = 0;
  std::ptrdiff_t idx = std::ptrdiff_t(start);
  std::optional<Point> cp0;
  Point prev{};
  bool started = false;  // a first point is always a start, even after skipped nulls
  while (k < seg_len) {
    if (idx < 0 || std::size_t(idx) >= total) break;
    Point p = at(points, idx);
    if (is_null(p)) {
      if (!connect_nulls) return k;
      idx += dir, k += 1;
      continue;
    }
    if (idx == std::ptrdiff_t(start) || !started) {
      started = true;
      if (dir > 0) {
        path.move_to(p.x, p.y);  // replaces a start left by the previous run
      } else {
        path.line_to(p.x, p.y);
      }
      cp0 = p;
    } else {
      const float dx = p.x - prev.x, dy = p.y - prev.y;
      if (dx * dx + dy * dy < 0.5f) {
        idx += dir, k += 1;
        continue;
      }
      if (smooth <= 0) {
        path.line_to(p.x, p.y);
      } else {
        Point next = at(points, idx + dir);
        while (next == p && k < seg_len) {
          k += 1, idx += dir;
          p = at(points, idx);
          next = at(points, idx + dir);
        }
        std::ptrdiff_t look = idx + dir;
        std::size_t counted = k + 1;
        if (connect_nulls) {
          while (is_null(next) && counted < seg_len) {
            look += dir, counted += 1;
            next = at(points, look);
          }
        }
        Point cp1 = p;
        std::optional<Point> next_cp0;
        if (!is_null(next) && counted < seg_len) {
          const float len_prev = std::hypot(p.x - prev.x, p.y - prev.y);
          const float len_next = std::hypot(next.x - p.x, next.y - p.y);
          const float ratio = len_next / (len_next + len_prev);
          const Point v{next.x - prev.x, next.y - prev.y};
          Point n0 = clamp_into({p.x + v.x * smooth * ratio, p.y + v.y * smooth * ratio}, p, next);
          cp1 = clamp_into({p.x - (n0.x - p.x) * len_prev / len_next, p.y - (n0.y - p.y) * len_prev / len_next}, prev, p);
          n0 = {p.x + (p.x - cp1.x) * len_next / len_prev, p.y + (p.y - cp1.y) * len_next / len_prev};
          next_cp0 = n0;
        }
        const Point c0 = cp0 ? *cp0 : prev;
        path.cubic_to(c0.x, c0.y, cp1.x, cp1.y, p.x, p.y);
        cp0 = next_cp0;
      }
    }
    prev = p;
    idx += dir;
    k += 1;
  }
  return k;
}

std::string debug_number(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // The shortest digits that read back as the same float, then placed by hand.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string s(buf, r.ptr);
  const auto e = s.find('e');
  const bool negative = s.front() == '-';
  std::string digits;
  for (char c : s.substr(0, e)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const int exponent = std::stoi(s.substr(e + 1));
  const std::string sign = negative ? "-" : "";
  const float mag = std::fabs(v);
  if (v != 0 && (mag >= 1e16f || mag < 1e-4f)) {
    std::string mantissa = digits.substr(0, 1);
    if (digits.size() > 1) mantissa += "." + digits.substr(1);
    return sign + mantissa + "e" + std::to_string(exponent);
  }
  if (v == 0) return sign + "0.0";
  std::string integer, fraction;
  if (exponent >= 0) {
    const std::size_t int_len = std::size_t(exponent) + 1;
    integer = digits.substr(0, std::min(int_len, digits.size()));
    if (integer.size() < int_len) integer.append(int_len - integer.size(), '0');
    if (digits.size() > int_len) fraction = digits.substr(int_len);
  } else {
    integer = "0";
    fraction = std::string(std::size_t(-exponent - 1), '0') + digits;
  }
  return sign + integer + "." + (fraction.empty() ? "0" : fraction);
}

std::string debug_point(Point p) { return "(" + debug_number(p.x) + ", " + debug_number(p.y) + ")"; }

std::string debug_point_list(const std::vector<Point>& points) {
  std::string out = "[";
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i) out += ", ";
    out += debug_point(points[i]);
  }
  return out + "]";
}

void draw_line_series(CartesianFrame& frame, const CartesianSeries& s) {
  const ChartCall& call = frame.call;
  const auto& line = std::get<LinePayload>(s.payload);
  const auto stacked = stack_series(frame.drawing_stacks, s, frame.axes);
  const bool along_x = values_along_x(s, frame.axes);
  const AxisOptions& value_axis = along_x ? frame.axes.x[s.x_axis] : frame.axes.y[s.y_axis];
  const double baseline = value_axis.min > 0 ? value_axis.min : std::min(value_axis.max, 0.0);
  const bool stacked_series = stack_key(s, frame.axes).has_value();

  std::vector<Point> top, base;
  for (std::size_t i = 0; i < stacked.size(); ++i) {
    top.push_back(stacked[i].present ? line_point_position(frame, s, i, stacked[i].top) : null_point());
    const double b = stacked_series ? (stacked[i].present ? stacked[i].base : 0.0) : baseline;
    base.push_back(line_point_position(frame, s, i, b));
  }
  const float smooth = s.smooth ? 0.5f : 0.0f;
  const std::size_t n = top.size();
  auto span = s.connect_nulls ? connected_span(top) : std::pair<std::size_t, std::size_t>{0, n};

  if (s.kind == SeriesKind::Area) {
    if (std::getenv("PPTD_CHART_DEBUG")) {
      const std::string text = "area: top=" + debug_point_list(top) + " base=" + debug_point_list(base) + "\n";
      std::fwrite(text.data(), 1, text.size(), stderr);
    }
    Path area;
    if (!s.connect_nulls) {
      for (std::size_t st = 0; st < n;) {
        const std::size_t k = build_line_segment(area, top, st, n, n, +1, false, smooth);
        if (k > 0) {
          build_line_segment(area, base, st + k - 1, k, n, -1, false, smooth);
          area.close();
        }
        st += k + 1;
      }
    } else if (span.first < span.second) {
      const std::size_t m = span.second;
      for (std::size_t st = span.first; st < m;) {
        const std::size_t k = build_line_segment(area, top, st, m, m, +1, true, smooth);
        if (k > 0) {
          build_line_segment(area, base, st + k - 1, k, m, -1, true, smooth);
          area.close();
        }
        st += k + 1;
      }
    }
    if (!area.empty()) fill_area(frame, area, line.area_fill);
  }

  Path path;
  const std::size_t end = s.connect_nulls ? span.second : n;
  for (std::size_t st = s.connect_nulls ? span.first : 0; st < end;) {
    const std::size_t k = build_line_segment(path, top, st, end, end, +1, s.connect_nulls, smooth);
    st += k + 1;
  }
  // A width of 0 is a series without a line: its markers show alone.
  if (!path.empty() && line.width > 0) {
    Stroke stroke;
    stroke.width = line.width;
    stroke.miter_limit = 4;
    if (line.dash) stroke.dash = Dash::make(*line.dash, 0);
    call.layer.stroke_path(path, Paint{Shader::solid(line.line_color)}, stroke, call.to_layer, frame.clip);
  }

  if (line.marker == LineMarkerKind::None) return;
  const float r = line.marker == LineMarkerKind::Default ? 3 : line.marker_size / 2;
  const bool plain = line.marker == LineMarkerKind::Default;
  const std::optional<Color> fill = plain ? Color{1, 1, 1, 1} : fill_lead_color(line.marker_spec.fill);
  const std::optional<MarkerBorder> border = plain ? MarkerBorder{line.line_color, 2} : line.marker_spec.border;
  const MarkerShape shape = plain ? MarkerShape::Circle : line.marker_spec.shape;
  const float size = plain ? 6 : line.marker_size;
  const auto shown = std::size_t(std::count_if(top.begin(), top.end(), [](const Point& p) { return !is_null(p); }));
  MarkerStamps stamps(call.to_layer, marker_reach(size, border), shown,
                      [&](Canvas& c, const Transform& t, float x, float y) { draw_marker(c, t, fill, border, shape, x, y, size); });
  for (const Point& p : top) {
    if (!is_null(p)) stamps.draw_at(call.layer, p.x, p.y);
  }
  if (!s.labels.shown) return;
  const ChartTextStyle style{frame.family, s.labels.color.value_or(kDarkLabel), s.labels.font_size.value_or(12.0f),
                             false};
  for (std::size_t i = 0; i < top.size(); ++i) {
    if (is_null(top[i]) || i >= s.label_values.size() || !s.label_values[i].present) continue;
    call.text.draw(call.layer, call.to_layer, value_label_text(s.labels, s.label_values[i].value), style,
                   HAlign::Center, VAlign::Bottom, top[i].x, top[i].y - r - 5);
  }
}

}  // namespace pptd::render::chart
