// The chart renderer: options, number formats, fills, dispatch and its warnings, the
// pie geometry on the recording canvas, and a pie golden.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <numbers>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/render/chart/axis.hpp"
#include "pptd_core/render/chart/axis_scale.hpp"
#include "pptd_core/render/chart/chart.hpp"
#include "pptd_core/render/chart/chart_options.hpp"
#include "pptd_core/render/chart/data_labels.hpp"
#include "pptd_core/render/chart/fill.hpp"
#include "pptd_core/render/chart/legend.hpp"
#include "pptd_core/render/chart/numfmt.hpp"
#include "pptd_core/render/chart/pie.hpp"
#include "pptd_core/render/chart/system_font.hpp"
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
using pptd::render::chart::testing::expect_color;
using pptd::render::chart::testing::expect_point;
using pptd::render::chart::testing::rgb;
using pptd::render::chart::testing::yaml;

namespace {

// Records what is drawn as text: the text and where its layout origin lands.
class RecordingTextEngine final : public ChartTextEngine {
 public:
  struct Drawn {
    std::string text;
    Point origin;
    ChartTextAttrs attrs;
  };
  ShapedChartText shape(const std::vector<ChartTextRun>& runs, float px) override {
    ++shapes;
    float chars = 0;
    for (const auto& r : runs) chars += float(r.text.size());
    return {{chars * px * width_per_char}, px, nullptr};
  }
  void paint(Canvas&, const ShapedChartText&, const std::vector<ChartTextRun>& runs, float,
             const Transform& to_layer) override {
    std::string all;
    for (const auto& r : runs) all += r.text;
    drawn.push_back({all, to_layer.apply({0, 0}), runs.front().attrs});
  }
  float width_per_char = 0.5f;
  int shapes = 0;
  std::vector<Drawn> drawn;
};

}  // namespace

TEST(PptdChartNumberFormat, CodesAndValues) {
  struct Case {
    const char* code;
    double value;
    const char* want;
  } cases[] = {
      {"#,##0.00", 1234.5, "1,234.50"},   {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"0.0#", 2, "2.0"},                 {"0.0#", 2.25, "2.25"},
      {"0.0#", 2.254, "2.25"},            {"0%", 0.256, "26%"},
      {"0.0%", 0.5, "50.0%"},             {"'$'#,##0' M'", 1500, "$1,500 M"},
      {"#", 0.4, "0"},                    {"#", 2.5, "3"},
      {"#", -2.5, "-3"},                  {"0.##", 3, "3"},
      {"0.00", -0.001, "-0.00"},          {"0.00", 1e300, "18446744073709551615.00"},
      {"0", std::nan(""), "0"},           {"x 0.0.00 y", 1.25, "x 1.3 y"},
      // Quoted and escaped text is shown as written: its "%" is no percentage.
      {"0\"%\"", 79, "79%"},              {"0\\%", 79, "79%"},
      {"#,##0\" pcs\"", 1500, "1,500 pcs"},
      // Sections: the second shows negatives without their sign; "_x" is a space, "*x" nothing.
      {"#,##0;\\(#,##0\\)", -1500, "(1,500)"}, {"#,##0;\\(#,##0\\)", 1500, "1,500"},
      {"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)", 700, " 700 "},
      {"0.0;\"a;b \"0.0", -2, "a;b 2.0"},
  };
  for (const auto& c : cases) {
    auto f = parse_number_format(c.code);
    ASSERT_TRUE(f) << c.code;
    EXPECT_EQ(format_chart_number(*f, c.value), c.want) << c.code << " " << c.value;
  }
  // General shows what a spreadsheet shows: ten significant digits at most, no binary noise.
  for (auto [value, want] : std::vector<std::pair<double, std::string>>{
           {0.6000000000000001, "0.6"}, {8.7, "8.7"}, {1.0 / 3, "0.3333333333"}, {-2.5, "-2.5"}, {1500, "1500"},
           {1234567890, "1234567890"}, {123456789012, "1.23456789E+11"}, {0.00000000012345, "1.2345E-10"},
           {0, "0"}}) {
    EXPECT_EQ(format_chart_number(*parse_number_format("General"), value), want) << value;
  }
  EXPECT_EQ(format_chart_number(*parse_number_format(" general "), 0.1 + 0.2), "0.3");
  EXPECT_FALSE(parse_number_format("abc"));
  EXPECT_FALSE(parse_number_format(""));
  EXPECT_FALSE(parse_number_format("'0.00'"));
  auto money = *parse_number_format("'$'#,##0' M'");
  EXPECT_EQ(money.prefix, "$");
  EXPECT_EQ(money.suffix, " M");
  for (auto [n, want] : std::vector<std::pair<std::uint64_t, std::string>>{
           {0, "0"}, {999, "999"}, {1000, "1,000"}, {12345, "12,345"}, {1000000, "1,000,000"},
           {18446744073709551615ull, "18,446,744,073,709,551,615"}}) {
    EXPECT_EQ(group_thousands(n), want);
  }
  EXPECT_EQ(plain_chart_number(1500), "1500");
  // Binary noise past fifteen digits is not shown.
  EXPECT_EQ(plain_chart_number(0.6000000000000001), "0.6");
  EXPECT_EQ(plain_chart_number(1.9000000000000001), "1.9");
  EXPECT_EQ(plain_chart_number(0.1 + 0.2), "0.3");
  EXPECT_EQ(plain_chart_number(123456.789), "123456.789");
  EXPECT_EQ(plain_chart_number(0.1), "0.1");
  EXPECT_EQ(plain_chart_number(1e-7), "0.0000001");
  // Beyond 10^21 the shortest digits that read back, written out positionally.
  EXPECT_EQ(plain_chart_number(1e21), "1000000000000000000000");
  EXPECT_EQ(plain_chart_number(1e23), "100000000000000000000000");
  EXPECT_EQ(plain_chart_number(-1.5e22), "-15000000000000000000000");
  EXPECT_EQ(plain_chart_number(1e308), "1" + std::string(308, '0'));
  EXPECT_EQ(plain_chart_number(1.7976931348623157e308), "17976931348623157" + std::string(292, '0'));
}

TEST(PptdChartOptions, DispatchAndTypeList) {
  using K = ChartKind;
  struct Case {
    std::vector<std::string> types;
    std::optional<K> want;
  } cases[] = {
      {{"bar", "line"}, K::Cartesian}, {{"pie", "pie"}, K::Pie},        {{"radar"}, K::Radar},
      {{"heatmap"}, K::Heatmap},       {{"sankey", "treemap"}, K::Graph}, {{"bar", "pie"}, std::nullopt},
      {{"Bar"}, std::nullopt},         {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dispatch_chart_kind(c.types), c.want) << format_type_list(c.types);
  EXPECT_EQ(format_type_list({"bar", "pie"}), R"(["bar", "pie"])");
  EXPECT_EQ(format_type_list({"a\"b\\c"}), R"(["a\"b\\c"])");
  const YamlValue series = yaml("[{type: pie}, {name: x}, {type: 5}, 3, {type: pie}]");
  EXPECT_EQ(series_type_list(&series), (std::vector<std::string>{"pie", "pie"}));
}

TEST(PptdChartOptions, SeriesDefaultsFamilyTitlePalette) {
  const YamlValue element = yaml(
      "seriesDefaults: {bar: {barWidth: 10, marker: {size: 4, symbol: circle}}}\n"
      "series: [{type: bar, marker: {size: 8}, name: a}, 7, {type: line}]\n");
  auto merged = series_with_defaults(*yaml_get_seq(element, "series"), element);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0], yaml("{barWidth: 10, marker: {size: 8, symbol: circle}, type: bar, name: a}"));
  EXPECT_EQ(merged[1], yaml("{type: line}"));

  EXPECT_EQ(read_chart_font_family(yaml("fontFamily: {latin: Arial}")), (ChartFontFamily{"Arial", ""}));
  EXPECT_EQ(read_chart_font_family(yaml("fontFamily: ''")), (ChartFontFamily{".SF NT", ""}));
  EXPECT_EQ(read_chart_font_family(yaml("fontFamily: {latin: Arial, ea: SimHei}")),
            (ChartFontFamily{"Arial", "SimHei"}));
  EXPECT_EQ(read_chart_font_family(yaml("fontFamily: 5")), (ChartFontFamily{".SF NT", ""}));

  EXPECT_FALSE(read_chart_title(yaml("title: '   '"), nullptr));
  EXPECT_FALSE(read_chart_title(yaml("title: {fontSize: 3}"), nullptr));
  auto title = read_chart_title(yaml("title: {text: Sales, fontSize: 24}"), nullptr);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->font_size, 24);
  expect_color(title->color, rgb(60, 60, 65));
  EXPECT_EQ(read_chart_title(yaml("title: ' Q1 '"), nullptr)->text, " Q1 ");

  expect_color(chart_palette_color(10, nullptr), chart_palette_color(0, nullptr));
  expect_color(chart_palette_color(0, nullptr), rgb(0x17, 0x83, 0xFF));
}

TEST(PptdChartOptions, DataLabelOptionsMerge) {
  const YamlValue element = yaml("{color: '#ff0000'}");
  const YamlValue hidden = yaml("{show: false}");
  EXPECT_FALSE(read_data_label_options(nullptr, nullptr, nullptr).shown);
  EXPECT_FALSE(read_data_label_options(&element, &hidden, nullptr).shown);
  auto shown = read_data_label_options(&element, nullptr, nullptr);
  EXPECT_TRUE(shown.shown);
  expect_color(*shown.color, rgb(255, 0, 0));
  const YamlValue fmt = yaml("{numberFormat: '0%', fontSize: 9}");
  auto with_format = read_data_label_options(&element, &fmt, nullptr);
  EXPECT_TRUE(with_format.number_format);
  EXPECT_EQ(with_format.font_size, 9.0f);
}

TEST(PptdChartFill, ReadFadeAndPaint) {
  const Color def = rgb(1, 2, 3);
  auto read = [&](const std::string& text) {
    const YamlValue v = yaml("v: " + text);
    return read_chart_fill(yaml_lookup(v, "v"), def, nullptr);
  };
  EXPECT_EQ(read("'#ff0000'"), ChartFill(SolidFill{rgb(255, 0, 0)}));
  EXPECT_EQ(read("nope"), ChartFill(SolidFill{def}));
  EXPECT_EQ(read("5"), ChartFill(SolidFill{def}));
  EXPECT_EQ(read("{type: gradient, stops: [{color: bad}, {color: worse}]}"), ChartFill(SolidFill{def}));
  auto stops = read("{type: gradient, stops: [{color: '#000000', position: -2}, {color: '#ffffff', position: 1.5},"
                    " 7, {color: '#ffffff'}]}");
  const auto& linear = std::get<LinearFill>(stops);
  ASSERT_EQ(linear.stops.size(), 3u);
  EXPECT_EQ(linear.stops[0].position, 0);
  EXPECT_EQ(linear.stops[1].position, 1);
  EXPECT_EQ(linear.stops[2].position, 0);
  EXPECT_TRUE(std::holds_alternative<RadialFill>(
      read("{type: gradient, gradientType: radial, stops: [{color: '#000000'}]}")));

  auto faded = fade_chart_fill(SolidFill{{1, 0, 0, 0.5f}}, 0.8f);
  EXPECT_NEAR(std::get<SolidFill>(faded).color.a, 0.4f, 1e-6);
  EXPECT_EQ(std::get<SolidFill>(fade_chart_fill(SolidFill{{1, 0, 0, 0.5f}}, 5)).color.a, 1);
  EXPECT_EQ(std::get<SolidFill>(fade_chart_fill(SolidFill{{2, 0, 0, 0.5f}}, 0.1f)).color.a, 0.5f);
  auto faded_linear = std::get<LinearFill>(fade_chart_fill(linear, 0.5f));
  for (const auto& s : faded_linear.stops) EXPECT_EQ(s.color.a, 0.5f);

  auto at45 = chart_fill_paint(LinearFill{linear.stops, 45}, 100, 50);
  ASSERT_TRUE(at45);
  const auto& g = std::get<LinearGradient>(at45->shader.kind);
  EXPECT_NEAR(g.start.x, 14.645, 1e-3);
  EXPECT_NEAR(g.start.y, 7.322, 1e-3);
  EXPECT_NEAR(g.end.x, 85.355, 1e-3);
  EXPECT_NEAR(g.end.y, 42.678, 1e-3);
  const auto down_paint = chart_fill_paint(LinearFill{linear.stops, 90}, 100, 50);
  ASSERT_TRUE(down_paint);
  const auto& down = std::get<LinearGradient>(down_paint->shader.kind);
  EXPECT_NEAR(down.start.x, 50, 1e-3);
  EXPECT_NEAR(down.end.y, 50, 1e-3);
  const auto radial_paint = chart_fill_paint(RadialFill{linear.stops}, 100, 50);
  ASSERT_TRUE(radial_paint);
  const auto& radial = std::get<RadialGradient>(radial_paint->shader.kind);
  EXPECT_EQ(radial.end, (Point{50, 25}));
  EXPECT_EQ(radial.end_radius, 25);
  EXPECT_FALSE(chart_fill_paint(LinearFill{{}, 0}, 100, 50));
  EXPECT_FALSE(chart_fill_paint(LinearFill{linear.stops, 0}, 0, 0));
}

namespace {

// Runs the chart renderer straight into a recording layer.
struct ContentRun {
  explicit ContentRun(const std::string& element_text, float scale = 1)
      : element(yaml(element_text)), ctx(chart_context(scale)), text(ctx, engine) {
    pptd::render::testing::CollectingLogger::install().take();
    draw_chart_content({canvas, ctx, element, Transform::scale(scale, scale), text});
    warnings = pptd::render::testing::CollectingLogger::install().take();
  }
  std::vector<const DrawCall*> fills() const {
    std::vector<const DrawCall*> out;
    for (const auto& c : canvas.calls()) {
      // Slices only: legend swatches are left out.
      if (c.kind == DrawCall::Kind::FillPath && !(c.path == swatch_path(0, 0))) out.push_back(&c);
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

const std::string kPieBox = "bounds: [0, 0, 200, 100]\n";

}  // namespace

TEST(PptdChartDispatch, Warnings) {
  struct Case {
    const char* element;
    const char* warning;
  } cases[] = {
      {"series: []", "chart 缺少 series，跳过"},
      {"series: {type: pie}", "chart 缺少 series，跳过"},
      {"title: x", "chart 缺少 series，跳过"},
      {"series: [{type: bar}, {type: pie}]", "chart 类型 [\"bar\", \"pie\"] 暂未实现，跳过"},
      {"series: [{type: pie}]", "chart pie 缺少 data，跳过"},
      {"series: [{type: pie}]\ndata: {cols: [a], rows: []}", "chart pie 数据不完整，跳过"},
      {"series: [{type: pie}]\ndata: {cols: [1], rows: [[1]]}", "chart pie 数据不完整，跳过"},
  };
  for (const auto& c : cases) {
    ContentRun run(kPieBox + c.element);
    EXPECT_EQ(run.warnings, std::vector<std::string>{c.warning}) << c.element;
  }
  // A series without a string type is left out: this is a pie chart.
  ContentRun pie(kPieBox + "series: [{type: pie, encode: {category: n, value: v}}, {name: x}]\n"
                           "data: {cols: [n, v], rows: [[a, 1]]}");
  EXPECT_TRUE(pie.warnings.empty());
  EXPECT_EQ(pie.fills().size(), 1u);
}

TEST(PptdChartPie, SliceGeometry) {
  // Values 1 and 3 from 12 o'clock: the first slice ends at 3 o'clock.
  ContentRun quarter(kPieBox + "series: [{type: pie, startAngle: 90, encode: {category: n, value: v}}]\n"
                               "data: {cols: [n, v], rows: [[a, 1], [b, 3]]}");
  auto fills = quarter.fills();
  ASSERT_EQ(fills.size(), 2u);
  const auto& first = fills[0]->path.points();
  expect_point(first[0], 100, 50);
  expect_point(first[1], 100, 17.5);
  expect_point(fills[0]->path.points().back(), 132.5, 50);
  // Three quarters: three cubic pieces.
  EXPECT_EQ(std::count(fills[1]->path.verbs().begin(), fills[1]->path.verbs().end(), Path::Verb::Cubic), 3);
  expect_color(std::get<Color>(fills[0]->paint->shader.kind), rgb(0x17, 0x83, 0xFF));
  expect_color(std::get<Color>(fills[1]->paint->shader.kind), rgb(0x68, 0xB8, 0xA8));

  // A ring of inner radius 0.33 × 50 = 16.5.
  ContentRun ring(kPieBox + "series: [{type: pie, innerRadius: 0.5, encode: {value: v}}]\n"
                            "data: {cols: [v], rows: [[1], [1]]}");
  auto ring_fills = ring.fills();
  ASSERT_EQ(ring_fills.size(), 2u);
  const auto& verbs = ring_fills[0]->path.verbs();
  const auto& pts = ring_fills[0]->path.points();
  const auto line = std::find(verbs.begin() + 1, verbs.end(), Path::Verb::Line);
  ASSERT_NE(line, verbs.end());
  // The line after the outer arc lands on the inner circle at the end angle (π).
  std::size_t point_index = 1;
  for (auto it = verbs.begin() + 1; it != line; ++it) point_index += *it == Path::Verb::Cubic ? 3 : 1;
  expect_point(pts[point_index], 100 - 16.5f, 50);

  // Zero and negative values draw nothing; the negative one pulls the next one back.
  ContentRun mixed(kPieBox + "series: [{type: pie, encode: {value: v}}]\n"
                             "data: {cols: [v], rows: [[2], [0], [-1], [3]]}");
  auto mixed_fills = mixed.fills();
  ASSERT_EQ(mixed_fills.size(), 2u);
  // The 3 slice starts a quarter turn back from where the 2 slice ended (π): at π/2.
  expect_point(mixed_fills[1]->path.points()[1], 100, 50 + 32.5f);
}

TEST(PptdChartPie, LabelsTextAndColour) {
  ContentRun percent(kPieBox + "series: [{type: pie, encode: {value: v}, dataLabels: {content: percentage}}]\n"
                               "data: {cols: [v], rows: [[1], [2]]}\n");
  ASSERT_EQ(percent.engine.drawn.size(), 2u);
  EXPECT_EQ(percent.engine.drawn[0].text, "33.33%");
  EXPECT_EQ(percent.engine.drawn[1].text, "66.67%");
  ContentRun formatted(kPieBox + "series: [{type: pie, encode: {value: v}}]\n"
                                 "dataLabels: {content: percentage, numberFormat: '0%'}\n"
                                 "data: {cols: [v], rows: [[1], [2]]}\n");
  ASSERT_EQ(formatted.engine.drawn.size(), 2u);
  EXPECT_EQ(formatted.engine.drawn[0].text, "33%");
  EXPECT_EQ(formatted.engine.drawn[1].text, "67%");

  expect_color(pie_label_color(SolidFill{rgb(255, 255, 0)}), rgb(0x33, 0x33, 0x33));
  expect_color(pie_label_color(SolidFill{rgb(0, 0, 255)}), rgb(0xCC, 0xCC, 0xCC));
  expect_color(pie_label_color(SolidFill{rgb(255, 0, 0)}), rgb(0xEE, 0xEE, 0xEE));
  expect_color(pie_label_color(LinearFill{{{0, rgb(255, 255, 255)}}, 0}), rgb(0xCC, 0xCC, 0xCC));

  // Value labels sit centred on the mid angle at (R + r) / 2 + 3 from the centre; the
  // recording engine makes each character 0.5 em wide.
  ContentRun value(kPieBox + "series: [{type: pie, encode: {value: v}, fill: ['#ffff00', '#0000ff']}]\n"
                             "dataLabels: {}\ndata: {cols: [v], rows: [[1], [1], [1]]}\n");
  ASSERT_EQ(value.engine.drawn.size(), 3u);
  const auto& d = value.engine.drawn[0];
  EXPECT_EQ(d.text, "1");
  const float m = float(std::numbers::pi / 3), rho = 32.5f / 2 + 3;
  expect_point(d.origin, 100 + rho * std::cos(m) - 3, 50 + rho * std::sin(m) - 6 + 0.42f);
  EXPECT_EQ(d.attrs.argb, 0xff333333u);  // yellow slice
  EXPECT_EQ(value.engine.drawn[1].attrs.argb, 0xffccccccu);  // blue slice
  EXPECT_EQ(value.engine.drawn[2].attrs.argb, 0xff333333u);  // the list again
}

TEST(PptdChartText, AnchorsWeightsAndCache) {
  RenderContext ctx = chart_context(2);
  RecordingTextEngine engine;
  engine.width_per_char = 25;  // 4 characters at 1 px: 100 px wide
  ChartText text(ctx, engine);
  RecordingCanvas canvas(10, 10);
  const ChartTextStyle style{{"Arial", ""}, rgb(0, 0, 0), 0.5f, false};
  text.draw(canvas, Transform::scale(2, 2), "abcd", style, HAlign::Center, VAlign::Top, 200, 0);
  expect_point(engine.drawn.back().origin, 2 * 175, 0);
  const ChartTextStyle ten{{"Arial", ""}, rgb(0, 0, 0), 10, false};
  text.draw(canvas, {}, "x", ten, HAlign::Left, VAlign::Middle, 0, 50);
  expect_point(engine.drawn.back().origin, 0, 45.35f);
  // Drawn once and measured twice, shaped once.
  const int before = engine.shapes;
  EXPECT_EQ(text.measure("abcd", style), 50);
  EXPECT_EQ(text.measure("abcd", style), 50);
  EXPECT_EQ(engine.shapes, before);
  EXPECT_EQ(text.measure("abcde", style), 62.5f);
  EXPECT_EQ(engine.shapes, before + 1);

  auto runs = chart_text_runs(ctx, "中文 Sales", {{"Arial", ""}, {}, 12, true});
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "中文");
  EXPECT_EQ(runs[1].text, " Sales");
  EXPECT_EQ(runs[1].attrs.weight, 700);
  EXPECT_EQ(chart_text_runs(ctx, "中文 Sales", {{"Noto Sans SC", ""}, {}, 12, false}).size(), 1u);
  auto split = chart_text_runs(ctx, "中文 Sales", {{"Arial", "SimHei"}, {}, 12, false});
  ASSERT_EQ(split.size(), 2u);
  EXPECT_TRUE(is_cjk_family_name("PingFang SC"));
  EXPECT_FALSE(is_cjk_family_name("Arial"));
}

TEST(PptdChartLayer, OpacityShadowAndAreaCap) {
  struct Case {
    const char* extra;
    std::optional<float> opacity;  // none: nothing composited
    std::uint32_t page = 100;
    std::uint32_t layer_width = 24, layer_height = 14;  // of the layer composited
  } cases[] = {
      {"opacity: 2", 1.0f},
      {"opacity: -1", 0.0f},
      {"opacity: '0.5'", 1.0f},
      {"opacity: 0.25", 0.25f},
      // Far larger than the page: its layer holds only what can show.
      {"bounds: [0, 0, 100000, 100000]", 1.0f, 100, 136, 136},
      {"bounds: [0, 0, 100000, 100000]", std::nullopt, 200000},
  };
  for (const auto& c : cases) {
    const YamlValue element = yaml("{elementType: chart, bounds: [0, 0, 20, 10]}");
    YamlValue merged = element;
    const YamlValue extra = yaml(c.extra);
    for (const auto& pair : extra.pairs()) merged.set(pair.key.as_string(), pair.value);
    RenderContext ctx = chart_context(1);
    RecordingCanvas page(c.page, c.page);
    pptd::render::testing::CollectingLogger::install().take();
    draw_element(page, merged, ctx);
    const auto& calls = page.calls();
    if (!c.opacity) {
      EXPECT_TRUE(calls.empty()) << c.extra;
      // A layer that cannot be allocated is refused with a word, never silently.
      const auto words = pptd::render::testing::CollectingLogger::install().take();
      EXPECT_EQ(words, std::vector<std::string>{"元素图层 100004×100004 像素无法分配，跳过"}) << c.extra;
      continue;
    }
    ASSERT_EQ(calls.size(), 1u) << c.extra;
    EXPECT_EQ(calls[0].pixmap_paint->opacity, *c.opacity) << c.extra;
    EXPECT_EQ(calls[0].source_width, c.layer_width) << c.extra;
    EXPECT_EQ(calls[0].source_height, c.layer_height) << c.extra;
  }
  {
    // A large chart at a high scale (past 8192 × 8192 pixels) still gets its layer,
    // as every other element does.
    const YamlValue big = yaml("{elementType: chart, bounds: [0, 0, 920, 920]}");
    RenderContext ctx = chart_context(9);
    RecordingCanvas page(8284, 8284);
    pptd::render::testing::CollectingLogger::install().take();
    draw_element(page, big, ctx);
    ASSERT_EQ(page.calls().size(), 1u);
    EXPECT_EQ(page.calls()[0].source_width, 8284u);
    EXPECT_EQ(page.calls()[0].source_height, 8284u);
  }
  // The shadow still goes onto the empty layer of a chart without series.
  const YamlValue shadowed = yaml("{elementType: chart, bounds: [10, 10, 20, 10],"
                                  " shadow: {color: '#000000', blur: 4, offset: [2, 2]}}");
  RenderContext ctx = chart_context(1);
  RecordingCanvas page(100, 100);
  pptd::render::testing::CollectingLogger::install().take();
  draw_element(page, shadowed, ctx);
  EXPECT_EQ(pptd::render::testing::CollectingLogger::install().take(), std::vector<std::string>{"chart 缺少 series，跳过"});
  ASSERT_EQ(page.calls().size(), 1u);
}

TEST(PptdChartAxis, NiceValueScale) {
  struct Case {
    std::optional<double> fixed_min, fixed_max;
    bool bar;
    double lo, hi;
    double min, max;
    std::vector<double> ticks;
  } cases[] = {
      {{}, {}, false, 3, 12, 0, 12, {0, 2, 4, 6, 8, 10, 12}},
      {{}, {}, false, 0, 0, 0, 1, {0, 0.2, 0.4, 0.6, 0.8, 1}},
      {{}, {}, true, 0, 0, -1, 1, {-1, -0.5, 0, 0.5, 1}},
      {{}, {}, false, -5, 40, -10, 40, {-10, 0, 10, 20, 30, 40}},
      {{}, 95.0, false, 0, 80, 0, 95, {0, 20, 40, 60, 80, 95}},
      {{}, {}, false, 5, 5, 0, 5, {0, 1, 2, 3, 4, 5}},
      {{}, {}, false, 0, std::nan(""), 0, 1, {0, 0.2, 0.4, 0.6, 0.8, 1}},
      // Steps of three tenths land on the decimal ticks, not on 0.30000000000000004.
      {{}, {}, false, 0, 1.4, 0, 1.5, {0, 0.3, 0.6, 0.9, 1.2, 1.5}},
      {{}, {}, false, 0, 0.0014, 0, 0.0015, {0, 0.0003, 0.0006, 0.0009, 0.0012, 0.0015}},
  };
  for (const auto& c : cases) {
    const ValueScale s = nice_value_scale(c.fixed_min, c.fixed_max, c.bar, c.lo, c.hi);
    EXPECT_EQ(s.min, c.min) << c.lo << ".." << c.hi;
    EXPECT_EQ(s.max, c.max) << c.lo << ".." << c.hi;
    EXPECT_EQ(s.ticks, c.ticks) << c.lo << ".." << c.hi;
  }
  AxisOptions axis;
  std::string texts;
  for (double t : nice_value_scale({}, {}, false, 0, 1.4).ticks) texts += default_axis_number(t) + " ";
  EXPECT_EQ(texts, "0 0.3 0.6 0.9 1.2 1.5 ");
  // A General axis groups no digits, as the deck shows it; no format groups them.
  axis.label_format = parse_number_format("General");
  EXPECT_EQ(axis_tick_text(axis, 12000), "12000");
  EXPECT_EQ(axis_tick_text(axis, 0.1 + 0.2), "0.3");
  axis.label_format.reset();
  EXPECT_EQ(axis_tick_text(axis, 12000), "12,000");
  // A tiny step over a huge range stops at the tick cap.
  EXPECT_LE(nice_value_scale(0.0, 1e300, false, 0, 1).ticks.size(), 3001u);
}

TEST(PptdChartAxis, AxisCountIsCapped) {
  const YamlValue series = yaml("[{yAxisIndex: 1}, {xAxisIndex: 1000000}, {xAxisIndex: -3}, {yAxisIndex: '7'}]");
  EXPECT_EQ(axis_count(series.items(), "xAxisIndex"), kMaxChartAxes);
  EXPECT_EQ(axis_count(series.items(), "yAxisIndex"), 2u);
  EXPECT_EQ(series_axis_index(series.items()[1], "xAxisIndex"), kMaxChartAxes - 1);
  EXPECT_EQ(series_axis_index(series.items()[2], "xAxisIndex"), 0u);
  EXPECT_EQ(axis_count({}, "xAxisIndex"), 1u);
}

TEST(PptdChartGolden, PieAndRing) {
  const YamlValue page_yaml = yaml(R"(
- {elementType: chart, fontFamily: DejaVu Sans, bounds: [10, 10, 300, 200], fill: {type: solid, color: '#F4F6FA'},
   border: {color: '#333333', width: 2, style: dash},
   series: [{type: pie, startAngle: 90, encode: {category: n, value: v},
             fill: ['#1783FF', {type: gradient, angle: 90, stops: [{color: '#68B8A8', position: 0},
                    {color: '#C9A86A', position: 1}]}, '#8C84C9']}],
   data: {cols: [n, v], rows: [[a, 3], [b, 2], [c, 1]]}}
- {elementType: chart, fontFamily: DejaVu Sans, bounds: [330, 10, 200, 200], opacity: 0.8, rotation: 0,
   shadow: {color: '#00000080', blur: 8, offset: [3, 3]},
   series: [{type: pie, innerRadius: 0.6, encode: {value: v},
             fill: [{type: gradient, gradientType: radial, stops: [{color: '#ffffff', position: 0},
                    {color: '#B28A9E', position: 1}]}, '#5F9CF5', '#333333', '#7BB6D9']}],
   data: {cols: [v], rows: [[4], [3], [2], [1]]}}
)");
  auto page = Pixmap::create(1080, 440);
  ASSERT_TRUE(page);
  PixmapCanvas canvas(*page);
  canvas.fill_rect({0, 0, 1080, 440}, Paint{Shader::solid({1, 1, 1, 1})}, {}, nullptr);
  RenderContext ctx = pptd::render::testing::golden_context(2);
  for (const YamlValue& element : page_yaml.items()) draw_element(canvas, element, ctx);
  expect_chart_golden(*page, "pie.png");
}

TEST(PptdChartSystemFont, PatchStaysInsideTheData) {
  // A directory of two tables: fvar with one opsz axis, and name holding both spellings.
  std::vector<std::uint8_t> font(12 + 32, 0);
  font[5] = 2;
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) font[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
  };
  const std::size_t fvar = font.size();
  std::vector<std::uint8_t> fvar_table = {0, 1, 0, 0, 0, 16, 0, 2, 0, 1, 0, 20, 0, 0, 0, 0};
  const std::vector<std::uint8_t> axis = {'o', 'p', 's', 'z', 0, 6, 0, 0, 0, 12, 0, 0, 0, 96, 0, 0, 0, 0, 0, 0};
  fvar_table.insert(fvar_table.end(), axis.begin(), axis.end());
  font.insert(font.end(), fvar_table.begin(), fvar_table.end());
  const std::size_t name = font.size();
  const std::string ascii = ".SF NS";
  const std::string wide("\0.\0S\0F\0 \0N\0S", 12);
  font.insert(font.end(), ascii.begin(), ascii.end());
  font.insert(font.end(), wide.begin(), wide.end());
  std::memcpy(&font[12], "fvar", 4);
  put32(20, std::uint32_t(fvar));
  put32(24, std::uint32_t(fvar_table.size()));
  std::memcpy(&font[28], "name", 4);
  put32(36, std::uint32_t(name));
  put32(40, std::uint32_t(ascii.size() + wide.size()));

  auto patched = font;
  ASSERT_TRUE(patch_chart_system_font(patched));
  EXPECT_EQ(patched[fvar + 16 + 9], 17);  // opsz default 17.0
  EXPECT_EQ(patched[fvar + 16 + 8], 0);
  EXPECT_EQ(std::string(patched.begin() + std::ptrdiff_t(name), patched.begin() + std::ptrdiff_t(name) + 6), ".SF NT");
  EXPECT_EQ(patched.back(), 'T');

  // Truncated at every length and with records pointing past the end: no access
  // outside the data (the sanitiser build checks), nothing changed out of bounds.
  for (std::size_t len = 0; len < font.size(); ++len) {
    std::vector<std::uint8_t> cut(font.begin(), font.begin() + std::ptrdiff_t(len));
    patch_chart_system_font(cut);
    EXPECT_EQ(cut.size(), len);
  }
  put32(20, 0xFFFFFFF0u);
  put32(40, 0xFFFFFFFFu);
  auto wild = font;
  ASSERT_TRUE(patch_chart_system_font(wild));
  EXPECT_EQ(wild, font);
  std::vector<std::uint8_t> collection = {'t', 't', 'c', 'f', 0, 0, 0, 0};
  EXPECT_FALSE(patch_chart_system_font(collection));
}

TEST(PptdChartLegend, OptionsAndPositions) {
  const YamlValue hidden = yaml("false");
  const YamlValue show_false = yaml("{show: false}");
  const YamlValue middle = yaml("{position: middle, fontSize: 14, color: '#ff0000'}");
  EXPECT_FALSE(read_legend_options(&hidden, {}, nullptr).shown);
  EXPECT_FALSE(read_legend_options(&show_false, {}, nullptr).shown);
  auto m = read_legend_options(&middle, {}, nullptr);
  EXPECT_EQ(m.position, LegendPosition::Bottom);
  EXPECT_EQ(m.font_size, 14);
  expect_color(m.color, rgb(255, 0, 0));
  expect_color(read_legend_options(nullptr, {}, nullptr).color, rgb(84, 85, 90));

  // Pie names "ab" and "abcd" at 12 pt, 0.5 em a character: entries 27 and 39 wide.
  struct Case {
    const char* legend;
    Point first_swatch, second_swatch;
  } cases[] = {
      {"{}", {(200 - 84) / 2.0f + 5, 100 - 22 + 5 + 1}, {(200 - 84) / 2.0f + 5 + 35, 100 - 22 + 5 + 1}},
      {"{position: top}", {58 + 5, 30 + 6}, {58 + 40, 30 + 6}},
      {"{position: left}", {5, (100 - 42) / 2.0f + 6}, {5, (100 - 42) / 2.0f + 6 + 20}},
      {"{position: right}", {200 - 49 + 5, 29 + 6}, {200 - 49 + 5, 29 + 26}},
  };
  for (const auto& c : cases) {
    ContentRun run(kPieBox + "title: T\nlegend: " + c.legend +
                   "\nseries: [{type: pie, encode: {category: n, value: v}}]\n"
                   "data: {cols: [n, v], rows: [[ab, 1], [abcd, 0]]}");
    std::vector<Point> swatches;
    for (const auto& call : run.canvas.calls()) {
      if (call.kind == DrawCall::Kind::FillPath && call.path == swatch_path(0, 0)) {
        swatches.push_back(call.transform.apply({0, 0}));
      }
    }
    // Both slices are listed, the empty one too.
    ASSERT_EQ(swatches.size(), 2u) << c.legend;
    expect_point(swatches[0], c.first_swatch.x, c.first_swatch.y);
    expect_point(swatches[1], c.second_swatch.x, c.second_swatch.y);
    // The names follow their swatch, 15 to the right, vertically middle.
    ASSERT_GE(run.engine.drawn.size(), 2u);
    expect_point(run.engine.drawn[0].origin, c.first_swatch.x + 15, c.first_swatch.y + 5 - 6 + 0.42f);
  }
}

TEST(PptdChartLegend, MarkerShapes) {
  auto diamond = marker_path(MarkerShape::Diamond, 10, 10, 4);
  ASSERT_TRUE(diamond);
  EXPECT_EQ(diamond->points(), (std::vector<Point>{{8, 10}, {10, 8}, {12, 10}, {10, 12}}));
  auto triangle = marker_path(MarkerShape::Triangle, 10, 10, 4);
  EXPECT_EQ(triangle->points(), (std::vector<Point>{{10, 8}, {12, 12}, {8, 12}}));
  EXPECT_EQ(marker_path(MarkerShape::Square, 10, 10, 4)->bounds(), (Rect{8, 8, 4, 4}));
  EXPECT_FALSE(marker_path(MarkerShape::Circle, std::nanf(""), 0, 4));
  EXPECT_EQ(swatch_path(0, 0).bounds(), (Rect{0, 0, 10, 10}));

  RecordingCanvas canvas(10, 10);
  draw_marker_fill(canvas, {}, MarkerShape::Square, RadialFill{{{0, rgb(0, 0, 0)}, {1, rgb(255, 255, 255)}}},
                   MarkerBorder{rgb(255, 0, 0), 2}, 20, 30, 8);
  ASSERT_EQ(canvas.calls().size(), 2u);
  EXPECT_EQ(canvas.calls()[0].transform, Transform::translate(16, 26));
  EXPECT_EQ(canvas.calls()[1].kind, DrawCall::Kind::StrokePath);
}

// Stamped markers are the markers drawn one by one, to rounding, wherever their
// centres fall on the quarter pixels stamps are made for; on a turned layer, or below
// the count that pays, they are drawn one by one.
TEST(PptdChartLegend, StampedMarkersMatchMarkersDrawnOneByOne) {
  struct Case {
    const char* name;
    Transform to_layer;
    std::size_t count;
    bool stamped;
  };
  const Case cases[] = {
      {"scaled", Transform{1.5f, 0, 0, 1.5f, 3, 7}, 40, true},
      {"mirrored", Transform{1.25f, 0, 0, -1.25f, 2, 230}, 40, true},
      {"turned", Transform::translate(120, 10) * Transform::rotate(0.4f), 40, false},
      {"few", Transform{1.5f, 0, 0, 1.5f, 3, 7}, 31, false},
  };
  const MarkerShape shapes[] = {MarkerShape::Circle, MarkerShape::Square, MarkerShape::Diamond,
                                MarkerShape::Triangle};
  for (const Case& c : cases) {
    for (MarkerShape shape : shapes) {
      const std::optional<MarkerBorder> border = MarkerBorder{rgb(0x33, 0x66, 0xcc), 2};
      const auto draw = [&](Canvas& canvas, const Transform& t, float x, float y) {
        draw_marker(canvas, t, Color{1, 1, 0.8f, 0.9f}, border, shape, x, y, 7);
      };
      // Centres on quarter pixels of the layer, overlapping one another.
      const auto inverse = *c.to_layer.invert();
      std::vector<Point> points;
      for (std::size_t i = 0; i < c.count; ++i) {
        points.push_back(inverse.apply({12 + float(i) * 4.25f, 14 + float(i % 5) * 7.75f + float(i / 20) * 30}));
      }
      auto one_by_one = Pixmap::create(200, 240), stamped = Pixmap::create(200, 240);
      ASSERT_TRUE(one_by_one && stamped);
      PixmapCanvas direct(*one_by_one), target(*stamped);
      RecordingCanvas recorded(200, 240, &target);
      MarkerStamps stamps(c.to_layer, marker_reach(7, border), points.size(), draw);
      for (const Point& p : points) {
        draw(direct, c.to_layer, p.x, p.y);
        stamps.draw_at(recorded, p.x, p.y);
      }
      const bool as_pixmaps = std::all_of(recorded.calls().begin(), recorded.calls().end(),
                                          [](const DrawCall& d) { return d.kind == DrawCall::Kind::DrawPixmap; });
      EXPECT_EQ(as_pixmaps, c.stamped) << c.name << int(shape);
      int worst = 0;
      for (std::uint32_t y = 0; y < 240; ++y) {
        for (std::uint32_t x = 0; x < 200; ++x) {
          const Rgba8 a = one_by_one->pixel(x, y), b = stamped->pixel(x, y);
          worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
        }
      }
      EXPECT_LE(worst, c.stamped ? 2 : 0) << c.name << int(shape);
    }
  }
}
