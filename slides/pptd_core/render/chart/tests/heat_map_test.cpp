// Heat maps on the recording layer: categories and cells, reversed axes, margins by
// title and colour-bar side, cell labels and their colours, label intervals, warnings;
// and a heat-map golden.
#include <gtest/gtest.h>

#include "pptd_core/render/chart/color_scale.hpp"
#include "pptd_core/render/chart/heat_map.hpp"
#include "pptd_core/render/element_drawing.hpp"
#include "chart_fixture.hpp"

using namespace pptd;
using namespace pptd::render;
using namespace pptd::render::chart;
using namespace pptd::render::chart::testing;

namespace {

const std::string kBox = "bounds: [0, 0, 400, 300]\n";
const Color kBlue = rgb(0x17, 0x83, 0xFF), kGreen = rgb(0x68, 0xB8, 0xA8);

// Cell fills: solid rectangles as wide as the cells (the background is not filled).
std::vector<Rect> cells(const ChartRun& run, float cell_width) {
  std::vector<Rect> out;
  for (const DrawCall* c : run.fills()) {
    const Rect r = layer_bounds(*c);
    if (std::holds_alternative<Color>(c->paint->shader.kind) && std::fabs(r.w - cell_width) < 1e-3) out.push_back(r);
  }
  return out;
}

}  // namespace

TEST(PptdChartHeatMap, CategoriesCellsAndAxes) {
  const std::string data = "data: {cols: [day, half, n], rows: [[Mon, AM, 3], [Tue, AM, 5], [Mon, PM, 1],"
                           " ['', PM, 9], [Tue, PM, n/a], [Tue, AM, ' 4.5 ']]}\n";
  ChartRun run(kBox + data + "series: [{type: heatmap, colorbar: false, encode: {x: day, y: half, value: n}}]");
  EXPECT_TRUE(run.warnings.empty());
  // Plot: left 0.03·w plus the y labels and 8; the top 0.10·h; cells half a unit wider.
  const float yw = 12;  // "AM" at size 12 in the recording engine
  const float px = 0.03f * 400 + yw + 8, pw = 400 * (1 - 0.03f - 0.04f) - (yw + 8);
  const float cw = pw / 2 + 0.5f;
  const auto drawn = cells(run, cw);
  ASSERT_EQ(drawn.size(), 4u);  // (Mon, AM), (Tue, AM), (Mon, PM), (Tue, AM) again
  // Mon on the left, AM the lower row.
  EXPECT_NEAR(drawn[0].x + drawn[0].w / 2, px + pw * 0.25f, 1e-3);
  EXPECT_GT(drawn[0].y, drawn[2].y);
  EXPECT_NEAR(drawn[1].x + drawn[1].w / 2, px + pw * 0.75f, 1e-3);
  // Colours over 1..5: 1 the first stop, 5 the last.
  expect_color(std::get<Color>(run.fills()[2]->paint->shader.kind), kBlue);
  EXPECT_EQ(run.fills_of(kGreen).size(), 1u);
  // Axis labels: both categories of each axis.
  for (const char* label : {"Mon", "Tue", "AM", "PM"}) EXPECT_TRUE(run.engine.find(label)) << label;

  ChartRun reversed(kBox + "yAxis: [{reverse: true}]\n" + data +
                    "series: [{type: heatmap, colorbar: false, encode: {x: day, y: half, value: n}}]");
  const auto flipped = cells(reversed, cw);
  ASSERT_EQ(flipped.size(), 4u);
  EXPECT_LT(flipped[0].y, flipped[2].y);  // AM now on top

  // Without a value column: no cells, the axes still drawn.
  ChartRun valueless(kBox + data + "series: [{type: heatmap, encode: {x: day, y: half}}]");
  EXPECT_TRUE(valueless.warnings.empty());
  EXPECT_TRUE(valueless.engine.find("Mon"));
}

TEST(PptdChartHeatMap, MarginsLabelsAndSeriesChoice) {
  const std::string data = "data: {cols: [x, y, v], rows: [[a, p, 7], [b, p, 7.25]]}\n";
  auto plot_top = [&](const std::string& title, const std::string& bar) {
    ChartRun run(kBox + title + data + "series: [{type: heatmap, " + bar + "encode: {x: x, y: y, value: v}}]");
    float top = 1e9f;
    for (const DrawCall* c : run.fills()) {
      if (std::holds_alternative<Color>(c->paint->shader.kind)) top = std::min(top, layer_bounds(*c).y);
    }
    return top + 0.25f;  // cells overhang by half of 0.5
  };
  EXPECT_NEAR(plot_top("title: T\n", "colorbar: {position: top}, "), 0.25f * 300, 1e-3);
  EXPECT_NEAR(plot_top("", "colorbar: {position: top}, "), 0.18f * 300, 1e-3);
  EXPECT_NEAR(plot_top("title: T\n", ""), 0.18f * 300, 1e-3);
  EXPECT_NEAR(plot_top("", ""), 0.10f * 300, 1e-3);

  // The bar: on the right by default, none with `colorbar: false`.
  auto gradients = [](const ChartRun& run) {
    std::size_t n = 0;
    for (const DrawCall* c : run.fills()) n += std::holds_alternative<LinearGradient>(c->paint->shader.kind);
    return n;
  };
  ChartRun barred(kBox + data + "series: [{type: heatmap, encode: {x: x, y: y, value: v}}]");
  EXPECT_EQ(gradients(barred), 1u);
  ChartRun bare(kBox + data + "series: [{type: heatmap, colorbar: false, encode: {x: x, y: y, value: v}}]");
  EXPECT_EQ(gradients(bare), 0u);

  // Labels: plain numbers, or the number format; the first heatmap series is drawn.
  ChartRun labelled(kBox + "dataLabels: {}\n" + data +
                    "series: [{name: notes}, {type: heatmap, encode: {x: x, y: y, value: v}},"
                    " {type: heatmap, encode: {x: y, y: x, value: v}, dataLabels: {numberFormat: '0.0'}}]");
  EXPECT_TRUE(labelled.engine.find("7"));
  EXPECT_TRUE(labelled.engine.find("7.25"));
  ChartRun formatted(kBox + data + "seriesDefaults: {heatmap: {dataLabels: {numberFormat: '0.0', color: '#ff0000'}}}\n"
                     "series: [{type: heatmap, encode: {x: x, y: y, value: v}, dataLabels: {fontSize: 9}}]");
  ASSERT_TRUE(formatted.engine.find("7.0"));
  EXPECT_EQ(formatted.engine.find("7.0")->attrs.argb, 0xffff0000u);

  expect_color(heatmap_label_color(rgb(255, 255, 255)), rgb(51, 51, 51));
  expect_color(heatmap_label_color({0.3f, 0.3f, 0.3f, 1}), rgb(238, 238, 238));
  expect_color(heatmap_label_color(rgb(0, 0, 0)), rgb(204, 204, 204));
}

TEST(PptdChartHeatMap, LabelIntervalAndWarnings) {
  RenderContext ctx = chart_context();
  RecordingTextEngine engine;
  ChartText text(ctx, engine);
  AxisOptions axis;
  axis.label_size = 10;
  axis.categories.assign(30, "abcdefgh");  // 40 wide
  EXPECT_EQ(heatmap_label_interval(axis, text, {".SF NT", ""}, 300), 5u);
  axis.categories.assign(1, "abcdefgh");
  EXPECT_EQ(heatmap_label_interval(axis, text, {".SF NT", ""}, 300), 0u);
  axis.categories.assign(2, "");
  EXPECT_EQ(heatmap_label_interval(axis, text, {".SF NT", ""}, 300), 0u);  // 7 / 150

  EXPECT_EQ(axis_options_value(nullptr), nullptr);
  const YamlValue list = yaml("[{reverse: true}, 3]");
  EXPECT_EQ(axis_options_value(&list), &list.items()[0]);
  const YamlValue scalar = yaml("[3, {reverse: true}]");
  EXPECT_EQ(axis_options_value(&scalar), nullptr);

  struct Case {
    const char* element;
    const char* warning;
  } cases[] = {
      {"series: [{type: heatmap}]", "chart heatmap 缺少 data，跳过"},
      {"series: [{type: heatmap}, {type: heatmap}]\ndata: 3", "chart heatmap 缺少 data，跳过"},
      {"series: [{type: heatmap}]\ndata: {cols: [x], rows: []}", "chart heatmap 数据不完整，跳过"},
      {"series: [{type: heatmap}]\ndata: {cols: [x], rows: [[a]]}", "chart heatmap 缺少 encode，跳过"},
      {"series: [{type: heatmap, encode: {x: x, y: z}}]\ndata: {cols: [x, y], rows: [[a, b]]}",
       "chart heatmap encode 字段不在 data.cols 中，跳过"},
      {"series: [{type: heatmap, encode: {x: x, y: y}}]\ndata: {cols: [x, y], rows: [['', b], [[1], c]]}",
       "chart heatmap 无类目数据，跳过"},
  };
  for (const auto& c : cases) {
    ChartRun run(kBox + c.element);
    EXPECT_EQ(run.warnings, std::vector<std::string>{c.warning}) << c.element;
  }
}

TEST(PptdChartHeatMapGolden, WeekGrid) {
  std::string rows;
  const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri"};
  const char* hours[] = {"8h", "10h", "12h", "14h", "16h"};
  for (int d = 0; d < 5; ++d) {
    for (int h = 0; h < 5; ++h) {
      if (d == 2 && h == 3) continue;  // one empty cell
      rows += std::string(rows.empty() ? "" : ", ") + "[" + days[d] + ", " + hours[h] + ", " +
              std::to_string((d * 7 + h * 11) % 23 - 6) + "]";
    }
  }
  const YamlValue element = yaml(
      "{elementType: chart, bounds: [10, 10, 400, 300], title: Load, dataLabels: {},"
      " border: {color: '#333333', width: 1},"
      " series: [{type: heatmap, encode: {x: d, y: h, value: v}, colorbar: {position: left}}],"
      " data: {cols: [d, h, v], rows: [" + rows + "]}}");
  auto page = Pixmap::create(840, 640);
  ASSERT_TRUE(page);
  PixmapCanvas canvas(*page);
  canvas.fill_rect({0, 0, 840, 640}, Paint{Shader::solid({1, 1, 1, 1})}, {}, nullptr);
  RenderContext ctx = chart_context(2);
  draw_element(canvas, element, ctx);
  expect_chart_golden(*page, "heat_map.png");
}
