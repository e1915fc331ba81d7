// Radar charts on the recording layer: spokes, rings, bands, label anchors, the shared
// scale, series outlines, areas and markers; heat-map colour scales and colour bars;
// and a radar golden.
#include <gtest/gtest.h>

#include <numbers>

#include "pptd_core/render/chart/chart_options.hpp"
#include "pptd_core/render/chart/color_scale.hpp"
#include "pptd_core/render/chart/radar.hpp"
#include "pptd_core/render/element_drawing.hpp"
#include "chart_fixture.hpp"

using namespace pptd;
using namespace pptd::render;
using namespace pptd::render::chart;
using namespace pptd::render::chart::testing;

namespace {

const std::string kBox = "bounds: [0, 0, 400, 300]\n";
const Color kSpoke = rgb(207, 210, 215);
const Color kRing = rgb(219, 222, 228);

}  // namespace

TEST(PptdChartRadar, SpokesRingsBandsAndLabelAnchors) {
  ChartRun run(kBox + "series: [{type: radar, encode: {category: d, y: v}}]\n"
                      "data: {cols: [d, v], rows: [[N, 1], [W, 2], [S, 3], [E, 4]]}");
  EXPECT_TRUE(run.warnings.empty());
  // Spokes: up, left, down, right from (200, 150), radius 75; vertical and horizontal
  // ones moved onto half units.
  const auto spokes = run.strokes_of(kSpoke);
  ASSERT_EQ(spokes.size(), 4u);
  expect_point(spokes[0]->path.points()[0], 200.5f, 150);
  expect_point(spokes[0]->path.points()[1], 200.5f, 75);
  expect_point(spokes[1]->path.points()[1], 125, 150.5f);
  expect_point(spokes[2]->path.points()[1], 200.5f, 225);
  expect_point(spokes[3]->path.points()[1], 275, 150.5f);
  EXPECT_EQ(spokes[0]->stroke->cap, LineCap::Round);
  // Five rings, the outer one through the spoke ends.
  const auto rings = run.strokes_of(kRing);
  ASSERT_EQ(rings.size(), 5u);
  expect_point(rings[4]->path.points()[0], 200, 75);
  expect_point(rings[0]->path.points()[1], 185, 150);
  // Three bands, the first collapsing into the centre.
  const auto bands = run.fills_of(rgb(234, 237, 245, 128 / 255.0f));
  ASSERT_EQ(bands.size(), 3u);
  expect_point(bands[0]->path.points()[4], 200, 150);
  expect_point(bands[2]->path.points()[0], 200, 75);
  expect_point(bands[2]->path.points()[4], 275 - 15, 150);
  // Labels (5 wide, size 10): N above its point, S below, W ending at it, E beginning.
  expect_point(run.engine.find("N")->origin(), 197.5f, 60 - 10);
  expect_point(run.engine.find("S")->origin(), 197.5f, 240);
  expect_point(run.engine.find("W")->origin(), 110 - 5, 150 - 5 + 0.35f);
  expect_point(run.engine.find("E")->origin(), 290, 150 - 5 + 0.35f);
  EXPECT_EQ(run.engine.find("N")->attrs.argb, 0xff54555au);

  using A = std::pair<HAlign, VAlign>;
  const double pi = std::numbers::pi;
  EXPECT_EQ(radar_label_anchor(pi / 2), (A{HAlign::Center, VAlign::Bottom}));
  EXPECT_EQ(radar_label_anchor(pi / 2 + 2 * pi), (A{HAlign::Center, VAlign::Bottom}));
  EXPECT_EQ(radar_label_anchor(3 * pi / 2), (A{HAlign::Center, VAlign::Top}));
  EXPECT_EQ(radar_label_anchor(pi / 2 + 2 * pi / 3), (A{HAlign::Right, VAlign::Middle}));
  EXPECT_EQ(radar_label_anchor(pi / 2 + 4 * pi / 3), (A{HAlign::Left, VAlign::Middle}));
}

TEST(PptdChartRadar, SharedScaleSeriesAndLegend) {
  ChartRun run(kBox + "series: [{type: radar, name: low, encode: {category: d, y: a}},"
                      " {type: radar, encode: {category: d, y: b}}, {type: radar, encode: {y: c}}]\n"
                      "data: {cols: [d, a, b], rows: [[x, 10, 80], [y, 20, 1], [z, 40, 2]]}");
  const auto low = run.strokes_of(chart_palette_color(0, nullptr));
  ASSERT_EQ(low.size(), 1u);
  // 40 of 80: half the radius (75) straight down... on spoke 2 of 3.
  const double a2 = std::numbers::pi / 2 + 2 * std::numbers::pi * 2 / 3;
  expect_point(low[0]->path.points()[2], float(200 + 37.5 * std::cos(a2)), float(150 - 37.5 * std::sin(a2)));
  EXPECT_EQ(low[0]->stroke->join, LineJoin::Round);
  EXPECT_EQ(low[0]->stroke->width, 2);
  EXPECT_FALSE(low[0]->stroke->dash);
  // The series whose column is missing: collapsed into the centre, listed as "c".
  const auto missing = run.strokes_of(chart_palette_color(2, nullptr));
  ASSERT_EQ(missing.size(), 1u);
  for (const Point& p : missing[0]->path.points()) expect_point(p, 200, 150);
  ASSERT_TRUE(run.engine.find("c"));
  ASSERT_TRUE(run.engine.find("low"));
  ASSERT_TRUE(run.engine.find("b"));
  // Markers: one filled circle of diameter 8 per vertex and series.
  const auto markers = run.fills_of(chart_palette_color(0, nullptr));
  std::size_t circles = 0;
  for (const DrawCall* m : markers) {
    auto b = m->path.bounds();
    if (b && std::fabs(b->w - 8) < 1e-3) ++circles;
  }
  EXPECT_EQ(circles, 3u);

  // The second item has no `encode`: the third keeps the third palette colour.
  ChartRun skipped(kBox + "series: [{type: radar, encode: {category: d, y: a}}, {type: radar},"
                          " {type: radar, encode: {y: a}}]\ndata: {cols: [d, a], rows: [[x, 1], [y, 2]]}");
  EXPECT_EQ(skipped.strokes_of(chart_palette_color(2, nullptr)).size(), 1u);
  EXPECT_TRUE(skipped.strokes_of(chart_palette_color(1, nullptr)).empty());
}

TEST(PptdChartRadar, ScaleDashesAreasAndSingleCategory) {
  auto series = [](std::vector<double> values) {
    RadarSeries s;
    s.values = std::move(values);
    return s;
  };
  EXPECT_EQ(radar_scale_max({series({10, 20, 40}), series({80})}), 80);
  EXPECT_EQ(radar_scale_max({series({0, -3})}), 1);
  EXPECT_EQ(radar_scale_max({series({std::nan("")})}), 100);
  EXPECT_EQ(radar_scale_max({series({std::nan(""), 5})}), 5);
  EXPECT_EQ(radar_dash("dot", 3), (std::vector<float>{3, 3}));
  EXPECT_EQ(radar_dash("dash", 3), (std::vector<float>{12, 6}));
  EXPECT_FALSE(radar_dash("solid", 3));

  // Values at or below 0: M = 1, so -0.5 lies half a radius beyond the centre.
  ChartRun negative(kBox + "series: [{type: radar, lineStyle: dash, width: 3, areaColor: '#FF0000',"
                           " encode: {category: d, y: a}}]\n"
                           "data: {cols: [d, a], rows: [[x, -0.5], [y, '0'], [z, ' -0.25 ']]}");
  const auto outline = negative.strokes_of(chart_palette_color(0, nullptr));
  ASSERT_EQ(outline.size(), 1u);
  expect_point(outline[0]->path.points()[0], 200, 150 + 37.5f);
  EXPECT_EQ(outline[0]->stroke->dash->intervals, (std::vector<float>{12, 6}));
  // The area after the outline, at alpha 0.3.
  const auto area = negative.fills_of(rgb(255, 0, 0, 0.3f));
  ASSERT_EQ(area.size(), 1u);
  EXPECT_LT(outline[0] - &negative.canvas.calls()[0], area[0] - &negative.canvas.calls()[0]);

  // One category: one spoke up, its label above, one marker per series.
  ChartRun single(kBox + "series: [{type: radar, encode: {category: d, y: a}}, {type: radar, encode: {y: b}}]\n"
                         "data: {cols: [d, a, b], rows: [[only, 5, 10]]}");
  ASSERT_EQ(single.strokes_of(kSpoke).size(), 1u);
  expect_point(single.engine.find("only")->origin(), 200 - 10, 60 - 10);
  EXPECT_EQ(single.fills_of(chart_palette_color(0, nullptr)).size(), 1u + 1u);  // marker + legend swatch

  // A category column that names no column: no labels, the chart still drawn.
  ChartRun unnamed(kBox + "series: [{type: radar, encode: {category: nope, y: a}}]\n"
                          "data: {cols: [d, a], rows: [[x, 1], [y, 2], [z, 3]]}");
  EXPECT_EQ(unnamed.strokes_of(kSpoke).size(), 3u);
  ASSERT_EQ(unnamed.engine.drawn.size(), 1u);  // the legend's "a"
  EXPECT_EQ(unnamed.engine.drawn[0].text, "a");
}

TEST(PptdChartRadar, Warnings) {
  struct Case {
    const char* element;
    const char* warning;
  } cases[] = {
      {"series: [{type: radar}]", "chart 缺少 data，跳过"},
      {"series: [{type: radar}]\ndata: {cols: [a], rows: []}", "chart 数据不完整，跳过"},
      {"series: [{type: radar}]\ndata: {cols: [a], rows: [[1]]}", "chart radar 缺少类目，跳过"},
      {"series: [{type: radar, encode: {category: 3}}]\ndata: {cols: [a], rows: [[1]]}", "chart radar 缺少类目，跳过"},
  };
  for (const auto& c : cases) {
    ChartRun run(kBox + c.element);
    EXPECT_EQ(run.warnings, std::vector<std::string>{c.warning}) << c.element;
  }
  ChartRun flat("bounds: [0, 0, 100, 0]\nseries: [{type: radar}]");
  EXPECT_TRUE(flat.warnings.empty());
  EXPECT_TRUE(flat.canvas.calls().empty());
}

TEST(PptdChartRadarGolden, TwoSeries) {
  const YamlValue element = yaml(
      "{elementType: chart, bounds: [10, 10, 400, 300], title: Skills, legend: {position: bottom},"
      " border: {color: '#333333', width: 1},"
      " series: [{type: radar, name: Ann, encode: {category: k, y: a}, areaColor: '#1783FF'},"
      "          {type: radar, name: Bo, encode: {category: k, y: b}, lineStyle: dash, width: 1.5,"
      "           areaColor: {type: gradient, angle: 90, stops: [{color: '#68B8A8', position: 0},"
      "                      {color: '#C9A86A', position: 1}]}}],"
      " data: {cols: [k, a, b], rows: [[Speed, 80, 40], [Power, 50, 90], [Range, 70, 60], [Skill, 90, 30],"
      "   [Luck, 40, 70]]}}");
  auto page = Pixmap::create(840, 640);
  ASSERT_TRUE(page);
  PixmapCanvas canvas(*page);
  canvas.fill_rect({0, 0, 840, 640}, Paint{Shader::solid({1, 1, 1, 1})}, {}, nullptr);
  RenderContext ctx = chart_context(2);
  draw_element(canvas, element, ctx);
  expect_chart_golden(*page, "radar.png");
}

TEST(PptdChartColorScale, StopsAndRanges) {
  const Color blue = rgb(0x17, 0x83, 0xFF), green = rgb(0x68, 0xB8, 0xA8), white = rgb(255, 255, 255);
  auto scale = [](const std::string& series, std::vector<double> values) {
    return read_color_scale(yaml(series), values, nullptr);
  };
  auto mix = [](const Color& a, const Color& b, float f) {
    return Color{a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, 1};
  };
  const ColorScale plain = scale("{}", {0, 100, 30});
  ASSERT_EQ(plain.stops.size(), 2u);
  expect_color(plain.stops[0], blue);
  expect_color(plain.stops[1], green);
  EXPECT_EQ(plain.min, 0);
  EXPECT_EQ(plain.max, 100);
  expect_color(scale_color(plain, 50), mix(blue, green, 0.5f));
  expect_color(scale_color(plain, std::nan("")), kOutOfScaleColor);

  // Crossing zero: green, white, blue over the plain range, so white sits at 20.
  const ColorScale crossing = scale("{}", {-20, 60, std::nan("")});
  ASSERT_EQ(crossing.stops.size(), 3u);
  EXPECT_EQ(crossing.min, -20);
  EXPECT_EQ(crossing.max, 60);
  expect_color(scale_color(crossing, 20), white);
  expect_color(scale_color(crossing, -20), green);

  const ColorScale diverging = scale("{colorScale: {type: diverging}}", {2, 10});
  EXPECT_EQ(diverging.min, -10);
  EXPECT_EQ(diverging.max, 10);
  expect_color(scale_color(diverging, 5), mix(white, blue, 0.5f));
  expect_color(scale("{colorScale: {type: diverging}, colorScheme: ['#000000']}", {1}).stops[1], white);
  expect_color(scale("{colorScale: {type: diverging}, colorScheme: ['#000000', '#ff0000']}", {1}).stops[2], blue);

  const ColorScale scheme = scale("{colorScheme: ['#000000', '#FF0000', '#FFFFFF', 7, nope]}", {0, 1});
  ASSERT_EQ(scheme.stops.size(), 3u);
  expect_color(scale_color(scheme, 0.75), mix(rgb(255, 0, 0), white, 0.5f));
  EXPECT_EQ(scale("{colorScheme: ['#000000']}", {0, 1}).stops.size(), 2u);

  // Outside the domain, and a reversed domain, paint grey.
  const ColorScale domain = scale("{colorScale: {domain: [0, 50]}}", {80});
  expect_color(scale_color(domain, 80), kOutOfScaleColor);
  expect_color(scale_color(domain, 0), blue);
  const ColorScale reversed = scale("{colorScale: {domain: [50, 0]}}", {25});
  for (double v : {-1.0, 0.0, 25.0, 50.0, 99.0}) expect_color(scale_color(reversed, v), kOutOfScaleColor);

  const ColorScale flat = scale("{}", {5, 5});
  EXPECT_EQ(flat.max, 6);
  expect_color(scale_color(flat, 5), blue);
  const ColorScale none = scale("{}", {});
  EXPECT_EQ(none.min, 0);
  EXPECT_EQ(none.max, 1);
}

TEST(PptdChartColorScale, ColorbarSidesAndBar) {
  struct Case {
    const char* series;
    ColorbarSide want;
  } cases[] = {{"{}", ColorbarSide::Right},
               {"{colorbar: true}", ColorbarSide::Right},
               {"{colorbar: false}", ColorbarSide::None},
               {"{colorbar: 3}", ColorbarSide::Right},
               {"{colorbar: {show: false, position: left}}", ColorbarSide::None},
               {"{colorbar: {position: left}}", ColorbarSide::Left},
               {"{colorbar: {position: top}}", ColorbarSide::Top},
               {"{colorbar: {position: bottom}}", ColorbarSide::Bottom},
               {"{colorbar: {position: middle}}", ColorbarSide::Right},
               {"{colorbar: {}}", ColorbarSide::Right}};
  for (const auto& c : cases) EXPECT_EQ(colorbar_side(yaml(c.series)), c.want) << c.series;

  RecordingCanvas canvas(400, 300);
  const std::vector<Color> stops{rgb(0, 0, 0), rgb(255, 0, 0), rgb(255, 255, 255)};
  draw_colorbar(canvas, {}, ColorbarSide::Left, stops, 400, 300);
  draw_colorbar(canvas, {}, ColorbarSide::Top, {rgb(1, 2, 3)}, 400, 300);
  draw_colorbar(canvas, {}, ColorbarSide::None, stops, 400, 300);
  draw_colorbar(canvas, {}, ColorbarSide::Right, {}, 400, 300);
  ASSERT_EQ(canvas.calls().size(), 2u);
  expect_rect(layer_bounds(canvas.calls()[0]), 15, 80, 20, 140);
  expect_point(canvas.calls()[0].path.points()[0], 18, 80);
  const auto& left = std::get<LinearGradient>(canvas.calls()[0].paint->shader.kind);
  expect_point(left.start, 15, 220);  // first stop at the bottom
  expect_point(left.end, 15, 80);
  EXPECT_EQ(left.stops[1].position, 0.5f);
  expect_rect(layer_bounds(canvas.calls()[1]), 130, 15, 140, 20);
  EXPECT_EQ(std::get<LinearGradient>(canvas.calls()[1].paint->shader.kind).stops.size(), 2u);
  expect_rect({colorbar_box(ColorbarSide::Bottom, 400, 300).x, colorbar_box(ColorbarSide::Bottom, 400, 300).y, 0, 0},
              130, 265, 0, 0);
  EXPECT_EQ(colorbar_box(ColorbarSide::Right, 400, 300).x, 365);
}
