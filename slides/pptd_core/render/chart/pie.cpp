#include "pptd_core/render/chart/pie.hpp"

#include <cmath>
#include <numbers>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/render/chart/chart_cells.hpp"
#include "pptd_core/render/chart/chart_options.hpp"
#include "pptd_core/render/chart/data_labels.hpp"
#include "pptd_core/render/chart/legend.hpp"
#include "pptd_core/render/colors.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render::chart {

namespace {

constexpr float kMinSweep = 0.000001f;

Point on_circle(float cx, float cy, float r, float a) { return {cx + r * std::cos(a), cy + r * std::sin(a)}; }

// Cubic pieces of at most a quarter turn from angle `from` to `to`; the current point
// is already at `from`.
void append_arc(Path& path, float cx, float cy, float r, float from, float to) {
  float p = from;
  float remaining = to - from;
  while (std::fabs(remaining) > kMinSweep) {
    const float phi = std::fabs(remaining) > float(std::numbers::pi / 2)
                          ? std::copysign(float(std::numbers::pi / 2), remaining)
                          : remaining;
    const float q = p + phi;
    const float t = r * 4.0f / 3.0f * std::tan(phi / 4);
    const Point p0 = on_circle(cx, cy, r, p), p1 = on_circle(cx, cy, r, q);
    path.cubic_to(p0.x - t * std::sin(p), p0.y + t * std::cos(p), p1.x + t * std::sin(q), p1.y - t * std::cos(q),
                  p1.x, p1.y);
    p = q;
    remaining -= phi;
  }
}

void fill_slice(const ChartCall& call, const Path& outline, const ChartFill& fill) {
  if (const auto* solid = std::get_if<SolidFill>(&fill)) {
    call.layer.fill_path(outline, Paint{Shader::solid(solid->color)}, FillRule::NonZero, call.to_layer, nullptr);
    return;
  }
  auto box = outline.bounds();
  if (!box) return;
  auto paint = chart_fill_paint(fill, std::max(box->w, 1.0f), std::max(box->h, 1.0f));
  if (!paint) return;
  const Path moved = outline.transformed(Transform::translate(-box->x, -box->y));
  call.layer.fill_path(moved, *paint, FillRule::NonZero, call.to_layer * Transform::translate(box->x, box->y),
                       nullptr);
}

}  // namespace

Path pie_slice_outline(float cx, float cy, float outer, float inner, float a, float b) {
  Path path;
  if (inner <= 0) {
    path.move_to(cx, cy);
    const Point start = on_circle(cx, cy, outer, a);
    path.line_to(start.x, start.y);
    append_arc(path, cx, cy, outer, a, b);
  } else {
    const Point start = on_circle(cx, cy, outer, a);
    path.move_to(start.x, start.y);
    append_arc(path, cx, cy, outer, a, b);
    const Point inner_end = on_circle(cx, cy, inner, b);
    path.line_to(inner_end.x, inner_end.y);
    append_arc(path, cx, cy, inner, b, a);
  }
  path.close();
  return path;
}

Color pie_label_color(const ChartFill& fill) {
  const auto* solid = std::get_if<SolidFill>(&fill);
  if (!solid) return {204 / 255.0f, 204 / 255.0f, 204 / 255.0f, 1};
  const Color& c = solid->color;
  const float l = c.a * (0.299f * c.r + 0.587f * c.g + 0.114f * c.b);
  if (l > 0.5f) return {51 / 255.0f, 51 / 255.0f, 51 / 255.0f, 1};
  if (l > 0.2f) return {238 / 255.0f, 238 / 255.0f, 238 / 255.0f, 1};
  return {204 / 255.0f, 204 / 255.0f, 204 / 255.0f, 1};
}

std::string pie_label_text(const std::string& content, const PieSlice& slice, double total,
                           const std::optional<NumberFormat>& format) {
  if (content == "name" || content == "category") return slice.name;
  if (content == "percentage") {
    // A share in General reads as a percentage, as the deck shows it.
    if (format && !format->general) return format_chart_number(*format, slice.value / total);
    return plain_chart_number(std::round(slice.value / total * 10000) / 100) + "%";
  }
  if (format) return format_chart_number(*format, slice.value);
  return plain_chart_number(slice.value);
}

void draw_pie_chart(const ChartCall& call) {
  auto start = start_chart(call, kTargetChart, "chart pie 缺少 data，跳过");
  if (!start) return;
  const float w = start->w, h = start->h;
  const ChartData& data = start->data;
  const YamlValue* theme = call.context.theme;
  std::vector<const YamlValue*> pies;
  if (const auto* series = yaml_get_seq(call.element, "series")) {
    for (const YamlValue& item : *series) {
      const YamlValue& s = item.untagged();
      const std::string* type = s.is_mapping() ? yaml_get_str(s, "type") : nullptr;
      if (type && *type == "pie") pies.push_back(&s);
    }
  }
  if (data.cols.empty() || data.rows.empty() || pies.empty()) {
    log_warn(kTargetChart, "chart pie 数据不完整，跳过");
    return;
  }
  const ChartFontFamily family = read_chart_font_family(call.element);
  const auto title = read_chart_title(call.element, theme);
  const YamlValue* element_labels = yaml_get_mapping(call.element, "dataLabels");

  const float cx = w / 2, cy = h / 2;
  const float outer = std::min(w, h) * 0.65f * 0.5f;
  std::vector<LegendItem> legend_items;
  for (std::size_t s = 0; s < pies.size(); ++s) {
    const YamlValue& series = *pies[s];
    const YamlValue* encode = yaml_get_mapping(series, "encode");
    if (!encode) continue;
    const auto category_col = encode_column(encode, "category", data.cols);
    const auto value_col = encode_column(encode, "value", data.cols);
    float inner = 0;
    if (auto ir = chart_get_number(series, "innerRadius")) {
      inner = float(std::round(*ir * 65) / 100 * std::min(w, h) * 0.5);
    }
    const float theta0 = float(-chart_get_number(series, "startAngle").value_or(0.0) * std::numbers::pi / 180);
    const auto* fills = yaml_get_seq(series, "fill");

    std::vector<PieSlice> slices;
    for (std::size_t k = 0; k < data.rows.size(); ++k) {
      const YamlValue& row = *data.rows[k];
      PieSlice slice;
      slice.name = category_cell_text(row_cell(row, category_col));
      slice.value = cell_number(row_cell(row, value_col)).value_or(0.0);
      const Color c = chart_palette_color(s + k, theme);
      slice.fill = fills && !fills->empty() ? read_chart_fill(&(*fills)[k % fills->size()], c, theme) : SolidFill{c};
      legend_items.push_back({slice.name, BoxSwatch{slice.fill, std::nullopt}});
      slices.push_back(std::move(slice));
    }
    double total = 0;
    for (const auto& slice : slices) total += slice.value;
    if (!(total > 0)) continue;

    const YamlValue* series_labels = yaml_get_mapping(series, "dataLabels");
    const DataLabelOptions labels = read_data_label_options(element_labels, series_labels, theme);
    std::string content = "value";
    if (const std::string* c = series_labels ? yaml_get_str(*series_labels, "content") : nullptr) {
      content = *c;
    } else if (const std::string* e = element_labels ? yaml_get_str(*element_labels, "content") : nullptr) {
      content = *e;
    }

    auto sweep_of = [&](const PieSlice& slice) {
      return float(slice.value / total * 2 * std::numbers::pi);
    };
    float a = theta0;
    for (const auto& slice : slices) {
      const float sweep = sweep_of(slice);
      const float end = a + sweep;
      if (sweep > kMinSweep) fill_slice(call, pie_slice_outline(cx, cy, outer, inner, a, end), slice.fill);
      a = end;
    }
    if (!labels.shown) continue;
    a = theta0;
    for (const auto& slice : slices) {
      const float sweep = sweep_of(slice);
      const float end = a + sweep;
      if (sweep > kMinSweep) {
        const float m = (a + end) / 2;
        const float rho = (outer + inner) / 2 + 3;
        ChartTextStyle style{family, labels.color.value_or(pie_label_color(slice.fill)),
                             labels.font_size.value_or(12.0f), false};
        call.text.draw(call.layer, call.to_layer, pie_label_text(content, slice, total, labels.number_format), style,
                       HAlign::Center, VAlign::Middle, cx + rho * std::cos(m), cy + rho * std::sin(m));
      }
      a = end;
    }
  }
  draw_legend(call, read_legend_options(chart_get(call.element, "legend"), std::move(legend_items), theme), family,
              title.has_value(), w, h);
  finish_chart(call, title, family, w, h);
}

}  // namespace pptd::render::chart
