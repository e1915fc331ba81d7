#include "pptd_core/render/chart/chart_options.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/unicode_text.hpp"
#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/colors.hpp"
#include "pptd_core/render/element_geometry.hpp"
#include "pptd_core/render/fills.hpp"
#include "pptd_core/render/shadow.hpp"

namespace pptd::render::chart {

namespace {

constexpr std::array<std::string_view, 10> kPalette = {"#1783FF", "#68B8A8", "#C9A86A", "#8C84C9", "#8D98A8",
                                                        "#5F9CF5", "#7BB6D9", "#B28A9E", "#333333", "#dddddd"};

bool is_cartesian_type(std::string_view t) {
  return t == "bar" || t == "line" || t == "area" || t == "scatter" || t == "bubble" || t == "waterfall" ||
         t == "candlestick";
}

// Insert or replace, keeping the key's first position.
void put(YamlValue& mapping, const YamlValue& key, const YamlValue& value) {
  for (auto& pair : mapping.pairs()) {
    if (pair.key == key) {
      pair.value = value;
      return;
    }
  }
  mapping.pairs().push_back({key, value});
}

}  // namespace

const YamlValue* chart_get(const YamlValue& mapping, std::string_view key) { return yaml_lookup(mapping, key); }

std::optional<double> chart_get_number(const YamlValue& mapping, std::string_view key) {
  return yaml_as_f64(chart_get(mapping, key));
}

std::vector<const YamlValue*> collect_row_lists(const std::vector<YamlValue>& items) {
  std::vector<const YamlValue*> rows;
  for (const YamlValue& item : items) {
    const YamlValue& v = item.untagged();
    if (v.is_sequence()) rows.push_back(&v);
  }
  return rows;
}

YamlValue series_over_defaults(const YamlValue& s, const YamlValue& element,
                               std::initializer_list<std::string_view> deep_keys) {
  const YamlValue* defaults = yaml_get_mapping(element, "seriesDefaults");
  const YamlValue* d = nullptr;
  if (defaults) {
    if (const std::string* type = yaml_get_str(s, "type")) d = yaml_get_mapping(*defaults, *type);
  }
  YamlValue m = YamlValue::mapping();
  if (d) {
    for (const auto& pair : d->pairs()) put(m, pair.key, pair.value);
  }
  for (const auto& pair : s.pairs()) put(m, pair.key, pair.value);
  for (std::string_view key : deep_keys) {
    const YamlValue* dv = d ? yaml_get_mapping(*d, key) : nullptr;
    const YamlValue* sv = yaml_get_mapping(m, key);
    if (!dv && !sv) continue;
    YamlValue merged = YamlValue::mapping();
    if (dv) {
      for (const auto& pair : dv->pairs()) put(merged, pair.key, pair.value);
    }
    if (sv) {
      for (const auto& pair : sv->pairs()) put(merged, pair.key, pair.value);
    }
    put(m, YamlValue::string(std::string(key)), merged);
  }
  return m;
}

std::vector<YamlValue> series_with_defaults(const std::vector<YamlValue>& series, const YamlValue& element) {
  std::vector<YamlValue> out;
  for (const YamlValue& item : series) {
    const YamlValue& s = item.untagged();
    if (!s.is_mapping()) continue;
    out.push_back(series_over_defaults(s, element, {"marker", "dataLabels", "border"}));
  }
  return out;
}

ChartFontFamily read_chart_font_family(const YamlValue& element) {
  const YamlValue* v = chart_get(element, "fontFamily");
  if (v && v->is_string() && !v->as_string().empty()) return {v->as_string(), {}};
  if (v && v->is_mapping()) {
    const std::string* latin = yaml_get_str(*v, "latin");
    const std::string* ea = yaml_get_str(*v, "ea");
    if (latin && ea) return {*latin, *ea};
    if (latin) return {*latin, {}};
    if (ea) return {*ea, {}};
  }
  return {std::string(kDefaultChartFamily), {}};
}

std::optional<ChartTitle> read_chart_title(const YamlValue& element, const YamlValue* theme) {
  const YamlValue* v = chart_get(element, "title");
  if (!v) return std::nullopt;
  ChartTitle title;
  title.color = {60 / 255.0f, 60 / 255.0f, 65 / 255.0f, 1};
  if (v->is_string()) {
    title.text = v->as_string();
  } else if (v->is_mapping()) {
    const std::string* text = yaml_get_str(*v, "text");
    if (!text) return std::nullopt;
    title.text = *text;
    if (const std::string* c = yaml_get_str(*v, "color")) {
      if (auto color = parse_color(*c, theme)) title.color = *color;
    }
    title.font_size = float(chart_get_number(*v, "fontSize").value_or(18.0));
  } else {
    return std::nullopt;
  }
  if (base::isBlank(title.text)) return std::nullopt;
  return title;
}

Color chart_palette_color(std::size_t index, const YamlValue* theme) {
  return parse_color(kPalette[index % kPalette.size()], theme).value_or(Color{});
}

std::string_view chart_palette_hex(std::size_t index) { return kPalette[index % kPalette.size()]; }

std::optional<ChartData> read_chart_data(const YamlValue& element) {
  const YamlValue* data = yaml_get_mapping(element, "data");
  if (!data) return std::nullopt;
  ChartData out;
  if (const auto* cols = yaml_get_seq(*data, "cols")) {
    for (const YamlValue& c : *cols) {
      if (c.is_string()) out.cols.push_back(c.as_string());
    }
  }
  if (const auto* rows = yaml_get_seq(*data, "rows")) out.rows = collect_row_lists(*rows);
  return out;
}

std::optional<std::size_t> encode_column(const YamlValue* encode, std::string_view role,
                                         const std::vector<std::string>& cols) {
  if (!encode) return std::nullopt;
  const std::string* name = yaml_get_str(*encode, role);
  if (!name) return std::nullopt;
  auto it = std::find(cols.begin(), cols.end(), *name);
  if (it == cols.end()) return std::nullopt;
  return std::size_t(it - cols.begin());
}

std::vector<std::string> series_type_list(const YamlValue* series) {
  std::vector<std::string> types;
  if (!series || !series->is_sequence()) return types;
  for (const YamlValue& item : series->items()) {
    if (!item.is_mapping()) continue;
    const YamlValue* t = item.find("type");
    if (t && t->is_string()) types.push_back(t->as_string());
  }
  return types;
}

std::optional<ChartKind> dispatch_chart_kind(const std::vector<std::string>& types) {
  auto all = [&](auto pred) { return std::all_of(types.begin(), types.end(), pred); };
  if (types.empty()) return std::nullopt;
  if (all([](const std::string& t) { return is_cartesian_type(t); })) return ChartKind::Cartesian;
  if (all([](const std::string& t) { return t == "pie"; })) return ChartKind::Pie;
  if (all([](const std::string& t) { return t == "radar"; })) return ChartKind::Radar;
  if (all([](const std::string& t) { return t == "heatmap"; })) return ChartKind::Heatmap;
  if (all([](const std::string& t) { return t == "sankey" || t == "sunburst" || t == "treemap"; }))
    return ChartKind::Graph;
  return std::nullopt;
}

std::string format_type_list(const std::vector<std::string>& types) {
  std::string out = "[";
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i) out += ", ";
    out += '"';
    for (char c : types[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "]";
}

Transform chart_transform(const YamlValue& element, float scale, float dx, float dy) {
  return element_transform(element, {}, scale, dx, dy);
}

std::optional<std::pair<float, float>> chart_box(const YamlValue& element) {
  const Bounds b = read_bounds(element);
  const float w = float(b.width), h = float(b.height);
  if (!(w > 0) || !(h > 0)) return std::nullopt;
  return std::pair{w, h};
}

void draw_chart_background(Canvas& layer, RenderContext& context, const YamlValue& element,
                           const Transform& to_layer, float w, float h) {
  const YamlValue* fill = yaml_get_mapping(element, "fill");
  if (!fill || !std::isfinite(w) || !std::isfinite(h)) return;
  const Rect rect{0, 0, w, h};
  if (auto paint = parse_fill_paint(*fill, context.theme, false, w, h)) {
    layer.fill_rect(rect, *paint, to_layer, nullptr);
    return;
  }
  auto image_fill = read_image_fill(*fill);
  if (!image_fill) return;
  ImageRef image = load_image_cached(context, image_fill->src);
  if (!image) return;
  Path clip;
  clip.add_rect(rect);
  draw_image_scaled(layer, *image, *image_fill, clip, to_layer, w, h, context.scale);
}

void draw_chart_border(Canvas& layer, const YamlValue& element, const YamlValue* theme, const Transform& to_layer,
                       float w, float h) {
  const YamlValue* border = yaml_get_mapping(element, "border");
  if (!border) return;
  const std::string* text = yaml_get_str(*border, "color");
  if (!text) return;
  auto color = parse_color(*text, theme);
  if (!color) return;
  const float bw = float(chart_get_number(*border, "width").value_or(1.0));
  const std::string* style = yaml_get_str(*border, "style");
  Stroke stroke;
  stroke.width = bw;
  if (style && *style == "dot") stroke.dash = Dash::make({bw, bw}, 0);
  if (style && *style == "dash") stroke.dash = Dash::make({4 * bw, 2 * bw}, 0);
  Path path;
  path.add_rect({bw / 2, bw / 2, std::max(w - bw, 0.0f), std::max(h - bw, 0.0f)});
  layer.stroke_path(path, Paint{Shader::solid(*color)}, stroke, to_layer, nullptr);
}

}  // namespace pptd::render::chart
