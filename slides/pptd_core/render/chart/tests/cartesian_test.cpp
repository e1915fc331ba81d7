// Cartesian charts: axes, plot area, bars and waterfalls, lines and areas, scatter,
// bubbles and candlesticks, checked on the recording canvas, plus one golden per kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/render/chart/axis.hpp"
#include "pptd_core/render/chart/axis_scale.hpp"
#include "pptd_core/render/chart/bar_series.hpp"
#include "pptd_core/render/chart/bar_style.hpp"
#include "pptd_core/render/chart/cartesian.hpp"
#include "pptd_core/render/chart/cartesian_axes.hpp"
#include "pptd_core/render/chart/chart.hpp"
#include "pptd_core/render/chart/chart_cells.hpp"
#include "pptd_core/render/chart/chart_text_engine.hpp"
#include "pptd_core/render/chart/line_series.hpp"
#include "pptd_core/render/chart/point_series.hpp"
#include "pptd_core/render/element_drawing.hpp"
#include "pptd_core/render/image_codec.hpp"
#include "../../tests/render_fixture.hpp"
#include "chart_fixture.hpp"
#include "chart_fonts.hpp"

using namespace pptd;
using namespace pptd::render;
using namespace pptd::render::chart;
using pptd::render::chart::testing::chart_context;
using pptd::render::chart::testing::expect_chart_golden;
using pptd::render::chart::testing::expect_rect;
using pptd::render::chart::testing::rgb;
using pptd::render::chart::testing::RecordingTextEngine;
using pptd::render::chart::testing::yaml;

namespace {

bool same_color(const Color& a, const Color& b) { return pptd::render::chart::testing::same_color(a, b, 1e-5); }

// Runs the chart renderer into a recording layer at scale 1.
struct ChartRun {
  explicit ChartRun(const std::string& element_text, float scale = 1)
      : element(yaml(element_text)), ctx(chart_context(scale)), text(ctx, engine) {
    pptd::render::testing::CollectingLogger::install().take();
    draw_chart_content({canvas, ctx, element, Transform::scale(scale, scale), text});
    warnings = pptd::render::testing::CollectingLogger::install().take();
  }
  std::vector<const DrawCall*> calls(DrawCall::Kind kind, std::optional<Color> color = std::nullopt,
                                     bool clipped_only = false) const {
    std::vector<const DrawCall*> out;
    for (const auto& c : canvas.calls()) {
      if (c.kind != kind) continue;
      if (clipped_only && !c.clipped) continue;
      if (color) {
        const auto* solid = c.paint ? std::get_if<Color>(&c.paint->shader.kind) : nullptr;
        if (!solid || !same_color(*solid, *color)) continue;
      }
      out.push_back(&c);
    }
    return out;
  }
  // Rectangles filled through the plot clip, in chart space.
  std::vector<Rect> bars(std::optional<Color> color = std::nullopt) const {
    std::vector<Rect> out;
    for (const DrawCall* c : calls(DrawCall::Kind::FillRect, color, true)) {
      auto b = c->path.transformed(c->transform).bounds();
      out.push_back(*b);
    }
    return out;
  }
  YamlValue element;
  RenderContext ctx;
  RecordingTextEngine engine;
  ChartText text;
  RecordingCanvas canvas{400, 300};
  std::vector<std::string> warnings;
};

void render_golden(const std::string& elements, const std::string& name) {
  const YamlValue page_yaml = yaml(elements);
  auto page = Pixmap::create(980, 860);
  ASSERT_TRUE(page);
  PixmapCanvas canvas(*page);
  canvas.fill_rect({0, 0, 980, 860}, Paint{Shader::solid({1, 1, 1, 1})}, {}, nullptr);
  RenderContext ctx = pptd::render::testing::golden_context(2);
  pptd::render::testing::CollectingLogger::install().take();
  for (const YamlValue& element : page_yaml.items()) draw_element(canvas, element, ctx);
  EXPECT_TRUE(pptd::render::testing::CollectingLogger::install().take().empty()) << name;
  expect_chart_golden(*page, name);
}

}  // namespace

TEST(PptdChartCartesianGolden, BarsAndWaterfall) {
  render_golden(R"(
- {elementType: chart, fontFamily: DejaVu Sans, bounds: [10, 10, 230, 200], title: Sales, barGap: 0.2,
   series: [{type: bar, encode: {x: q, y: a}}, {type: bar, encode: {x: q, y: b}, border: {color: '#333333', width: 1}}],
   data: {cols: [q, a, b], rows: [[Q1, 5, 3], [Q2, 8, 6], [Q3, -2, 4]]}}
- {elementType: chart, fontFamily: DejaVu Sans, bounds: [250, 10, 230, 200], legend: {position: right},
   series: [{type: bar, stack: s, encode: {x: q, y: a}}, {type: bar, stack: s, encode: {x: q, y: b},
            fill: {type: gradient, angle: 90, stops: [{color: '#C9A86A', position: 0}, {color: '#8C84C9', position: 1}]}}],
   data: {cols: [q, a, b], rows: [[Q1, 5, 3], [Q2, 8, -6], [Q3, 2, 4]]}}
- {elementType: chart, fontFamily: DejaVu Sans, bounds: [10, 220, 230, 200], xAxis: {type: value}, yAxis: {gridLine: {color: '#eeeeee', style: dash}},
   series: [{type: bar, encode: {x: v, y: n}}],
   data: {cols: [n, v], rows: [[a, 30], [b, 70], [c, 45]]}}
- {elementType: chart, fontFamily: DejaVu Sans, bounds: [250, 220, 230, 200], dataLabels: {show: true},
   series: [{type: waterfall, encode: {x: n, y: v, isTotal: t}}],
   data: {cols: [n, v, t], rows: [[a, 100, false], [b, -30, false], [c, 50, false], [d, 120, true]]}}
)", "bar.png");
}

TEST(PptdChartCartesianGolden, LinesAndAreas) {
  render_golden(R"(
- {elementType: chart, fontFamily: DejaVu Sans, bounds: [10, 10, 230, 200],
   series: [{type: line, smooth: true, encode: {x: d, y: a}}, {type: line, lineStyle: dash, marker: {shape: diamond, size: 8},
            encode: {x: d, y: b}}],
   data: {cols: [d, a, b], rows: [[1, 3, 1], [2, 9, 4], [3, 2, 6], [4, 7, 5], [5, 5, 8]]},
   xAxis: {type: category}}
- {elementType: chart, fontFamily: DejaVu Sans, bounds: [250, 10, 230, 200],
   series: [{type: area, stack: s, encode: {x: d, y: a}}, {type: area, stack: s, smooth: true, encode: {x: d, y: b}}],
   data: {cols: [d, a, b], rows: [[x1, 3, 1], [x2, 9, 4], [x3, 2, 6], [x4, 7, 5]]}}
- {elementType: chart, fontFamily: DejaVu Sans, bounds: [10, 220, 230, 200],
   series: [{type: line, encode: {x: d, y: a}}, {type: area, nullHandling: connect, encode: {x: d, y: b},
            areaColor: {type: gradient, angle: 90, stops: [{color: '#5F9CF5', position: 0}, {color: '#ffffff', position: 1}]}}],
   data: {cols: [d, a, b], rows: [[x1, 3, 1], [x2, null, 4], [x3, 2, null], [x4, 7, 5]]}}
- {elementType: chart, fontFamily: DejaVu Sans, bounds: [250, 220, 230, 200], yAxis: [{}, {title: right}],
   series: [{type: bar, encode: {x: d, y: a}}, {type: line, yAxisIndex: 1, encode: {x: d, y: b}}],
   data: {cols: [d, a, b], rows: [[x1, 3, 100], [x2, 9, 400], [x3, 2, 250]]}}
)", "line.png");
}

TEST(PptdChartCartesianGolden, ScatterBubbleCandlestick) {
  render_golden(R"(
- {elementType: chart, fontFamily: DejaVu Sans, bounds: [10, 10, 230, 200],
   series: [{type: scatter, encode: {x: x, y: y}}, {type: scatter, marker: {shape: triangle, size: 14, fill: '#ee6666'},
            border: {color: '#333333'}, encode: {x: x, y: z}}],
   data: {cols: [x, y, z], rows: [[1, 3, 5], [2, 9, 2], [3.5, 2, 7], [4, 7, 4]]}}
- {elementType: chart, fontFamily: DejaVu Sans, bounds: [250, 10, 230, 200],
   series: [{type: bubble, encode: {x: x, y: y, size: s}}],
   data: {cols: [x, y, s], rows: [[1, 3, 0], [2, 9, 25], [3, 5, 100]]}}
- {elementType: chart, fontFamily: DejaVu Sans, bounds: [10, 220, 470, 200],
   series: [{type: candlestick, encode: {x: d, open: o, close: c, low: l, high: h}}],
   data: {cols: [d, o, c, l, h], rows: [[a, 10, 12, 9, 13], [b, 12, 10, 9.5, 12.5], [c, 10, 10, 9, 11],
          [d, 10, 14, 10, 15], [e, 14, 11, 10, 14.5]]}}
)", "scatter.png");
}

namespace {

// No tick labels, no legend, no title: the plot is (W × 0.03, H × 0.10) with size
// (W × 0.93, H × 0.87); 400 × 300 gives (12, 30, 372, 261).
const std::string kBare = "bounds: [0, 0, 400, 300]\nlegend: false\nxAxis: {label: false}\nyAxis: {label: false}\n";
constexpr float kPx = 12, kPy = 30, kPw = 372, kPh = 261;

float y_at(double v, double min, double max) { return float(kPy + kPh * (1 - (v - min) / (max - min))); }

}  // namespace

TEST(PptdChartAxisOptions, ReadingAndTickText) {
  const auto read = [](const std::string& text, bool is_value, bool opposite_category) {
    const YamlValue v = yaml(text);
    return read_axis_options(&v, is_value, AxisPosition::Left, {}, opposite_category, nullptr);
  };
  const AxisOptions hidden = read("{show: false, reverse: true, min: 3}", true, true);
  EXPECT_FALSE(hidden.shown);
  EXPECT_FALSE(hidden.reverse);  // nothing else is read
  EXPECT_FALSE(hidden.min_fixed);
  EXPECT_FALSE(read("{gridLine: false}", true, true).grid_shown);
  EXPECT_TRUE(read("{gridLine: {color: '#ff0000'}}", false, false).grid_shown);
  EXPECT_FALSE(read("{}", true, true).line_shown);
  EXPECT_FALSE(read("{axisLine: true}", true, true).line_shown);
  const AxisOptions styled = read("{axisLine: {width: 2, style: dash}, label: {numberFormat: '0%', fontSize: 9},"
                                  " max: 95, title: {text: T, fontSize: 14}}", true, true);
  EXPECT_TRUE(styled.line_shown);
  EXPECT_EQ(styled.line_width, 2);
  EXPECT_EQ(styled.line_dash, (std::vector<float>{5, 5}));
  EXPECT_EQ(styled.label_size, 9);
  EXPECT_TRUE(styled.max_fixed);
  EXPECT_EQ(styled.max, 95);
  ASSERT_TRUE(styled.title);
  EXPECT_EQ(styled.title->font_size, 14.0f);
  EXPECT_FALSE(read("{title: {text: ''}}", true, true).title);
  EXPECT_FALSE(read("{title: 5}", true, true).title);
  EXPECT_EQ(axis_tick_text(styled, 0.25), "25%");
  EXPECT_EQ(axis_tick_text(styled, 0.5), "50%");
  // The axis' own numberFormat formats the ticks too; the label's wins.
  for (auto [keys, want] : std::vector<std::pair<std::string, std::string>>{
           {"{numberFormat: '0%'}", "25%"},
           {"{numberFormat: '0%', label: {numberFormat: '0.0', fontSize: 9}}", "0.3"},
           {"{numberFormat: General, label: {fontSize: 9}}", "0.25"}}) {
    EXPECT_EQ(axis_tick_text(read(keys, true, true), 0.25), want) << keys;
  }
  const std::string dot = "dot";
  EXPECT_EQ(axis_dash_pattern(&dot), (std::vector<float>{1, 1}));
  EXPECT_FALSE(axis_dash_pattern(nullptr));

  for (auto [v, want] : std::vector<std::pair<double, std::string>>{{1234567, "1,234,567"},
                                                                    {0.25, "0.25"},
                                                                    {-1500.5, "-1,500.5"},
                                                                    {3.0, "3"},
                                                                    {0, "0"},
                                                                    {1e25, "10000000000000000905969664"},
                                                                    {std::nan(""), "nan"}}) {
    EXPECT_EQ(default_axis_number(v), want) << v;
  }
}

TEST(PptdChartAxisOptions, SnappedLinesRotatedTitleAndCategoryAxis) {
  RecordingCanvas canvas(100, 100);
  Stroke one;
  draw_snapped_vline(canvas, Transform::scale(2, 2), Paint{}, one, 10.3f, 0, 5);
  EXPECT_FLOAT_EQ(canvas.calls().back().path.points()[0].x, 10.5f);
  draw_snapped_hline(canvas, Transform::scale(2, 2), Paint{}, one, 0, 5, 10.3f);
  EXPECT_FLOAT_EQ(canvas.calls().back().path.points()[0].y, 10.5f);

  // Five categories, every second label; the left title in the band 38..50.
  RenderContext ctx = chart_context(1);
  RecordingTextEngine engine;
  ChartText text(ctx, engine);
  const YamlValue element = yaml("{}");
  const YamlValue axis_map = yaml("{title: Units}");
  AxisOptions bottom = read_axis_options(nullptr, false, AxisPosition::Bottom, {"a", "b", "c", "d", "e"}, false, nullptr);
  AxisOptions left = read_axis_options(&axis_map, false, AxisPosition::Left, {"a"}, false, nullptr);
  const ChartCall call{canvas, ctx, element, {}, text};
  draw_category_axis(call, bottom, {80, 10, 200, 100}, {"Arial", ""}, 1);
  ASSERT_EQ(engine.drawn.size(), 3u);
  EXPECT_EQ(engine.drawn[1].text, "c");
  EXPECT_FLOAT_EQ(engine.drawn[1].origin().x, 80 + 100 - 3);  // centred: "c" is 6 wide
  EXPECT_FLOAT_EQ(engine.drawn[1].origin().y, 118);
  engine.drawn.clear();
  draw_category_axis(call, left, {80, 10, 200, 100}, {"Arial", ""}, 0);
  const RecordingTextEngine::Drawn* title = engine.find("Units");
  ASSERT_TRUE(title);
  EXPECT_FLOAT_EQ(title->to_layer.apply({0, 0}).x, 38);
  EXPECT_FLOAT_EQ(title->to_layer.apply({0, 12}).x, 50);
  // Reads upwards and is centred on the plot's middle (30 wide).
  EXPECT_FLOAT_EQ(title->to_layer.apply({0, 0}).y, 60 + 15);
  EXPECT_FLOAT_EQ(title->to_layer.apply({30, 0}).y, 60 - 15);
}

TEST(PptdChartCartesianAxes, KindsCategoriesAndCount) {
  const YamlValue data_yaml = yaml("{data: {cols: [year, v, mixed], rows: [[2021, 1, 2], [2021.5, 2, x], [true, 3, 4]]}}");
  const ChartData data = *read_chart_data(data_yaml);
  const std::optional<std::string> year = "year", mixed = "mixed", none;
  EXPECT_TRUE(axis_is_value(data.cols, data.rows, nullptr, year, false));
  const YamlValue category = yaml("{type: category}");
  EXPECT_FALSE(axis_is_value(data.cols, data.rows, &category, year, true));
  EXPECT_FALSE(axis_is_value(data.cols, data.rows, nullptr, mixed, true));
  EXPECT_FALSE(axis_is_value(data.cols, data.rows, nullptr, none, false));
  EXPECT_TRUE(axis_is_value(data.cols, data.rows, nullptr, none, true));
  EXPECT_EQ(category_labels(data.cols, data.rows, false, year),
            (std::vector<std::string>{"2021", "2021.5", "true"}));

  // A second y axis stands on the right even when `yAxis` is not a list.
  const YamlValue element = yaml("{yAxis: {min: 0}, series: [{type: bar, encode: {x: year, y: v}},"
                                 " {type: line, yAxisIndex: 1, encode: {x: year, y: v}}]}");
  const auto series = series_with_defaults(*yaml_get_seq(element, "series"), element);
  const CartesianAxes axes = discover_axes(element, data, series, nullptr);
  ASSERT_EQ(axes.y.size(), 2u);
  EXPECT_EQ(axes.y[1].position, AxisPosition::Right);
  EXPECT_TRUE(axes.y[0].min_fixed);
  EXPECT_FALSE(axes.y[1].min_fixed);
  EXPECT_EQ(axis_encode_column(series, true, 1), "v");

  // Twelve labels 60 wide on a 500-wide plot: every second label.
  RenderContext ctx = chart_context(1);
  RecordingTextEngine engine;
  ChartText text(ctx, engine);
  AxisOptions twelve;
  twelve.categories.assign(12, std::string(10, 'x'));  // 10 × 6 = 60
  EXPECT_EQ(category_label_interval(twelve, text, {"Arial", ""}, 500, 100), 1u);
  twelve.position = AxisPosition::Left;
  EXPECT_EQ(category_label_interval(twelve, text, {"Arial", ""}, 500, 12 * 16), 0u);
  EXPECT_EQ(category_label_interval(twelve, text, {"Arial", ""}, 0, 0), 12u);
}

TEST(PptdChartCartesian, WarningsSeriesPositionsAndAxisBinding) {
  struct Case {
    const char* element;
    std::vector<std::string> warnings;
  } cases[] = {
      {"series: [{type: bar}]", {"chart 缺少 data，跳过"}},
      {"series: [{type: bar}]\ndata: {cols: [a], rows: []}", {"chart 数据不完整，跳过"}},
      {"series: [{type: bar}]\ndata: {cols: [1], rows: [[1]]}", {"chart 数据不完整，跳过"}},
      {"series: [{type: bar}, {name: x}, {type: line, encode: {y: v}}]\ndata: {cols: [v], rows: [[1]]}",
       {"chart series 类型  暂未实现，跳过该 series"}},
      {"series: [{type: waterfall, encode: {x: v, y: n}}]\nxAxis: {type: value}\ndata: {cols: [v, n], rows: [[1, a]]}",
       {"waterfall 仅支持 category-x + value-y，跳过该 series"}},
      {"series: [{type: candlestick, encode: {x: v, close: v}}, {type: bar, encode: {x: v, y: v}}]\n"
       "data: {cols: [v], rows: [[1]]}",
       {"candlestick 仅支持 category-x + value-y，跳过该 series"}},
  };
  for (const auto& c : cases) {
    ChartRun run(std::string("bounds: [0, 0, 400, 300]\n") + c.element);
    EXPECT_EQ(run.warnings, c.warnings) << c.element;
  }
  // The bar and the line draw; the line takes palette entry 2, not 1.
  ChartRun skipped(kBare + "series: [{type: bar, encode: {x: n, y: v}}, {name: x}, {type: line, encode: {x: n, y: v}}]\n"
                      "data: {cols: [n, v], rows: [[a, 1], [b, 2]]}");
  EXPECT_EQ(skipped.bars(rgb(0x17, 0x83, 0xFF)).size(), 2u);
  EXPECT_EQ(skipped.calls(DrawCall::Kind::StrokePath, rgb(0xC9, 0xA8, 0x6A), true).size(), 1u);

  // `cols: [a, 1, b]`: b is the second column.
  ChartRun cols(kBare + "series: [{type: bar, encode: {y: b}}]\ndata: {cols: [a, 1, b], rows: [[x, 4]]}");
  ASSERT_EQ(cols.bars().size(), 1u);
  EXPECT_NEAR(cols.bars()[0].y, kPy, 1e-3);  // 4 is the top of 0..4

  // No `encode`: nothing and no warning.
  ChartRun no_encode(kBare + "series: [{type: bar}]\ndata: {cols: [v], rows: [[1]]}");
  EXPECT_TRUE(no_encode.warnings.empty());
  EXPECT_TRUE(no_encode.bars().empty());

  const YamlValue data_yaml = yaml("{data: {cols: [v], rows: [[1]]}}");
  const ChartData data = *read_chart_data(data_yaml);
  CartesianAxes two;
  two.x.resize(2);
  two.y.resize(1);
  for (auto [index, want] : std::vector<std::pair<std::string, std::size_t>>{{"5", 1}, {"-3", 0}, {"1.9", 1}}) {
    const YamlValue m = yaml("{type: line, xAxisIndex: " + index + ", encode: {y: v}}");
    auto s = read_cartesian_series(m, 0, data, two, nullptr, nullptr);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->x_axis, want) << index;
  }
}

TEST(PptdChartCartesian, PlotAreaLegendAndBackground) {
  RenderContext ctx = chart_context(1);
  RecordingTextEngine engine;
  ChartText text(ctx, engine);
  CartesianAxes axes;
  axes.x.resize(1);
  axes.y.resize(1);
  axes.x[0].labels_shown = axes.y[0].labels_shown = false;
  axes.x_maps = axes.y_maps = {nullptr};
  const PlotArea top = cartesian_plot_area(axes, text, {"A", ""}, 400, 300, true, LegendPosition::Top);
  EXPECT_FLOAT_EQ(top.y, 75);
  const PlotArea bare = cartesian_plot_area(axes, text, {"A", ""}, 400, 300, false, std::nullopt);
  EXPECT_FLOAT_EQ(bare.y, 30);
  EXPECT_FLOAT_EQ(bare.y + bare.height, 291);
  // Labels 30 wide on the left: 38 further right and 38 narrower.
  axes.y[0].labels_shown = true;
  axes.y[0].is_value = true;
  axes.y[0].position = AxisPosition::Left;
  axes.y[0].ticks = {12345};  // "12,345" at 12 pt: 6 × 6 = 36... 
  axes.y[0].label_size = 10;  // 6 characters × 5 = 30
  const PlotArea labelled = cartesian_plot_area(axes, text, {"A", ""}, 400, 300, false, std::nullopt);
  EXPECT_FLOAT_EQ(labelled.x, bare.x + 38);
  EXPECT_FLOAT_EQ(labelled.width, bare.width - 38);
  const PlotArea tiny = cartesian_plot_area(axes, text, {"A", ""}, 20, 10, true, LegendPosition::Left);
  EXPECT_EQ(tiny.width, 1);

  // One waterfall: no legend; two: a legend at the bottom.
  const std::string waterfall = "{type: waterfall, encode: {x: n, y: v}}";
  const std::string data = "\ndata: {cols: [n, v], rows: [[a, 1]]}";
  ChartRun one("bounds: [0, 0, 400, 300]\nseries: [" + waterfall + "]" + data);
  ChartRun two("bounds: [0, 0, 400, 300]\nseries: [" + waterfall + ", " + waterfall + "]" + data);
  auto swatches = [](const ChartRun& r) {
    std::size_t n = 0;
    for (const auto& c : r.canvas.calls()) n += c.kind == DrawCall::Kind::FillPath && c.path == swatch_path(0, 0);
    return n;
  };
  EXPECT_EQ(swatches(one), 0u);
  EXPECT_EQ(swatches(two), 2u);

  // Radial background: invalid stops draw nothing; valid ones one ellipse gradient.
  ChartRun invalid(kBare + "fill: {type: gradient, gradientType: radial, stops: [{color: nope}, 5]}\n"
                      "series: [{type: bar}]\ndata: {cols: [v], rows: [[1]]}");
  EXPECT_TRUE(invalid.calls(DrawCall::Kind::FillRect).empty());
  ChartRun radial(kBare + "fill: {type: gradient, gradientType: radial, stops: [{color: '#ffffff'}, {color: '#000000', position: 2}]}\n"
                     "series: [{type: bar}]\ndata: {cols: [v], rows: [[1]]}");
  auto fills = radial.calls(DrawCall::Kind::FillRect);
  ASSERT_EQ(fills.size(), 1u);
  const auto& shader = fills[0]->paint->shader;
  EXPECT_NEAR(shader.transform.apply({1, 1}).x, 200 + 200 * 1.4142135f, 1e-3);
  EXPECT_EQ(std::get<RadialGradient>(shader.kind).stops.back().position, 1);

  // Border over everything else.
  ChartRun border(kBare + "border: {color: '#000000', width: 4, style: dash}\nseries: [{type: bar, encode: {y: v}}]\n"
                     "data: {cols: [v], rows: [[1]]}");
  const DrawCall& last = border.canvas.calls().back();
  EXPECT_EQ(last.stroke->dash->intervals, (std::vector<float>{16, 8}));
  EXPECT_EQ(last.path.bounds()->x, 2);
}

TEST(PptdChartCartesian, DataFilterAndCells) {
  const YamlValue data_yaml = yaml("{data: {cols: [region, v], rows: [[North, 1], [South, 2], [North, 3],"
                                   " [5, 4], [5.0, 5], [[1, 2], 6]]}}");
  const ChartData data = *read_chart_data(data_yaml);
  auto kept = [&](const std::string& filter) {
    std::vector<double> out;
    for (const YamlValue* row : filter_rows(data.cols, data.rows, yaml("{dataFilter: " + filter + "}"))) {
      out.push_back(*cell_number(row_cell(*row, 1)));
    }
    return out;
  };
  EXPECT_EQ(kept("{col: region, value: North}"), (std::vector<double>{1, 3}));
  EXPECT_EQ(kept("{col: region, value: 5}"), (std::vector<double>{4}));
  EXPECT_EQ(kept("{col: region, value: 5.0}"), (std::vector<double>{5}));
  EXPECT_EQ(kept("{col: region, value: [1, 2]}"), (std::vector<double>{6}));
  EXPECT_EQ(kept("{col: nowhere, value: North}"), (std::vector<double>{}));
  EXPECT_EQ(kept("{col: region}").size(), 6u);
  const YamlValue padded = yaml("' 12 '"), text = yaml("n/a"), blank = yaml("'  '");
  EXPECT_EQ(cell_number(&padded), 12);
  EXPECT_FALSE(cell_number(&text));
  EXPECT_FALSE(cell_number(&blank));

  // The filtered series draws its first kept row in the first band.
  ChartRun run(kBare + "series: [{type: bar, dataFilter: {col: r, value: S}, encode: {x: n, y: v}}]\n"
                  "data: {cols: [n, r, v], rows: [[a, N, 1], [b, S, 2], [c, S, 2]]}");
  auto bars = run.bars();
  ASSERT_EQ(bars.size(), 2u);
  const float band = kPw / 3;
  EXPECT_NEAR(bars[0].x, kPx + band * 0.5f - 0.4f * band, 1e-3);
}

TEST(PptdChartBar, LayoutOffsetsStackingAndGaps) {
  // Two bars, barGap 0.5: t = 0.32 band, offsets −0.4 band and +0.08 band.
  ChartRun two(kBare + "barGap: 0.5\nseries: [{type: bar, encode: {x: n, y: a}}, {type: bar, encode: {x: n, y: b}}]\n"
                       "data: {cols: [n, a, b], rows: [[p, 4, 8], [q, 8, 2]]}");
  const float band = kPw / 2;
  auto blue = two.bars(rgb(0x17, 0x83, 0xFF));
  auto green = two.bars(rgb(0x68, 0xB8, 0xA8));
  ASSERT_EQ(blue.size(), 2u);
  ASSERT_EQ(green.size(), 2u);
  expect_rect(blue[0], kPx + band * 0.5f - 0.4f * band, y_at(4, 0, 8), 0.32f * band, kPh / 2);
  expect_rect(green[1], kPx + band * 1.5f + 0.08f * band, y_at(2, 0, 8), 0.32f * band, kPh / 4);

  // Stacked 5, −3 then 2, −4: the second spans 5..7 and −3..−7 on the range −9..9.
  ChartRun stacked(kBare + "series: [{type: bar, stack: s, encode: {x: n, y: a}}, {type: bar, stack: s, encode: {x: n, y: b}},"
                           " {type: bar, stack: percent, encode: {x: n, y: a}}]\n"
                           "data: {cols: [n, a, b], rows: [[p, 5, 2], [q, -3, -4]]}");
  auto second = stacked.bars(rgb(0x68, 0xB8, 0xA8));
  ASSERT_EQ(second.size(), 2u);
  expect_rect(second[0], second[0].x, y_at(7, -9, 9), second[0].w, y_at(5, -9, 9) - y_at(7, -9, 9));
  expect_rect(second[1], second[1].x, y_at(-3, -9, 9), second[1].w, y_at(-7, -9, 9) - y_at(-3, -9, 9));
  // Two slots: the stacked pair and the percent series with its own values.
  auto percent = stacked.bars(rgb(0xC9, 0xA8, 0x6A));
  ASSERT_EQ(percent.size(), 2u);
  EXPECT_GT(percent[0].x, second[0].x);
  EXPECT_NEAR(percent[0].y, y_at(5, -9, 9), 1e-3);

  for (auto [keys, gap] : std::vector<std::pair<std::string, double>>{
           {"{barWidth: 0.6}", 0.4}, {"{barWidth: 0.6, categoryGap: 0.1}", 0.1}, {"{}", 0.2}, {"{barGap: x}", 0.2}}) {
    EXPECT_NEAR(read_bar_gaps(yaml(keys)).category_gap, gap, 1e-12) << keys;
  }

  // " 12 " reads 12; "n/a" is missing, and with `nullHandling: zero` a bar of height 0:
  // nothing drawn and no label.
  ChartRun cells(kBare + "dataLabels: {show: true}\nseries: [{type: bar, nullHandling: zero, encode: {x: n, y: v}}]\n"
                         "data: {cols: [n, v], rows: [[p, ' 12 '], [q, n/a]]}");
  EXPECT_EQ(cells.bars().size(), 1u);
  ASSERT_EQ(cells.engine.drawn.size(), 1u);
  EXPECT_EQ(cells.engine.drawn[0].text, "12");
  EXPECT_EQ(cells.engine.drawn[0].attrs.argb, 0xffffffffu);

  const YamlValue dashed = yaml("{color: '#000000', width: 1, style: dash}");
  EXPECT_EQ(read_line_style(&dashed, nullptr)->dash, (std::vector<float>{4, 2}));
  const YamlValue no_colour = yaml("{width: 2}");
  EXPECT_FALSE(read_line_style(&no_colour, nullptr));
}

TEST(PptdChartBar, BorderOnWholePixelsAndHorizontalBars) {
  RecordingCanvas canvas(100, 100);
  // Width 1 (odd): left/top rounded to odd pixels, right/bottom too.
  draw_bar_rect(canvas, Transform::scale(2, 2), SolidFill{rgb(0, 0, 0)}, LineStyle{rgb(0, 0, 0), 1, std::nullopt},
                nullptr, 10.2f, 5, 20, 10);
  const auto border = canvas.calls().back().path.bounds();
  expect_rect(*border, 10.5f, 5.5f, 19, 9);  // pixels 21..59 and 11..29
  // Horizontal bars run along x from the base.
  ChartRun horizontal("bounds: [0, 0, 400, 300]\nlegend: false\nxAxis: {type: value, label: false}\n"
                      "yAxis: {label: false}\nseries: [{type: bar, encode: {x: v, y: n}}]\n"
                      "data: {cols: [n, v], rows: [[a, 30], [b, 60]]}");
  auto bars = horizontal.bars();
  ASSERT_EQ(bars.size(), 2u);
  const float band = kPh / 2;
  expect_rect(bars[0], kPx, kPy + kPh * 0.75f - 0.4f * band, kPw / 2, 0.8f * band);
  expect_rect(bars[1], kPx, kPy + kPh * 0.25f - 0.4f * band, kPw, 0.8f * band);
}

TEST(PptdChartWaterfall, SegmentsExtentsAndLabels) {
  ChartRun run(kBare + "dataLabels: {show: true}\nseries: [{type: waterfall, encode: {x: n, y: v, isTotal: t}}]\n"
                       "data: {cols: [n, v, t], rows: [[a, 100], [b, -30], [c, 50], [d, 120, true]]}");
  auto bars = run.bars();
  ASSERT_EQ(bars.size(), 4u);
  const std::pair<double, double> spans[] = {{0, 100}, {70, 100}, {70, 120}, {0, 120}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(bars[i].y, y_at(spans[i].second, 0, 120), 1e-3) << i;
    EXPECT_NEAR(bars[i].y + bars[i].h, y_at(spans[i].first, 0, 120), 1e-3) << i;
  }
  const char* labels[] = {"100", "-30", "50", "120"};
  ASSERT_EQ(run.engine.drawn.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(run.engine.drawn[i].text, labels[i]);
    EXPECT_NEAR(run.engine.drawn[i].origin().y, bars[i].y - 5 - 12, 1e-3);  // bottom-aligned
    EXPECT_EQ(run.engine.drawn[i].attrs.argb, 0xff333333u);
  }
  const std::vector<Color> colours = {rgb(0x75, 0xcc, 0x9c), rgb(0xee, 0x66, 0x66), rgb(0x75, 0xcc, 0x9c),
                                      rgb(0x17, 0x83, 0xFF)};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(run.bars(colours[i]).size(), i == 0 || i == 2 ? 2u : 1u);

  // Below zero: a fall of 30 from 10 spans −20..10 and adds (−20, 30) to the extent.
  const YamlValue m = yaml("{encode: {y: v}}");
  const YamlValue data_yaml = yaml("{data: {cols: [v], rows: [[10], [-30]]}}");
  const ChartData data = *read_chart_data(data_yaml);
  const auto w = read_waterfall_payload(m, data, data.rows, rgb(0, 0, 0), 3, nullptr);
  EXPECT_EQ(w.segments[1].base, -20);
  EXPECT_EQ(w.segments[1].top, 10);
  EXPECT_EQ(w.segments[1].extent_lo, -20);
  EXPECT_EQ(w.segments[1].extent_hi, 30);
  EXPECT_EQ(w.slot_key, "waterfall-3");
}

TEST(PptdChartLine, GapsConnectAndZero) {
  const std::string data = "\ndata: {cols: [n, v], rows: [[a, 1], [b, null], [c, 3]]}";
  auto line_of = [&](const std::string& extra) {
    auto run = std::make_unique<ChartRun>(kBare + "dataLabels: {show: true}\nseries: [{type: line, encode: {x: n, y: v}" +
                                          extra + "}]" + data);
    return run;
  };
  auto gap = line_of("");
  auto strokes = gap->calls(DrawCall::Kind::StrokePath, rgb(0x17, 0x83, 0xFF), true);
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(strokes[0]->path.verbs(), (std::vector<Path::Verb>{Path::Verb::Move}));  // two lone points
  EXPECT_EQ(gap->calls(DrawCall::Kind::FillPath, Color{1, 1, 1, 1}).size(), 2u);
  auto connect = line_of(", nullHandling: connect");
  strokes = connect->calls(DrawCall::Kind::StrokePath, rgb(0x17, 0x83, 0xFF), true);
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(strokes[0]->path.verbs(), (std::vector<Path::Verb>{Path::Verb::Move, Path::Verb::Line}));
  auto zero = line_of(", nullHandling: zero");
  EXPECT_EQ(zero->calls(DrawCall::Kind::FillPath, Color{1, 1, 1, 1}).size(), 3u);
  ASSERT_EQ(zero->engine.drawn.size(), 2u);  // the filled 0 has no label
  // Labels sit r + 5 above the point (default marker r = 3), bottom-aligned.
  EXPECT_NEAR(zero->engine.drawn[1].origin().y, y_at(3, 0, 3) - 3 - 5 - 12, 1e-3);

  auto all_missing = std::make_unique<ChartRun>(kBare + "series: [{type: area, nullHandling: connect, encode: {x: n, y: v}}]\n"
                                                        "data: {cols: [n, v], rows: [[a, x], [b, null]]}");
  EXPECT_TRUE(all_missing->calls(DrawCall::Kind::StrokePath, std::nullopt, true).empty());
  EXPECT_TRUE(all_missing->calls(DrawCall::Kind::FillPath, std::nullopt, true).empty());

  auto big = line_of(", marker: {size: 10, shape: rect}");
  EXPECT_NEAR(big->engine.drawn.back().origin().y, y_at(3, 0, 3) - 5 - 5 - 12, 1e-3);
  EXPECT_EQ(line_of(", marker: false")->engine.drawn.size(), 0u);

  // A gradient line colour: stroked in its first stop, default markers bordered so.
  auto gradient = line_of(", lineColor: {type: gradient, stops: [{color: '#ee6666'}, {color: '#000000', position: 1}]}");
  EXPECT_EQ(gradient->calls(DrawCall::Kind::StrokePath, rgb(0xee, 0x66, 0x66)).size(), 3u);
}

TEST(PptdChartLine, SegmentsSmoothingAndSkippedPoints) {
  const std::vector<Point> peak = {{0, 0}, {10, 10}, {20, 0}};
  Path smooth;
  EXPECT_EQ(build_line_segment(smooth, peak, 0, 3, 3, +1, false, 0.5f), 3u);
  ASSERT_EQ(smooth.verbs().size(), 3u);
  for (const Point& p : smooth.points()) {
    EXPECT_GE(p.y, 0);
    EXPECT_LE(p.y, 10);
    EXPECT_GE(p.x, 0);
    EXPECT_LE(p.x, 20);
  }
  // Points closer than about 0.7 to the last drawn one are skipped.
  const std::vector<Point> close = {{0, 0}, {0.5f, 0.4f}, {5, 5}};
  Path straight;
  EXPECT_EQ(build_line_segment(straight, close, 0, 3, 3, +1, false, 0), 3u);
  EXPECT_EQ(straight.verbs(), (std::vector<Path::Verb>{Path::Verb::Move, Path::Verb::Line}));
  // A null stops the run unless nulls are connected.
  const std::vector<Point> holed = {{0, 0}, {std::nanf(""), 0}, {5, 5}};
  Path broken;
  EXPECT_EQ(build_line_segment(broken, holed, 0, 3, 3, +1, false, 0), 1u);
  Path bridged;
  EXPECT_EQ(build_line_segment(bridged, holed, 0, 3, 3, +1, true, 0.5f), 3u);
  EXPECT_EQ(bridged.verbs().back(), Path::Verb::Cubic);
}

TEST(PptdChartLine, AreaBaseStackingAndDebugLines) {
  for (auto [v, want] : std::vector<std::pair<float, std::string>>{
           {60, "60.0"}, {12.25f, "12.25"}, {0, "0.0"}, {-0.0f, "-0.0"}, {0.1f, "0.1"}, {1e16f, "1e16"},
           {1.5e-5f, "1.5e-5"}, {0.0001f, "0.0001"}, {123456792, "123456790.0"}, {std::nanf(""), "NaN"}}) {
    EXPECT_EQ(debug_number(v), want) << v;
  }
  EXPECT_EQ(debug_point_list({{60, 12.25f}, {1, 2}}), "[(60.0, 12.25), (1.0, 2.0)]");
  EXPECT_EQ(debug_point_list({}), "[]");

  // Two points on a 200 × 100 box: the plot is (6, 10) 186 × 87.
  const std::string element = "bounds: [0, 0, 200, 100]\nlegend: false\nxAxis: {label: false}\nyAxis: {label: false}\n"
                              "series: [{type: area, encode: {x: n, y: v}}]\ndata: {cols: [n, v], rows: [[a, 2], [b, 4]]}";
  setenv("PPTD_CHART_DEBUG", "1", 1);
  ::testing::internal::CaptureStderr();
  { ChartRun run(element); }
  const std::string err = ::testing::internal::GetCapturedStderr();
  unsetenv("PPTD_CHART_DEBUG");
  EXPECT_EQ(err, "area: top=[(52.5, 53.5), (145.5, 10.0)] base=[(52.5, 97.0), (145.5, 97.0)]\n");
  ::testing::internal::CaptureStderr();
  { ChartRun run(element); }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  // A fixed minimum of 50: the base runs at the minimum.
  setenv("PPTD_CHART_DEBUG", "1", 1);
  ::testing::internal::CaptureStderr();
  {
    ChartRun run("bounds: [0, 0, 200, 100]\nlegend: false\nxAxis: {label: false}\nyAxis: {label: false, min: 50}\n"
                 "series: [{type: area, encode: {x: n, y: v}}]\ndata: {cols: [n, v], rows: [[a, 60], [b, 70]]}");
  }
  const std::string min_err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(min_err.find("base=[(52.5, 97.0), (145.5, 97.0)]"), std::string::npos) << min_err;
  // Stacked: the second area's base is the first's top; a missing index sits on 0.
  ::testing::internal::CaptureStderr();
  {
    ChartRun run("bounds: [0, 0, 200, 100]\nlegend: false\nxAxis: {label: false}\nyAxis: {label: false}\n"
                 "series: [{type: area, stack: s, encode: {x: n, y: a}}, {type: area, stack: s, encode: {x: n, y: b}}]\n"
                 "data: {cols: [n, a, b], rows: [[p, 2, 2], [q, 1, null]]}");
  }
  const std::string stacked = ::testing::internal::GetCapturedStderr();
  unsetenv("PPTD_CHART_DEBUG");
  // Range 0..4: the first tops are 2 and 1; the second's bases 2 and (missing) 0.
  EXPECT_NE(stacked.find("area: top=[(52.5, 53.5), (145.5, 75.25)]"), std::string::npos) << stacked;
  EXPECT_NE(stacked.find("area: top=[(52.5, 10.0), (NaN, NaN)] base=[(52.5, 53.5), (145.5, 97.0)]"),
            std::string::npos)
      << stacked;
}

TEST(PptdChartScatter, BubbleSizesFadesAndPlacement) {
  struct Case {
    double value, largest;
    const char* scale;
    float want;
  } cases[] = {
      {0, 100, "sqrt", 8},   {25, 100, "sqrt", 29},   {100, 100, "sqrt", 50},
      {25, 100, "linear", 18.5f}, {25, 100, "log", 37.6504f}, {0.5, 1, "sqrt", 37.6985f},
      {-4, 100, "sqrt", 8},  {std::nan(""), 100, "linear", 8},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(bubble_marker_size(c.value, c.largest, 8, 50, c.scale), c.want, 1e-3) << c.value << c.scale;
  }
  const YamlValue data_yaml = yaml("{data: {cols: [x, y, s], rows: [[1, 2, 0.5], [2, 3, 0.5]]}}");
  const ChartData data = *read_chart_data(data_yaml);
  for (const char* range : {"[5]", "[5, big]"}) {
    const auto p = read_scatter_payload(yaml(std::string("{sizeRange: ") + range + ", encode: {x: x, y: y, size: s}}"),
                                        true, data, data.rows, rgb(0, 0, 0), nullptr);
    EXPECT_NEAR(p.points[0].size, 37.6985f, 1e-3) << range;
    EXPECT_EQ(p.points[0].label, 0.5);
  }
  const auto plain = read_scatter_payload(yaml("{encode: {x: x, y: y}}"), false, data, data.rows, rgb(255, 0, 0), nullptr);
  EXPECT_EQ(plain.points[1].size, 10);
  EXPECT_EQ(plain.points[1].label, 3);
  EXPECT_EQ(std::get<SolidFill>(plain.fill).color.a, 0.8f);
  const auto marked = read_scatter_payload(yaml("{marker: {fill: '#ee6666'}, border: {color: '#33333380'},"
                                                " encode: {x: x, y: y}}"), false, data, data.rows, rgb(255, 0, 0), nullptr);
  EXPECT_NEAR(std::get<SolidFill>(marked.fill).color.r, 0xee / 255.0f, 1e-6);
  ASSERT_TRUE(marked.border);
  EXPECT_NEAR(marked.border->color.a, 0x80 / 255.0f * 0.8f, 1e-6);

  // Category x: texts read 0, so both points sit in the first band; a point above a
  // fixed maximum draws nothing.
  ChartRun run("bounds: [0, 0, 400, 300]\nlegend: false\nxAxis: {label: false}\n"
               "dataLabels: {show: true}\nyAxis: {label: false, max: 5}\n"
               "series: [{type: scatter, encode: {x: n, y: v}}]\n"
                       "data: {cols: [n, v], rows: [[a, 2], [b, 9]]}");
  auto markers = run.calls(DrawCall::Kind::FillPath);
  ASSERT_EQ(markers.size(), 1u);
  const auto box = markers[0]->path.bounds();
  EXPECT_NEAR(box->x + box->w / 2, kPx + kPw / 4, 1e-3);
  ASSERT_EQ(run.engine.drawn.size(), 1u);
  EXPECT_EQ(run.engine.drawn[0].text, "2");
  EXPECT_NEAR(run.engine.drawn[0].origin().y, y_at(2, 0, 5) + 5 + 4, 1e-3);
}

TEST(PptdChartCandlestick, ColoursWicksAndBodies) {
  const std::string data = "\ndata: {cols: [d, o, c, l, h], rows: [[a, 10, 12, 9, 13], [b, 12, 10, 9, 13], "
                           "[c, 10, 10, 9, 13], [d, 9, 11, 9, 13], [e, 11, 11, 9, 13]]}";
  const std::string encode = "encode: {x: d, open: o, close: c, low: l, high: h}";
  ChartRun run(kBare + "series: [{type: candlestick, " + encode + "}]" + data);
  const Color up = rgb(0x75, 0xcc, 0x9c), down = rgb(0xee, 0x66, 0x66);
  EXPECT_EQ(run.bars(up).size(), 2u);
  EXPECT_EQ(run.bars(down).size(), 1u);
  auto wicks = run.calls(DrawCall::Kind::StrokePath, std::nullopt, true);
  ASSERT_EQ(wicks.size(), 5u);
  const auto colour = [](const DrawCall* c) { return std::get<Color>(c->paint->shader.kind); };
  EXPECT_TRUE(same_color(colour(wicks[0]), up));
  EXPECT_TRUE(same_color(colour(wicks[1]), down));
  EXPECT_TRUE(same_color(colour(wicks[2]), up));    // flat at 10 after a close of 10
  EXPECT_TRUE(same_color(colour(wicks[4]), up));    // flat at 11 after 11
  // Rising body from y(12) to y(10) (range 0..15), wick from y(13) to y(9).
  const auto body = run.bars(up)[0];
  EXPECT_NEAR(body.y, y_at(12, 0, 15), 1e-3);
  EXPECT_NEAR(body.y + body.h, y_at(10, 0, 15), 1e-3);
  const auto wick_box = wicks[0]->path.bounds();
  EXPECT_NEAR(wick_box->y, y_at(13, 0, 15), 1e-3);
  EXPECT_NEAR(wick_box->y + wick_box->h, y_at(9, 0, 15), 1e-3);

  ChartRun after_drop(kBare + "series: [{type: candlestick, " + encode + "}]\n"
                              "data: {cols: [d, o, c, l, h], rows: [[a, 10, 11, 9, 13], [b, 10, 10, 9, 13]]}");
  auto flat = after_drop.calls(DrawCall::Kind::StrokePath, std::nullopt, true);
  ASSERT_EQ(flat.size(), 2u);
  EXPECT_TRUE(same_color(colour(flat[1]), down));

  ChartRun styled(kBare + "series: [{type: candlestick, wickStyle: {color: '#333333', width: 2, style: dash}, " +
                  encode + "}]" + data);
  for (const DrawCall* c : styled.calls(DrawCall::Kind::StrokePath, std::nullopt, true)) {
    EXPECT_TRUE(same_color(colour(c), rgb(0x33, 0x33, 0x33)));
    EXPECT_EQ(c->stroke->width, 2);
    EXPECT_EQ(c->stroke->dash->intervals, (std::vector<float>{8, 4}));
  }
  ChartRun up_bars(kBare + "series: [{type: candlestick, upBars: {fill: '#1783FF', border: {color: '#333333', width: 3}}, " +
                   encode + "}]" + data);
  auto up_wicks = up_bars.calls(DrawCall::Kind::StrokePath, std::nullopt, true);
  EXPECT_TRUE(same_color(colour(up_wicks[0]), rgb(0x33, 0x33, 0x33)));
  EXPECT_TRUE(same_color(colour(up_wicks[1]), down));
  EXPECT_EQ(up_wicks[1]->stroke->width, 3);

  // 200 candles on a 250-wide plot: wicks only.
  std::string rows;
  for (int i = 0; i < 200; ++i) rows += (i ? ", [" : "[") + std::to_string(i) + "c, 1, 2, 0, 3]";
  ChartRun thin("bounds: [0, 0, 268.8172, 300]\nlegend: false\nxAxis: {label: false}\nyAxis: {label: false}\n"
                "series: [{type: candlestick, " + encode + "}]\ndata: {cols: [d, o, c, l, h], rows: [" + rows + "]}");
  EXPECT_TRUE(thin.bars().empty());
  auto thin_wicks = thin.calls(DrawCall::Kind::StrokePath, std::nullopt, true);
  ASSERT_EQ(thin_wicks.size(), 200u);
  EXPECT_EQ(thin_wicks[0]->path.verbs(), (std::vector<Path::Verb>{Path::Verb::Move, Path::Verb::Line}));
}

TEST(PptdChartTextEngine, MeasuresAndPaintsWithTheRenderersEngine) {
  RenderContext ctx = pptd::render::testing::golden_context(2);
  RendererChartTextEngine engine(ctx);
  ChartText text(ctx, engine);
  const ChartTextStyle regular{{"DejaVu Sans", ""}, rgb(0x33, 0x33, 0x33), 12, false};
  ChartTextStyle bold = regular;
  bold.bold = true;
  const float w = text.measure("Sales 2024", regular);
  EXPECT_GT(w, 40);
  EXPECT_LT(w, 80);
  EXPECT_GT(text.measure("Sales 2024", bold), w);
  // The longer of two lines.
  EXPECT_FLOAT_EQ(text.measure("Q1\nSales 2024", regular), w);

  RecordingCanvas layer(400, 200);
  text.draw(layer, Transform::scale(2, 2), "Hi", regular, HAlign::Left, VAlign::Top, 10, 20);
  const auto& upright = layer.calls();
  ASSERT_EQ(upright.size(), 2u);  // one glyph image each
  EXPECT_EQ(upright[0].kind, DrawCall::Kind::DrawPixmap);
  EXPECT_EQ(upright[0].pixmap_paint->quality, FilterQuality::Nearest);
  // Glyph tops a little below the anchor's pixel row (y 40), on the baseline below.
  const Point at = upright[0].transform.apply(upright[0].origin);
  EXPECT_GE(at.y, 40);
  EXPECT_LT(at.y, 48);
  EXPECT_NEAR(at.x, 20, 3);
  layer.clear();
  text.draw_rotated(layer, Transform::scale(2, 2), "Hi", regular, true, 50, 100);
  ASSERT_EQ(layer.calls().size(), 2u);
  EXPECT_EQ(layer.calls()[0].pixmap_paint->quality, FilterQuality::Bilinear);
  // Rotated: the glyphs stand in the band x 38..50 (76..100 pixels).
  for (const auto& c : layer.calls()) {
    const Point p = c.transform.apply(c.origin);
    EXPECT_GE(p.x, 74);
    EXPECT_LE(p.x, 102);
  }
}

// One huge axis index builds the capped number of axes, and the series takes the last.
TEST(PptdChartCartesian, HugeAxisIndexTakesTheLastOfTheCappedAxes) {
  const YamlValue element = yaml("{series: [{type: line, xAxisIndex: 1000000, encode: {x: n, y: v}}],"
                                 " data: {cols: [n, v], rows: [[a, 1]]}}");
  const ChartData data = *read_chart_data(element);
  const auto series = series_with_defaults(*yaml_get_seq(element, "series"), element);
  const CartesianAxes axes = discover_axes(element, data, series, nullptr);
  EXPECT_EQ(axes.x.size(), kMaxChartAxes);
  auto s = read_cartesian_series(series[0], 0, data, axes, nullptr, nullptr);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->x_axis, kMaxChartAxes - 1);
  ChartRun run(kBare + "series: [{type: line, xAxisIndex: 1000000, encode: {x: n, y: v}}]\n"
                       "data: {cols: [n, v], rows: [[a, 1], [b, 2]]}");
  EXPECT_TRUE(run.warnings.empty());
  EXPECT_EQ(run.calls(DrawCall::Kind::StrokePath, rgb(0x17, 0x83, 0xFF), true).size(), 1u);  // the line
}

TEST(PptdChartCombo, BarsUnderLinesAndLinesWithoutAStroke) {
  // A line listed before the bars is still drawn over them.
  const std::string data = "\ndata: {cols: [n, v, w], rows: [[a, 1, 2], [b, 3, 1]]}";
  ChartRun combo(kBare + "series: [{type: line, encode: {x: n, y: w}, lineColor: '#00ff00'}, "
                         "{type: bar, encode: {x: n, y: v}, fill: '#ff0000'}]" + data);
  const auto& calls = combo.canvas.calls();
  auto first = [&](DrawCall::Kind kind, const Color& c) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const auto* solid = calls[i].kind == kind && calls[i].paint ? std::get_if<Color>(&calls[i].paint->shader.kind) : nullptr;
      if (solid && same_color(*solid, c)) return i;
    }
    return calls.size();
  };
  const std::size_t bar = first(DrawCall::Kind::FillRect, rgb(0xff, 0, 0));
  const std::size_t line = first(DrawCall::Kind::StrokePath, rgb(0, 0xff, 0));
  ASSERT_LT(bar, calls.size());
  ASSERT_LT(line, calls.size());
  EXPECT_LT(bar, line);

  // A series whose line is switched off (width 0) shows its markers alone.
  ChartRun markers(kBare + "series: [{type: line, encode: {x: n, y: v}, width: 0, lineColor: '#00ff00', "
                           "marker: {shape: rect, fill: '#0000ff'}}]" + data);
  EXPECT_TRUE(markers.calls(DrawCall::Kind::StrokePath, rgb(0, 0xff, 0), true).empty());
  EXPECT_EQ(markers.calls(DrawCall::Kind::FillPath, rgb(0, 0, 0xff)).size(), 2u);
}

// A non-finite value or marker size is left out; the finite rest is drawn as before.
TEST(PptdChartLine, NonFiniteValuesAndMarkerSizes) {
  std::string rows;
  for (int i = 0; i < 40; ++i) rows += std::string(i ? ", " : "") + "[p" + std::to_string(i) + ", " + (i == 7 ? ".inf" : std::to_string(i % 3 + 1)) + "]";
  const std::string data = "\ndata: {cols: [n, v], rows: [" + rows + "]}";
  const std::string head = "bounds: [0, 0, 400, 300]\nlegend: false\nxAxis: {label: false}\n";
  ChartRun run(head + "series: [{type: line, encode: {x: n, y: v}}]" + data);
  EXPECT_NE(run.engine.find("3"), nullptr);  // the axis spans the finite values
  EXPECT_EQ(run.engine.find("0.2"), nullptr);
  for (const char* size : {".nan", ".inf", "5e29"}) {
    ChartRun marked(head + "series: [{type: line, encode: {x: n, y: v}, marker: {size: " + size + "}}]" + data);
    EXPECT_NE(marked.engine.find("3"), nullptr) << size;
  }
}

TEST(PptdChartAxisScale, LogScaleRunsFromPowerToPower) {
  struct Case {
    const char* name;
    std::optional<double> min, max;
    double lo, hi;
    double want_min, want_max;
    std::vector<double> ticks;
  } cases[] = {
      {"data inside decades", {}, {}, 3, 50000, 1, 100000, {1, 10, 100, 1000, 10000, 100000}},
      {"data on powers", {}, {}, 10, 1000, 10, 1000, {10, 100, 1000}},
      {"one value", {}, {}, 100, 100, 100, 1000, {100, 1000}},
      {"no positive value", {}, {}, 0, 0, 1, 10, {1, 10}},
      {"fixed ends", 5, 500, 3, 50000, 5, 500, {10, 100}},
      {"a fixed end below zero is not used", -1, {}, 3, 50, 1, 100, {1, 10, 100}},
  };
  for (const Case& c : cases) {
    const ValueScale s = log_value_scale(10, c.min, c.max, c.lo, c.hi);
    EXPECT_DOUBLE_EQ(s.min, c.want_min) << c.name;
    EXPECT_DOUBLE_EQ(s.max, c.want_max) << c.name;
    ASSERT_EQ(s.ticks.size(), c.ticks.size()) << c.name;
    for (std::size_t i = 0; i < c.ticks.size(); ++i) EXPECT_NEAR(s.ticks[i], c.ticks[i], c.ticks[i] * 1e-12) << c.name;
  }
  // Sixty decades get a tick every fifth one, not sixty-one labels.
  EXPECT_LE(log_value_scale(10, {}, {}, 1e-30, 1e30).ticks.size(), 13u);
  EXPECT_EQ(log_value_scale(2, {}, {}, 3, 9).ticks, (std::vector<double>{2, 4, 8, 16}));
}

TEST(PptdChartCartesian, LogAndReversedValueAxesPlaceBars) {
  const std::string data = "\ndata: {cols: [n, v], rows: [[a, 1], [b, 10], [c, 100]]}";
  const std::string head = "bounds: [0, 0, 400, 300]\nlegend: false\nxAxis: {label: false}\n";
  auto heights = [&](const std::string& y_axis) {
    ChartRun run(head + "yAxis: {label: false, " + y_axis + "}\nseries: [{type: bar, encode: {x: n, y: v}}]" + data);
    std::vector<Rect> bars = run.bars();
    std::sort(bars.begin(), bars.end(), [](const Rect& a, const Rect& b) { return a.x < b.x; });
    return bars;
  };
  // 1..100 on a log scale: 10 stands halfway, 100 at the top; 1 has no height to draw.
  const std::vector<Rect> log = heights("logBase: 10");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NEAR(log[0].h, kPh / 2, 1e-3);
  EXPECT_NEAR(log[1].y, kPy, 1e-3);
  EXPECT_NEAR(log[1].h, kPh, 1e-3);
  // Counting down, the bars hang from the top.
  const std::vector<Rect> down = heights("logBase: 10, reverse: true");
  ASSERT_EQ(down.size(), 2u);
  EXPECT_NEAR(down[0].y, kPy, 1e-3);
  EXPECT_NEAR(down[0].h, kPh / 2, 1e-3);
}

TEST(PptdChartScatter, AJoinedSeriesStrokesItsLineUnderItsMarkers) {
  const std::string data = "\ndata: {cols: [x, y], rows: [[1, 1], [2, 3], [3, 2], [4, 4]]}";
  auto run = [&](const std::string& series) {
    return ChartRun(kBare + "series: [{type: scatter, encode: {x: x, y: y}, " + series + "}]" + data);
  };
  const ChartRun straight = run("lineColor: '#00ff00', width: 3");
  const auto lines = straight.calls(DrawCall::Kind::StrokePath, rgb(0, 0xff, 0), true);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->stroke->width, 3);
  EXPECT_EQ(std::count(lines[0]->path.verbs().begin(), lines[0]->path.verbs().end(), Path::Verb::Line), 3);
  auto markers = [](const ChartRun& r) {
    return r.calls(DrawCall::Kind::FillPath).size() + r.calls(DrawCall::Kind::DrawPixmap).size();
  };
  EXPECT_GT(markers(straight), 0u);

  const ChartRun smooth = run("lineColor: '#00ff00', smooth: true, marker: false");
  const auto curves = smooth.calls(DrawCall::Kind::StrokePath, rgb(0, 0xff, 0), true);
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_GT(std::count(curves[0]->path.verbs().begin(), curves[0]->path.verbs().end(), Path::Verb::Cubic), 0);
  EXPECT_EQ(markers(smooth), 0u);  // markers switched off

  // Without a lineColor the points stay apart, as before.
  EXPECT_TRUE(run("fill: '#00ff00'").calls(DrawCall::Kind::StrokePath, rgb(0, 0xff, 0)).empty());
}

TEST(PptdChartCartesian, ALegendTallerThanTheChartShowsItsFirstEntries) {
  // Forty entries of 20 units each in a 300-high chart: the first ones, from the top, none cut.
  std::string series, cols = "[n", row = "[a";
  for (int i = 0; i < 40; ++i) {
    series += std::string(i ? ", " : "") + "{type: bar, encode: {x: n, y: s" + std::to_string(i) + "}, name: 'S" +
              std::to_string(i) + "'}";
    cols += ", s" + std::to_string(i);
    row += ", 1";
  }
  ChartRun run("bounds: [0, 0, 400, 300]\nlegend: {position: right}\nxAxis: {label: false}\nyAxis: {label: false}\n"
               "series: [" + series + "]\ndata: {cols: " + cols + "], rows: [" + row + "]]}");
  std::vector<std::string> names;
  for (const auto& d : run.engine.drawn) {
    if (d.text.rfind("S", 0) != 0) continue;
    names.push_back(d.text);
    EXPECT_GE(d.origin().y - 6, 0) << d.text;
    EXPECT_LE(d.origin().y + 6, 300) << d.text;
  }
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "S0");
  EXPECT_LT(names.size(), 40u);
}

TEST(PptdChartCartesian, ALegendTooWideForOneRowWraps) {
  std::string series, cols = "[n", row = "[a";
  for (int i = 0; i < 8; ++i) {
    const std::string name = "Region number " + std::to_string(i);
    series += std::string(i ? ", " : "") + "{type: bar, encode: {x: n, y: s" + std::to_string(i) + "}, name: '" + name + "'}";
    cols += ", s" + std::to_string(i);
    row += ", 1";
  }
  for (const char* position : {"bottom", "top"}) {
    ChartRun run(std::string("bounds: [0, 0, 400, 300]\nlegend: {position: ") + position +
                 "}\nxAxis: {label: false}\nyAxis: {label: false}\nseries: [" + series + "]\ndata: {cols: " + cols +
                 "], rows: [" + row + "]]}");
    std::vector<float> rows;
    for (const auto& d : run.engine.drawn) {
      if (d.text.rfind("Region", 0) != 0) continue;
      EXPECT_GE(d.origin().x, 0) << position << d.text;
      EXPECT_LE(d.origin().x + float(d.text.size()) * 6, 400) << position << d.text;
      if (std::find(rows.begin(), rows.end(), d.origin().y) == rows.end()) rows.push_back(d.origin().y);
    }
    EXPECT_GE(rows.size(), 3u) << position;
    // The plot gives way to the rows: no bar reaches under a bottom legend or over a top one.
    std::vector<Rect> bars = run.bars();
    ASSERT_FALSE(bars.empty());
    for (const Rect& b : bars) {
      if (std::string(position) == "bottom") EXPECT_LT(b.y + b.h, *std::min_element(rows.begin(), rows.end()) - 5);
      else EXPECT_GT(b.y, *std::max_element(rows.begin(), rows.end()) + 5);
    }
  }
}
