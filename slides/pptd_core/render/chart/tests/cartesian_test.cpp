// Cartesian charts: axes, plot area, bars and waterfalls, lines and areas, scatter,
// bubbles and candlesticks, checked on the recording canvas, plus one golden per kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/render/chart/axis.hpp"
#include "pptd_core/render/chart/bar_series.hpp"
#include "pptd_core/render/chart/bar_style.hpp"
#include "pptd_core/render/chart/cartesian.hpp"
#include "pptd_core/render/chart/cartesian_axes.hpp"
#include "pptd_core/render/chart/chart.hpp"
#include "pptd_core/render/chart/chart_cells.hpp"
#include "pptd_core/render/chart/line_series.hpp"
#include "pptd_core/render/chart/point_series.hpp"
#include "pptd_core/render/element_drawing.hpp"
#include "pptd_core/render/image_codec.hpp"
#include "../../tests/render_fixture.hpp"

using namespace pptd;
using namespace pptd::render;
using namespace pptd::render::chart;

namespace {

YamlValue yaml(const std::string& text) {
  auto v = parse_yaml(text);
  EXPECT_TRUE(v.ok()) << text;
  return *v;
}

Color rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1}; }

bool same_color(const Color& a, const Color& b) {
  return std::fabs(a.r - b.r) < 1e-5 && std::fabs(a.g - b.g) < 1e-5 && std::fabs(a.b - b.b) < 1e-5 &&
         std::fabs(a.a - b.a) < 1e-5;
}

// Text as drawn: the string, its layout origin on the layer and its colour.
class TextLog final : public ChartTextEngine {
 public:
  struct Drawn {
    std::string text;
    Point origin;
    Transform transform;
    std::uint32_t argb;
  };
  ShapedChartText shape(const std::vector<ChartTextRun>& runs, float px) override {
    float chars = 0;
    for (const auto& r : runs) chars += float(r.text.size());
    return {{chars * px * 0.5f}, px, nullptr};
  }
  void paint(Canvas&, const ShapedChartText&, const std::vector<ChartTextRun>& runs, float,
             const Transform& to_layer) override {
    std::string all;
    for (const auto& r : runs) all += r.text;
    drawn.push_back({all, to_layer.apply({0, 0}), to_layer, runs.front().attrs.argb});
  }
  const Drawn* find(const std::string& text) const {
    for (const auto& d : drawn) {
      if (d.text == text) return &d;
    }
    return nullptr;
  }
  std::vector<Drawn> drawn;
};

RenderContext context(float scale = 1) { return make_render_context(nullptr, ".", FontContext{}, scale); }

// Runs the chart renderer into a recording layer at scale 1.
struct Run {
  explicit Run(const std::string& element_text, float scale = 1)
      : element(yaml(element_text)), ctx(context(scale)), text(ctx, engine) {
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
  TextLog engine;
  ChartText text;
  RecordingCanvas canvas{400, 300};
  std::vector<std::string> warnings;
};

void expect_rect(const Rect& r, float x, float y, float w, float h) {
  EXPECT_NEAR(r.x, x, 1e-3);
  EXPECT_NEAR(r.y, y, 1e-3);
  EXPECT_NEAR(r.w, w, 1e-3);
  EXPECT_NEAR(r.h, h, 1e-3);
}

// Drawn pixels against a golden PNG beside this test; each channel may differ by 2
// (anti-aliasing of other cairo builds). VEXA_UPDATE_GOLDENS=1 writes the golden.
void expect_golden(const Pixmap& page, const std::string& name) {
  const auto path = std::filesystem::path(CHART_TEST_DIR) / "golden" / name;
  auto png = encode_png(page);
  ASSERT_TRUE(png.ok());
  if (std::getenv("VEXA_UPDATE_GOLDENS")) pptd::render::testing::write_bytes(path, *png);
  const RasterImage want = pptd::render::testing::read_png(path);
  const RasterImage got = *decode_raster(*png);
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  std::size_t off = 0;
  for (std::size_t i = 0; i < got.rgba.size(); ++i) off += std::abs(int(got.rgba[i]) - int(want.rgba[i])) > 2;
  EXPECT_EQ(off, 0u) << name;
}

void render_golden(const std::string& elements, const std::string& name) {
  const YamlValue page_yaml = yaml(elements);
  auto page = Pixmap::create(980, 860);
  ASSERT_TRUE(page);
  PixmapCanvas canvas(*page);
  canvas.fill_rect({0, 0, 980, 860}, Paint{Shader::solid({1, 1, 1, 1})}, {}, nullptr);
  RenderContext ctx = context(2);
  pptd::render::testing::CollectingLogger::install().take();
  for (const YamlValue& element : page_yaml.items()) draw_element(canvas, element, ctx);
  EXPECT_TRUE(pptd::render::testing::CollectingLogger::install().take().empty()) << name;
  expect_golden(*page, name);
}

}  // namespace

TEST(PptdChartCartesianGolden, BarsAndWaterfall) {
  render_golden(R"(
- {elementType: chart, bounds: [10, 10, 230, 200], title: Sales, barGap: 0.2,
   series: [{type: bar, encode: {x: q, y: a}}, {type: bar, encode: {x: q, y: b}, border: {color: '#333333', width: 1}}],
   data: {cols: [q, a, b], rows: [[Q1, 5, 3], [Q2, 8, 6], [Q3, -2, 4]]}}
- {elementType: chart, bounds: [250, 10, 230, 200], legend: {position: right},
   series: [{type: bar, stack: s, encode: {x: q, y: a}}, {type: bar, stack: s, encode: {x: q, y: b},
            fill: {type: gradient, angle: 90, stops: [{color: '#C9A86A', position: 0}, {color: '#8C84C9', position: 1}]}}],
   data: {cols: [q, a, b], rows: [[Q1, 5, 3], [Q2, 8, -6], [Q3, 2, 4]]}}
- {elementType: chart, bounds: [10, 220, 230, 200], xAxis: {type: value}, yAxis: {gridLine: {color: '#eeeeee', style: dash}},
   series: [{type: bar, encode: {x: v, y: n}}],
   data: {cols: [n, v], rows: [[a, 30], [b, 70], [c, 45]]}}
- {elementType: chart, bounds: [250, 220, 230, 200], dataLabels: {show: true},
   series: [{type: waterfall, encode: {x: n, y: v, isTotal: t}}],
   data: {cols: [n, v, t], rows: [[a, 100, false], [b, -30, false], [c, 50, false], [d, 120, true]]}}
)", "bar.png");
}

TEST(PptdChartCartesianGolden, LinesAndAreas) {
  render_golden(R"(
- {elementType: chart, bounds: [10, 10, 230, 200],
   series: [{type: line, smooth: true, encode: {x: d, y: a}}, {type: line, lineStyle: dash, marker: {shape: diamond, size: 8},
            encode: {x: d, y: b}}],
   data: {cols: [d, a, b], rows: [[1, 3, 1], [2, 9, 4], [3, 2, 6], [4, 7, 5], [5, 5, 8]]},
   xAxis: {type: category}}
- {elementType: chart, bounds: [250, 10, 230, 200],
   series: [{type: area, stack: s, encode: {x: d, y: a}}, {type: area, stack: s, smooth: true, encode: {x: d, y: b}}],
   data: {cols: [d, a, b], rows: [[x1, 3, 1], [x2, 9, 4], [x3, 2, 6], [x4, 7, 5]]}}
- {elementType: chart, bounds: [10, 220, 230, 200],
   series: [{type: line, encode: {x: d, y: a}}, {type: area, nullHandling: connect, encode: {x: d, y: b},
            areaColor: {type: gradient, angle: 90, stops: [{color: '#5F9CF5', position: 0}, {color: '#ffffff', position: 1}]}}],
   data: {cols: [d, a, b], rows: [[x1, 3, 1], [x2, null, 4], [x3, 2, null], [x4, 7, 5]]}}
- {elementType: chart, bounds: [250, 220, 230, 200], yAxis: [{}, {title: right}],
   series: [{type: bar, encode: {x: d, y: a}}, {type: line, yAxisIndex: 1, encode: {x: d, y: b}}],
   data: {cols: [d, a, b], rows: [[x1, 3, 100], [x2, 9, 400], [x3, 2, 250]]}}
)", "line.png");
}

TEST(PptdChartCartesianGolden, ScatterBubbleCandlestick) {
  render_golden(R"(
- {elementType: chart, bounds: [10, 10, 230, 200],
   series: [{type: scatter, encode: {x: x, y: y}}, {type: scatter, marker: {shape: triangle, size: 14, fill: '#ee6666'},
            border: {color: '#333333'}, encode: {x: x, y: z}}],
   data: {cols: [x, y, z], rows: [[1, 3, 5], [2, 9, 2], [3.5, 2, 7], [4, 7, 4]]}}
- {elementType: chart, bounds: [250, 10, 230, 200],
   series: [{type: bubble, encode: {x: x, y: y, size: s}}],
   data: {cols: [x, y, s], rows: [[1, 3, 0], [2, 9, 25], [3, 5, 100]]}}
- {elementType: chart, bounds: [10, 220, 470, 200],
   series: [{type: candlestick, encode: {x: d, open: o, close: c, low: l, high: h}}],
   data: {cols: [d, o, c, l, h], rows: [[a, 10, 12, 9, 13], [b, 12, 10, 9.5, 12.5], [c, 10, 10, 9, 11],
          [d, 10, 14, 10, 15], [e, 14, 11, 10, 14.5]]}}
)", "scatter.png");
}
