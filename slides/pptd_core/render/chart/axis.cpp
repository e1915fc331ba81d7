#include "pptd_core/render/chart/axis.hpp"

#include <cmath>
#include <cstdio>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/colors.hpp"

namespace pptd::render::chart {

namespace {

// `false` hides; a mapping shows and styles; anything else keeps the default.
void read_line_key(const YamlValue* v, const YamlValue* theme, bool& shown, Color& color, float& width,
                   std::optional<std::vector<float>>& dash) {
  if (!v) return;
  if (v->is_bool()) {
    if (!v->as_bool()) shown = false;
    return;
  }
  if (!v->is_mapping()) return;
  shown = true;
  if (const std::string* c = yaml_get_str(*v, "color")) {
    if (auto parsed = parse_color(*c, theme)) color = *parsed;
  }
  if (auto w = yaml_as_f64(yaml_lookup(*v, "width"))) width = float(*w);
  dash = axis_dash_pattern(yaml_get_str(*v, "style"));
}

std::optional<AxisTitle> read_axis_title(const YamlValue* v, const YamlValue* theme) {
  if (!v) return std::nullopt;
  if (v->is_string()) {
    if (v->as_string().empty()) return std::nullopt;
    return AxisTitle{v->as_string(), std::nullopt, std::nullopt};
  }
  if (!v->is_mapping()) return std::nullopt;
  const std::string* text = yaml_get_str(*v, "text");
  if (!text || text->empty()) return std::nullopt;
  AxisTitle title{*text, std::nullopt, std::nullopt};
  if (const std::string* c = yaml_get_str(*v, "color")) title.color = parse_color(*c, theme);
  if (auto size = yaml_as_f64(yaml_lookup(*v, "fontSize"))) title.font_size = float(*size);
  return title;
}

double round_half_away(double v) { return std::round(v); }

}  // namespace

AxisOptions read_axis_options(const YamlValue* raw, bool is_value, AxisPosition position,
                              std::vector<std::string> categories, bool opposite_is_category, const YamlValue* theme) {
  AxisOptions a;
  a.categories = std::move(categories);
  a.is_value = is_value;
  a.position = position;
  a.line_shown = !(is_value && opposite_is_category);
  a.grid_shown = is_value;
  if (!raw) return a;
  const YamlValue& axis = raw->untagged();
  if (!axis.is_mapping()) return a;
  if (const YamlValue* show = yaml_lookup(axis, "show"); show && show->is_bool() && !show->as_bool()) {
    a.shown = false;
    return a;
  }
  if (const YamlValue* r = yaml_lookup(axis, "reverse"); r && r->is_bool()) a.reverse = r->as_bool();
  if (is_value) {
    const auto base = yaml_as_f64(yaml_lookup(axis, "logBase"));
    if (base && *base >= 2 && *base <= 1000) a.log_base = *base;
  }
  if (const YamlValue* label = yaml_lookup(axis, "label")) {
    if (label->is_bool()) {
      if (!label->as_bool()) a.labels_shown = false;
    } else if (label->is_mapping()) {
      if (const std::string* f = yaml_get_str(*label, "numberFormat")) a.label_format = parse_number_format(*f);
      if (const std::string* c = yaml_get_str(*label, "color")) {
        if (auto parsed = parse_color(*c, theme)) a.label_color = *parsed;
      }
      if (auto size = yaml_as_f64(yaml_lookup(*label, "fontSize"))) a.label_size = float(*size);
    }
  }
  // Converted decks keep the axis' own format code beside the label style.
  if (!a.label_format || a.label_format->general) {
    if (const std::string* f = yaml_get_str(axis, "numberFormat")) a.label_format = parse_number_format(*f);
  }
  read_line_key(yaml_lookup(axis, "axisLine"), theme, a.line_shown, a.line_color, a.line_width, a.line_dash);
  read_line_key(yaml_lookup(axis, "gridLine"), theme, a.grid_shown, a.grid_color, a.grid_width, a.grid_dash);
  if (auto min = yaml_as_f64(yaml_lookup(axis, "min"))) a.min = *min, a.min_fixed = true;
  if (auto max = yaml_as_f64(yaml_lookup(axis, "max"))) a.max = *max, a.max_fixed = true;
  a.title = read_axis_title(yaml_lookup(axis, "title"), theme);
  return a;
}

std::string axis_tick_text(const AxisOptions& axis, double tick) {
  if (!axis.label_format) return default_axis_number(tick);
  // General groups no digits: "2500", as the deck's own program shows it.
  if (axis.label_format->general) return general_chart_number(tick);
  return format_chart_number(*axis.label_format, tick);
}

std::pair<float, float> axis_label_extent(const AxisOptions& axis, ChartText& text, const ChartFontFamily& family) {
  if (!axis.labels_shown) return {0, 0};
  const ChartTextStyle style{family, axis.label_color, axis.label_size, false};
  float widest = 0;
  auto take = [&](const std::string& s) {
    const float w = text.measure(s, style);
    if (std::isfinite(w)) widest = std::max(widest, w);
  };
  if (axis.is_value) {
    for (double t : axis.ticks) take(axis_tick_text(axis, t));
  } else {
    for (const auto& c : axis.categories) take(c);
  }
  return {widest, axis.label_size};
}

std::string default_axis_number(double v) {
  int d = 0;
  if (std::isfinite(v) && v != std::trunc(v)) {
    d = 20;
    for (int k = 1; k <= 19; ++k) {
      const double p = std::pow(10.0, k);
      if (round_half_away(v * p) / p == v) {
        d = k;
        break;
      }
    }
  }
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", d, v);
  const std::string text = buf;
  const auto dot = text.find('.');
  std::string integer = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  bool negative = false;
  while (!integer.empty() && integer.front() == '-') integer.erase(0, 1), negative = true;
  const bool digits = !integer.empty() && integer.find_first_not_of("0123456789") == std::string::npos;
  if (digits && integer.size() <= 20) {
    // Fits 64 bits unsigned: at most 20 digits and no more than the largest value.
    if (integer.size() < 20 || integer <= "18446744073709551615") integer = group_thousands(std::stoull(integer));
  }
  std::string out = negative ? "-" : "";
  out += integer;
  if (dot != std::string::npos) out += "." + fraction;
  return out;
}

std::optional<std::vector<float>> axis_dash_pattern(const std::string* style) {
  if (!style) return std::nullopt;
  if (*style == "dot") return std::vector<float>{1, 1};
  if (*style == "dash") return std::vector<float>{5, 5};
  return std::nullopt;
}

void draw_snapped_vline(Canvas& layer, const Transform& t, const Paint& paint, const Stroke& stroke, float x, float y0,
                        float y1) {
  const auto inverse = t.invert();
  if (!inverse) return;
  const Point d = t.apply({x, 0});
  double r = std::round(double(d.x));
  if (std::fmod(std::fabs(r + std::round(double(stroke.width))), 2.0) == 1.0) r += 1;
  const float xs = inverse->apply({float(r), d.y}).x;
  Path p;
  p.move_to(xs, y0);
  p.line_to(xs, y1);
  layer.stroke_path(p, paint, stroke, t, nullptr);
}

void draw_snapped_hline(Canvas& layer, const Transform& t, const Paint& paint, const Stroke& stroke, float x0, float x1,
                        float y) {
  const auto inverse = t.invert();
  if (!inverse) return;
  const Point d = t.apply({0, y});
  double r = std::round(double(d.y));
  if (std::fmod(std::fabs(r + std::round(double(stroke.width))), 2.0) == 1.0) r += 1;
  const float ys = inverse->apply({d.x, float(r)}).y;
  Path p;
  p.move_to(x0, ys);
  p.line_to(x1, ys);
  layer.stroke_path(p, paint, stroke, t, nullptr);
}

Stroke axis_stroke(float width, const std::optional<std::vector<float>>& dash, LineCap cap) {
  Stroke s;
  s.width = width;
  s.miter_limit = 4;
  s.cap = cap;
  if (dash) s.dash = Dash::make(*dash, 0);
  return s;
}

ChartTextStyle axis_title_style(const AxisTitle& title, const ChartFontFamily& family) {
  return {family, title.color.value_or(Color{84 / 255.0f, 85 / 255.0f, 90 / 255.0f, 1}), title.font_size.value_or(12),
          false};
}

void draw_category_axis(const ChartCall& call, const AxisOptions& axis, const AxisRect& p,
                        const ChartFontFamily& family, std::size_t interval) {
  if (!axis.shown) return;
  const bool bottom = axis.position == AxisPosition::Bottom;
  const float right = p.x + p.width, bottom_y = p.y + p.height;
  if (axis.line_shown) {
    const Paint paint{Shader::solid(axis.line_color)};
    const Stroke stroke = axis_stroke(axis.line_width, axis.line_dash, LineCap::Butt);
    if (bottom) {
      draw_snapped_hline(call.layer, call.to_layer, paint, stroke, p.x, right, bottom_y);
    } else {
      draw_snapped_vline(call.layer, call.to_layer, paint, stroke, p.x, p.y, bottom_y);
    }
  }
  if (axis.labels_shown) {
    const ChartTextStyle style{family, axis.label_color, axis.label_size, false};
    const std::size_t n = axis.categories.size();
    for (std::size_t i = 0; i < n; i += interval + 1) {
      const float f = float((double(i) + 0.5) / double(n));
      if (bottom) {
        const float x = p.x + p.width * (axis.reverse ? 1 - f : f);
        call.text.draw(call.layer, call.to_layer, axis.categories[i], style, HAlign::Center, VAlign::Top, x,
                       bottom_y + 8);
      } else {
        const float y = p.y + p.height * (axis.reverse ? f : 1 - f);
        call.text.draw(call.layer, call.to_layer, axis.categories[i], style, HAlign::Right, VAlign::Middle, p.x - 8,
                       y);
      }
    }
  }
  if (axis.title) {
    const ChartTextStyle style = axis_title_style(*axis.title, family);
    if (bottom) {
      call.text.draw(call.layer, call.to_layer, axis.title->text, style, HAlign::Center, VAlign::Top,
                     p.x + p.width * 0.5f, bottom_y + 30);
    } else {
      call.text.draw_rotated(call.layer, call.to_layer, axis.title->text, style, true, p.x - 30,
                             p.y + p.height * 0.5f);
    }
  }
}

}  // namespace pptd::render::chart
