// Shape, line, icon and image elements: geometry on the recording canvas, pixel probes
// of the layer protocol, and the once-only warnings.
#include <gtest/gtest.h>

#include <cmath>

#include "base/testing/scoped_env.hpp"
#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/geometry/shape_presets.hpp"
#include "pptd_core/icons/fa_icons.hpp"
#include "pptd_core/render/element_drawing.hpp"
#include "pptd_core/render/element_kinds.hpp"
#include "pptd_core/render/line_path.hpp"
#include "pptd_core/render/screenshot.hpp"
#include "pptd_core/render/svg_path.hpp"
#include "render_fixture.hpp"

using namespace pptd;
using namespace pptd::render;
using namespace pptd::render::testing;
using K = DrawCall::Kind;

namespace {

class PptdRenderElements : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = &CollectingLogger::install();
    log_->take();
  }
  YamlValue yaml(const std::string& text) { return *parse_yaml(text); }
  RenderContext context(float scale = 1) { return make_render_context(theme_ ? &*theme_ : nullptr, dir_.path(), FontContext{}, scale); }

  // The element's calls on a recording layer, with the identity as element transform.
  std::vector<DrawCall> record(const std::string& element_yaml, float scale = 1) {
    const YamlValue e = yaml(element_yaml);
    RenderContext ctx = context(scale);
    RecordingCanvas rec(400, 400);
    const Transform T = element_transform(e, {}, scale, 0, 0);
    const std::string* type = yaml_get_str(e, "elementType");
    if (*type == "shape") draw_shape_content(rec, e, ctx, T, prepare_shape_outline(e));
    if (*type == "line") draw_line_content(rec, e, ctx, T);
    if (*type == "icon") draw_icon_content(rec, e, ctx, T);
    return rec.calls();
  }
  // The element drawn through draw_element on a white page.
  Pixmap page(const std::string& element_yaml, float scale = 1, std::uint32_t w = 200, std::uint32_t h = 120) {
    Pixmap p = *Pixmap::create(w, h);
    p.fill({255, 255, 255, 255});
    PixmapCanvas canvas(p);
    RenderContext ctx = context(scale);
    draw_element(canvas, yaml(element_yaml), ctx);
    return p;
  }

  TempDir dir_;
  CollectingLogger* log_ = nullptr;
  std::optional<YamlValue> theme_;
};

Color solid_of(const DrawCall& c) { return std::get<Color>(c.paint->shader.kind); }

}  // namespace

TEST_F(PptdRenderElements, ShapeFillModesAndBorders) {
  auto cube = record("{elementType: shape, shapeName: cube, bounds: [0, 0, 100, 100], fill: {type: solid, color: '#4472C4'}}");
  std::vector<Color> fills;
  for (const auto& c : cube) {
    if (c.kind == K::FillPath) fills.push_back(solid_of(c));
  }
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_EQ(fills[0], (Color{0x44 / 255.0f, 0x72 / 255.0f, 0xC4 / 255.0f, 1}));
  // HSL of #4472C4: h 218.5, s 0.5246, l 0.5176; darkenLess 0.3882 and lightenLess 0.6382.
  auto lightness = [](Color c) { return (std::max({c.r, c.g, c.b}) + std::min({c.r, c.g, c.b})) / 2; };
  EXPECT_NEAR(lightness(fills[1]), 0.75 * 0.5176, 0.004);
  EXPECT_NEAR(lightness(fills[2]), 0.25 + 0.75 * 0.5176, 0.004);
  EXPECT_EQ(apply_fill_mode({0.5f, 0.5f, 0.5f, 1}, FillMode::Darken), (Color{64 / 255.0f, 64 / 255.0f, 64 / 255.0f, 1}));
  EXPECT_EQ(apply_fill_mode({0, 0, 0, 1}, FillMode::Lighten), (Color{128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1}));

  // A connector is never filled and gets the default 2-point dark grey stroke.
  auto conn = record("{elementType: shape, shapeName: straightConnector1, bounds: [0, 0, 50, 50], fill: {type: solid, color: '#FF0000'}}");
  ASSERT_EQ(conn.size(), 1u);
  EXPECT_EQ(conn[0].kind, K::StrokePath);
  EXPECT_EQ(conn[0].stroke->width, 2);
  EXPECT_EQ(solid_of(conn[0]), (Color{0.2f, 0.2f, 0.2f, 1}));

  auto line = record("{elementType: shape, shapeName: line, bounds: [10, 10, 0, 50], border: {color: '#FF0000', width: 3, style: dash}}");
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0].stroke->dash->intervals, (std::vector<float>{13.5f, 6}));
  EXPECT_EQ(line[0].stroke->cap, LineCap::Butt);
  EXPECT_TRUE(record("{elementType: shape, shapeName: line, bounds: [10, 10, 0, 0], border: {color: '#FF0000'}}").empty());

  // No colour: border only; a gradient reaches every fillable sub-path unchanged.
  auto bare = record("{elementType: shape, bounds: [0, 0, 10, 10], fill: {type: solid}, border: {color: '#000000'}}");
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(bare[0].kind, K::StrokePath);
  auto grad = record("{elementType: shape, shapeName: cube, bounds: [0, 0, 100, 100], fill: {type: gradient, stops: [{color: '#000000'}, {color: '#FFFFFF', position: 1}]}}");
  std::vector<Paint> paints;
  for (const auto& c : grad) {
    if (c.kind == K::FillPath) paints.push_back(*c.paint);
  }
  ASSERT_EQ(paints.size(), 3u);
  EXPECT_EQ(paints[0], paints[2]);
  EXPECT_TRUE(log_->take().empty());
}

// Connector shapes carry their arrowheads on the ends of their outline, pointing the
// way the outline leaves each end, in the stroke's colour, sized as on line elements.
TEST_F(PptdRenderElements, ConnectorShapesCarryTheirArrowheads) {
  const Color red{1, 0, 0, 1};
  auto straight = record("{elementType: shape, shapeName: straightConnector1, bounds: [0, 0, 100, 50], arrow: [null, triangle], border: {color: '#FF0000', width: 1}}");
  ASSERT_EQ(straight.size(), 2u);
  EXPECT_EQ(straight[1].kind, K::FillPath);
  EXPECT_EQ(solid_of(straight[1]), red);
  EXPECT_EQ(straight[1].path, arrowhead_path(ArrowKind::Triangle, 100, 50, std::atan2(50.0, 100.0), 3.6f, 1, 1));
  // An elbow connector's start head points back along its first leg, whatever the diagonal.
  auto bent = record("{elementType: shape, shapeName: bentConnector3, bounds: [0, 0, 100, 50], arrow: [arrow, null]}");
  ASSERT_EQ(bent.size(), 2u);
  EXPECT_EQ(solid_of(bent[1]), (Color{0.2f, 0.2f, 0.2f, 1}));
  EXPECT_EQ(bent[1].path, arrowhead_path(ArrowKind::Arrow, 0, 0, std::atan2(0.0, -1.0), 3.6f, 1, 1));
  // An open custom path keeps its curve and carries its heads along the curve's
  // directions at its ends; so does an arc.
  auto curve = record("{elementType: shape, shapeName: custom, viewBox: [21600, 21600], path: 'M0,21600 C0,0 21600,21600 21600,0', bounds: [0, 0, 100, 100], arrow: [arrow, stealth], border: {color: '#FF0000', width: 2}}");
  ASSERT_EQ(curve.size(), 3u);
  EXPECT_EQ(curve[0].path.verbs().size(), 2u);  // move and one cubic
  EXPECT_EQ(curve[1].path, arrowhead_path(ArrowKind::Arrow, 0, 100, std::atan2(1.0, 0.0), 3.6f, 1, 1));
  EXPECT_EQ(curve[2].path, arrowhead_path(ArrowKind::Stealth, 100, 0, std::atan2(-1.0, 0.0), 3.6f, 1, 1));
  auto arc = record("{elementType: shape, shapeName: arc, bounds: [0, 0, 100, 100], arrow: [oval, arrow], border: {color: '#FF0000', width: 1}}");
  ASSERT_EQ(arc.size(), 3u);
  EXPECT_EQ(arc[1].kind, K::FillPath);
  EXPECT_EQ(arc[2].kind, K::FillPath);
  // No usable stroke colour: neither line nor heads; a plain shape keeps no heads.
  EXPECT_TRUE(record("{elementType: shape, shapeName: straightConnector1, bounds: [0, 0, 10, 10], arrow: [arrow, arrow], border: {width: 1}}").empty());
  EXPECT_EQ(record("{elementType: shape, shapeName: rect, bounds: [0, 0, 10, 10], arrow: [arrow, arrow], border: {color: '#FF0000'}}").size(), 1u);
  // The layer leaves room for a head wider than the stroke's margin.
  Pixmap flat = page("{elementType: shape, shapeName: straightConnector1, bounds: [20, 50, 100, 0], arrow: [null, triangle], border: {color: '#FF0000', width: 1}}");
  EXPECT_EQ(flat.pixel(113, 53), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(flat.pixel(60, 53), (Rgba8{255, 255, 255, 255}));
}

// A pattern fill paints its preset cell in its two colours, on presets and custom
// paths alike; an unknown pattern or colour paints nothing.
TEST_F(PptdRenderElements, PatternFillsPaintTheirCell) {
  for (const char* shape : {"shapeName: rect", "shapeName: custom, path: 'M0 0 L10 0 L10 10 Z'"}) {
    auto calls = record(std::string("{elementType: shape, ") + shape +
                        ", bounds: [0, 0, 10, 10], fill: {type: pattern, pattern: ltHorz, color: '#FF0000',"
                        " backgroundColor: '#0000FF'}}");
    ASSERT_EQ(calls.size(), 1u) << shape;
    const auto* hatch = std::get_if<HatchPattern>(&calls[0].paint->shader.kind);
    ASSERT_TRUE(hatch) << shape;
    EXPECT_EQ(hatch->rows, (HatchBits{0xFF, 0, 0, 0, 0xFF, 0, 0, 0}));
    EXPECT_EQ(hatch->foreground, (Color{1, 0, 0, 1}));
    EXPECT_EQ(hatch->cell, kHatchCellPoints);
  }
  EXPECT_TRUE(record("{elementType: shape, bounds: [0, 0, 10, 10], fill: {type: pattern, pattern: tartan, color: '#FF0000'}}").empty());
  EXPECT_TRUE(record("{elementType: shape, bounds: [0, 0, 10, 10], fill: {type: pattern, pattern: pct5}}").empty());
  // Every preset of the format has its cell.
  for (const char* name : {"pct5", "pct90", "dashUpDiag", "smConfetti", "zigZag", "trellis", "sphere"})
    EXPECT_TRUE(preset_pattern_bits(name)) << name;
}

TEST_F(PptdRenderElements, ShapeFallbacksWarnOnce) {
  auto rect = record("{elementType: shape, shapeName: Rect, bounds: [0, 0, 10, 10], fill: {type: solid, color: '#000000'}}");
  ASSERT_EQ(rect.size(), 1u);
  EXPECT_EQ(rect[0].path.points(), (std::vector<Point>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
  record("{elementType: shape, shapeName: Rect, bounds: [0, 0, 10, 10]}");
  EXPECT_EQ(log_->take(), (std::vector<std::string>{"预设形状 Rect 暂未支持，按 rect 渲染"}));

  // Custom shapes: a bad path warns once and draws nothing; an image fill is drawn
  // through the outline, here a picture that cannot be read (and so only the border).
  EXPECT_TRUE(record("{elementType: shape, shapeName: custom, path: 'M0 0 L', bounds: [0, 0, 10, 10]}").empty());
  record("{elementType: shape, shapeName: custom, path: 'M0 0 L', bounds: [0, 0, 10, 10]}");
  auto img = record("{elementType: shape, shapeName: custom, path: 'M0 0 L10 0 L10 10 Z', bounds: [0, 0, 10, 10], fill: {type: image, src: a.png}, border: {color: '#000000'}}");
  ASSERT_EQ(img.size(), 1u);
  EXPECT_EQ(img[0].kind, K::StrokePath);
  EXPECT_EQ(log_->take(), (std::vector<std::string>{"custom path 解析失败，跳过",
                                                    "图片读取失败 " + (fs::path(dir_.path()) / "a.png").string()}));
}

TEST_F(PptdRenderElements, ShapeHalfOpacityKeepsBorderOverFill) {
  // Fill and border are composited as one layer: the border is not blended with the fill.
  Pixmap p = page("{elementType: shape, bounds: [20, 20, 100, 60], opacity: 0.5, fill: {type: solid, color: '#0000FF'}, border: {color: '#FF0000', width: 10}}");
  EXPECT_EQ(p.pixel(70, 50), (Rgba8{127, 127, 255, 255}));  // blue at half
  EXPECT_EQ(p.pixel(70, 21), (Rgba8{255, 127, 127, 255}));  // red at half, no blue beneath
}

TEST_F(PptdRenderElements, LineGeometry) {
  auto flat = record("{elementType: line, bounds: [50, 50, 100, 0], points: '0,0 100,0', border: {width: 2, color: '#333333'}}");
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_EQ(flat[0].path.points(), (std::vector<Point>{{0, 0}, {100, 0}}));
  EXPECT_EQ(flat[0].stroke->cap, LineCap::Round);
  EXPECT_EQ(flat[0].transform.apply({0, 0}), (Point{50, 50}));

  auto dashed = record("{elementType: line, bounds: [0, 0, 100, 100], points: '0,0 100,100', border: {width: 6, color: '#000000', style: dash}}");
  EXPECT_EQ(dashed[0].stroke->dash->intervals, (std::vector<float>{27, 12}));
  auto sharp = record("{elementType: line, bounds: [0, 0, 100, 100], curve: sharp, points: '0,0 50,100 100,0', border: {width: 6.5, color: '#000000', style: dash}}");
  EXPECT_EQ(sharp[0].stroke->dash->intervals, (std::vector<float>{16.25f, 16.25f}));
  EXPECT_EQ(sharp[0].stroke->cap, LineCap::Butt);
  EXPECT_EQ(sharp[0].stroke->join, LineJoin::Miter);

  // View box scaling and the end arrowhead only: a triangle of size max(W, 2) × 1.8
  // points on the page, whatever the view box's units.
  const float c = 3.6f;
  for (const char* units : {"[100, 50]", "[21600, 10800]"}) {
    const std::string k = units[1] == '1' ? "1" : "216";
    const std::string points = k == "1" ? "'0,25 100,25'" : "'0,5400 21600,5400'";
    auto arrow = record("{elementType: line, bounds: [0, 0, 200, 100], viewBox: " + std::string(units) +
                        ", points: " + points + ", arrow: [none, triangle], border: {width: 1, color: '#000000'}}");
    ASSERT_EQ(arrow.size(), 2u) << units;
    EXPECT_EQ(arrow[0].path.points().back(), (Point{200, 50})) << units;
    EXPECT_EQ(arrow[1].kind, K::FillPath);
    EXPECT_EQ(arrow[1].path.points()[1], (Point{200 + c, 50})) << units;  // the tip, c beyond the end
  }
  auto start_only = record("{elementType: line, bounds: [0, 0, 100, 100], points: '0,0 100,0', arrow: [triangle], border: {width: 1, color: '#000000'}}");
  ASSERT_EQ(start_only.size(), 2u);
  EXPECT_NEAR(start_only[1].path.points()[1].x, -3.6f, 1e-5);  // points away from the second point

  EXPECT_TRUE(record("{elementType: line, points: '0,0 1,1'}").empty());
  EXPECT_TRUE(record("{elementType: line, points: '0,0', border: {width: 1, color: '#000000'}}").empty());
  EXPECT_TRUE(log_->take().empty());
  record("{elementType: line, points: '0,0 1,1', border: {width: 1, color: '$accent9'}}");
  record("{elementType: line, border: {width: 1, color: '#000000'}}");
  record("{elementType: line, points: 'a b', border: {width: 1, color: '#000000'}}");
  record("{elementType: line, points: 'a b', border: {width: 1, color: '#000000'}}");
  EXPECT_EQ(log_->take(), (std::vector<std::string>{"line border color 无法解析 $accent9，跳过", "line 缺少 points，跳过",
                                                    "line points 解析为空 a b，跳过", "line points 解析为空 a b，跳过"}));
}

TEST_F(PptdRenderElements, IconsDrawTheirGlyph) {
  auto house = record("{elementType: icon, iconName: 'fas:house', bounds: [10, 20, 48, 48]}");
  ASSERT_EQ(house.size(), 1u);
  EXPECT_EQ(solid_of(house[0]), (Color{0, 0, 0, 1}));
  const IconTuple* glyph = lookup_icon("fas", "house");
  ASSERT_TRUE(glyph);
  const Point corner = house[0].transform.apply({float(glyph->width), float(glyph->height)});
  EXPECT_NEAR(corner.x, 58, 1e-3);
  EXPECT_NEAR(corner.y, 68, 1e-3);
  // The alias draws the same glyph; a 100 × 50 box squashes it.
  auto home = record("{elementType: icon, iconName: 'fas:home', bounds: [10, 20, 48, 48]}");
  EXPECT_EQ(home[0].path, house[0].path);
  auto wide = record("{elementType: icon, iconName: 'fas:house', bounds: [0, 0, 100, 50]}");
  EXPECT_NEAR(wide[0].transform.sx / wide[0].transform.sy, 2 * glyph->height / glyph->width, 1e-5);
  auto typeless = record("{elementType: icon, iconName: 'fas:house', bounds: [0, 0, 10, 10], fill: {color: '#FF0000'}}");
  EXPECT_EQ(solid_of(typeless[0]), (Color{0, 0, 0, 1}));
  EXPECT_TRUE(log_->take().empty());

  for (const char* bad : {"house", "fa:house", "fas:", "house", "fas:no-such-icon"})
    EXPECT_TRUE(record(std::string("{elementType: icon, bounds: [0, 0, 10, 10], iconName: '") + bad + "'}").empty());
  EXPECT_TRUE(record("{elementType: icon, iconName: 'fas:house', bounds: [0, 0, 10, 10], fill: {type: solid, color: nope}}").empty());
  EXPECT_TRUE(record("{elementType: icon, iconName: 'fas:house', bounds: [0, 0, 10, 10], fill: {type: image, src: a.png}}").empty());
  EXPECT_EQ(record("{elementType: icon, iconName: 'fas:house', bounds: [0, 0, 10, 10], border: {color: '#000000'}, shadow: {}}").size(), 1u);
  record("{elementType: icon, bounds: [0, 0, 10, 10]}");
  EXPECT_EQ(log_->take(),
            (std::vector<std::string>{"icon house 未找到，跳过", "icon fa:house 未找到，跳过", "icon fas: 未找到，跳过",
                                      "icon fas:no-such-icon 未找到，跳过", "icon fill 解析失败，跳过填充",
                                      "icon 图像填充暂未支持，跳过填充", "icon border 暂未支持，跳过描边",
                                      "icon shadow 暂未支持，跳过阴影", "icon 元素缺少 iconName，跳过"}));
}

TEST_F(PptdRenderElements, EveryGlyphParses) {
  const IconTable& table = load_icon_table();
  std::size_t n = 0;
  for (const auto* set : {&table.fas, &table.far, &table.fab}) {
    for (const auto& [name, glyph] : *set) {
      ASSERT_TRUE(parse_svg_path(glyph.path)) << name;
      ++n;
    }
  }
  EXPECT_GT(n, 1000u);
}

TEST_F(PptdRenderElements, EveryPresetOnOnePageWithoutWarnings) {
  // One package page holding all 187 presets, rendered by the screenshot run.
  std::vector<std::string> names;
  for (const auto& [name, p] : load_shape_presets()) names.push_back(name);
  std::sort(names.begin(), names.end());
  std::string page_yaml = "elements:\n";
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int col = int(i % 17), row = int(i / 17);
    page_yaml += "  - {elementType: shape, shapeName: " + names[i] + ", bounds: [" + std::to_string(8 + col * 56) + ", " +
                 std::to_string(8 + row * 48) + ", 44, 36], fill: {type: solid, color: '#4472C4'}, border: {color: '#1F3864', width: 1}}\n";
  }
  write_text(dir_ / "pkg" / "deck.pptd", "size: [960, 540]\npages: [p1.page]\n");
  write_text(dir_ / "pkg" / "p1.page", page_yaml);
  base::testing::ScopedEnv cdn{"PPTD_PRESET_FONT_CDN_BASE_URL", "http://127.0.0.1:9"};
  ScreenshotSettings s;
  s.output = dir_ / "out";
  s.scale = 1;
  auto r = run_screenshot(dir_ / "pkg", s, [](std::string_view) {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(log_->take().empty());
  const RasterImage img = read_png(dir_ / "out" / "page-1.png");
  // Every cell holds some of the fill colour at its centre or near it.
  std::size_t filled = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int x0 = 8 + int(i % 17) * 56, y0 = 8 + int(i / 17) * 48;
    bool any = false;
    for (int y = y0; y < y0 + 36 && !any; ++y)
      for (int x = x0; x < x0 + 44 && !any; ++x) any = pixel(img, x, y) != std::vector<std::uint8_t>{255, 255, 255, 255};
    filled += any;
  }
  EXPECT_EQ(filled, names.size());
}

namespace {

// A w × h image, red left of column `split` (the middle by default) and blue from it.
ImageRef two_colour_image(std::uint32_t w, std::uint32_t h, std::uint32_t split = 0) {
  if (split == 0) split = w / 2;
  Pixmap p = *Pixmap::create(w, h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) p.set_pixel(x, y, x < split ? Rgba8{255, 0, 0, 255} : Rgba8{0, 0, 255, 255});
  return std::make_shared<const Pixmap>(std::move(p));
}

const Rgba8 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kWhitePx{255, 255, 255, 255};

}  // namespace

class PptdRenderImageElements : public PptdRenderElements {
 protected:
  Pixmap draw(const std::string& element_yaml, float scale = 2, float doc_offset = 0) {
    Pixmap p = *Pixmap::create(240, 240);
    p.fill(kWhitePx);
    PixmapCanvas canvas(p);
    RenderContext ctx = context(scale);
    ctx.document_offset = doc_offset;
    ctx.image_cache["wide.png"] = two_colour_image(200, 100);
    ctx.image_cache["quarter.png"] = two_colour_image(200, 100, 50);
    ctx.image_cache["pic.SVG"] = two_colour_image(200, 100);
    ctx.image_cache["gone.png"] = nullptr;
    draw_element(canvas, yaml(element_yaml), ctx);
    return p;
  }
  std::vector<DrawCall> record_image(const std::string& element_yaml, float scale = 1) {
    const YamlValue e = yaml(element_yaml);
    RenderContext ctx = context(scale);
    RecordingCanvas rec(400, 400);
    draw_image_content(rec, e, ctx, element_transform(e, {}, scale, 0, 0), *two_colour_image(200, 100));
    return rec.calls();
  }
};

TEST_F(PptdRenderImageElements, ShapePictureFillsFollowOutlineCropAndTiles) {
  // A custom outline clips its picture: red left, blue right, nothing past the diagonal.
  Pixmap tri = draw("{elementType: shape, shapeName: custom, viewBox: [100, 100], path: 'M0 0 L100 0 L0 100 Z', "
                    "bounds: [0, 0, 100, 100], fill: {type: image, src: wide.png}}");
  EXPECT_EQ(tri.pixel(20, 20), kRed);
  EXPECT_EQ(tri.pixel(120, 40), kBlue);
  EXPECT_EQ(tri.pixel(180, 180), kWhitePx);
  // The fill's crop holds: only the blue half shows.
  EXPECT_EQ(draw("{elementType: shape, bounds: [0, 0, 100, 100], fill: {type: image, src: wide.png, crop: {left: 0.5}}}")
                .pixel(20, 100),
            kBlue);
  // Tiles at half the picture's own size (150 × 75 points at 96 an inch): 150 × 75 pixels
  // at scale 2, so the third 75-pixel column is red again; a flip mirrors the second tile.
  const std::string tiled = "{elementType: shape, bounds: [0, 0, 100, 100], fill: {type: image, src: wide.png, "
                            "fit: {mode: tile, scaleX: 0.5, scaleY: 0.5";
  Pixmap tiles = draw(tiled + "}}}");
  EXPECT_EQ(tiles.pixel(20, 20), kRed);
  EXPECT_EQ(tiles.pixel(100, 20), kBlue);
  EXPECT_EQ(tiles.pixel(160, 20), kRed);
  EXPECT_EQ(tiles.pixel(20, 100), kRed);
  Pixmap mirrored = draw(tiled + ", flip: x}}}");
  EXPECT_EQ(mirrored.pixel(160, 20), kBlue);
  // Centred on the box, moved 10 points right: the tile's left edge at 25 + 20 pixels.
  Pixmap centred = draw(tiled + ", align: ctr, offsetX: 10}}}");
  EXPECT_EQ(centred.pixel(50, 100), kRed);
  EXPECT_EQ(centred.pixel(40, 100), kBlue);
  // A tile past the pixmap bound stretches the picture over the box, with a warning.
  log_->take();
  Pixmap huge = draw("{elementType: shape, bounds: [0, 0, 100, 100], fill: {type: image, src: wide.png, "
                     "fit: {mode: tile, scaleX: 100, scaleY: 100}}}");
  EXPECT_EQ(huge.pixel(20, 20), kRed);
  EXPECT_EQ(huge.pixel(180, 20), kBlue);
  EXPECT_EQ(log_->take(), (std::vector<std::string>{"图片平铺块过大，按拉伸渲染"}));
}

TEST_F(PptdRenderImageElements, RepeatedPicturesAreLaidOnceAndStayTheirOwn) {
  // One run's context over many pages: each element drawn again, among others of the
  // same source that differ in size, crop, fit or outline, gives what a fresh run gives.
  const std::vector<std::string> elements = {
      "{elementType: image, src: wide.png, bounds: [10, 10, 100, 50]}",
      "{elementType: image, src: wide.png, bounds: [10, 10, 100, 50], cropShape: {shapeName: ellipse}}",
      "{elementType: image, src: wide.png, bounds: [10, 10, 100, 50], cropShape: {shapeName: triangle}}",
      "{elementType: image, src: wide.png, bounds: [10, 10, 100, 50], crop: {left: 0.5}}",
      "{elementType: image, src: wide.png, bounds: [10, 10, 100, 50], crop: {left: -0.25}}",
      "{elementType: image, src: wide.png, bounds: [10, 10, 50, 50], fit: contain}",
      "{elementType: image, src: wide.png, bounds: [10, 10, 50, 50], fit: cover}",
      "{elementType: image, src: wide.png, bounds: [10, 10, 101, 50]}",
      "{elementType: image, src: quarter.png, bounds: [10, 10, 100, 50]}",
  };
  RenderContext run = context(2);
  run.image_cache["wide.png"] = two_colour_image(200, 100);
  run.image_cache["quarter.png"] = two_colour_image(200, 100, 50);
  const std::size_t before = shared_image_bytes(*run.images);
  for (int page = 0; page < 3; ++page) {
    for (const std::string& e : elements) {
      Pixmap p = *Pixmap::create(240, 240);
      p.fill(kWhitePx);
      PixmapCanvas canvas(p);
      draw_element(canvas, yaml(e), run);
      EXPECT_EQ(p.rgba_bytes(), draw(e).rgba_bytes()) << "page " << page << ": " << e;
    }
    // Nothing is kept from the first page; from the second, one laid picture per element.
    if (page == 0) EXPECT_EQ(shared_image_bytes(*run.images), before);
    else EXPECT_GT(shared_image_bytes(*run.images), before);
  }
}

TEST_F(PptdRenderImageElements, FitsCropsAndMargins) {
  // Cover: the image is 400 × 200 pixels, moved left by 100; its middle fills the box.
  Pixmap cover = draw("{elementType: image, src: wide.png, bounds: [0, 0, 100, 100]}");
  EXPECT_EQ(cover.pixel(50, 100), kRed);
  EXPECT_EQ(cover.pixel(150, 100), kBlue);
  EXPECT_EQ(cover.pixel(60, 2), kRed);  // no margin: the box is covered to its edge
  // Contain: 200 × 100 pixels centred, 50 transparent rows above and below.
  Pixmap contain = draw("{elementType: image, src: wide.png, fit: contain, bounds: [0, 0, 100, 100]}");
  EXPECT_EQ(contain.pixel(50, 20), kWhitePx);
  EXPECT_EQ(contain.pixel(50, 100), kRed);
  EXPECT_EQ(contain.pixel(150, 180), kWhitePx);
  // An .SVG source is always contained; `fit` as a mapping is read through its mode.
  EXPECT_EQ(draw("{elementType: image, src: pic.SVG, fit: cover, bounds: [0, 0, 100, 100]}").pixel(50, 20), kWhitePx);
  EXPECT_EQ(draw("{elementType: image, src: wide.png, fit: {mode: contain}, bounds: [0, 0, 100, 100]}").pixel(50, 20), kWhitePx);
  // Crop left and right a quarter: the middle half (red then blue) fills the box.
  Pixmap mid = draw("{elementType: image, src: wide.png, fit: fill, crop: {left: 0.25, right: 0.25}, bounds: [0, 0, 100, 100]}");
  EXPECT_EQ(mid.pixel(40, 100), kRed);
  EXPECT_EQ(mid.pixel(160, 100), kBlue);
  // A crop without a fit stretches the kept part over the box, as a cropped picture of a
  // slide is: the top half of a 200 × 100 image keeps its red quarter at the left of a
  // square box (covering would scale it 4 times and push the red out of the box).
  Pixmap stretched = draw("{elementType: image, src: quarter.png, crop: {top: 0.5}, bounds: [0, 0, 100, 100]}");
  EXPECT_EQ(stretched.pixel(20, 100), kRed);
  EXPECT_EQ(stretched.pixel(80, 100), kBlue);
  // A negative crop leaves a transparent strip of 0.1 × W (W = 100 / 1.1 points) on the left.
  Pixmap margin = draw("{elementType: image, src: wide.png, fit: fill, crop: {left: -0.1}, bounds: [0, 0, 100, 100]}");
  EXPECT_EQ(margin.pixel(16, 100), kWhitePx);
  EXPECT_EQ(margin.pixel(20, 100), kRed);
  EXPECT_EQ(margin.pixel(198, 100), kBlue);
}

TEST_F(PptdRenderImageElements, ClipsBordersAndSnap) {
  Pixmap oval = draw("{elementType: image, src: wide.png, bounds: [0, 0, 100, 100], cropShape: {shapeName: ellipse}}");
  EXPECT_EQ(oval.pixel(4, 4), kWhitePx);
  EXPECT_EQ(oval.pixel(50, 100), kRed);
  auto calls = record_image("{elementType: image, src: wide.png, bounds: [0, 0, 100, 100], shapeName: ellipse, border: {color: '#000000', width: 2}}");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, K::DrawPixmap);
  EXPECT_EQ(calls[1].kind, K::StrokePath);
  EXPECT_EQ(calls[1].path, build_preset_outline("ellipse", {}, 100, 100)->front().path);
  // A sized path: the 100 × 100 triangle is stretched onto the 200 × 100 box.
  auto tri = record_image("{elementType: image, src: wide.png, bounds: [0, 0, 200, 100], path: '100,100;M0 0 L100 0 L100 100 Z', border: {color: '#000000', width: 1, style: dot}}");
  ASSERT_EQ(tri.size(), 2u);
  EXPECT_EQ(tri[1].path.points(), (std::vector<Point>{{0, 0}, {200, 0}, {200, 100}}));
  EXPECT_EQ(tri[1].stroke->dash->intervals, (std::vector<float>{0.8f, 2}));
  // Without a clip the border is the box; the image pixmap is placed at a scale of 1/s.
  auto box = record_image("{elementType: image, src: wide.png, bounds: [0, 0, 50, 40], border: {color: '#000000', width: 1}}", 2);
  EXPECT_EQ(box[0].source_width, 100u);
  EXPECT_EQ(box[0].source_height, 80u);
  EXPECT_EQ(box[0].transform.apply({100, 80}), (Point{100, 80}));
  EXPECT_EQ(box[1].path.points(), (std::vector<Point>{{0, 0}, {50, 0}, {50, 40}, {0, 40}}));
  EXPECT_TRUE(log_->take().empty());

  record_image("{elementType: image, src: wide.png, bounds: [0, 0, 10, 10], shapeName: blob}");
  record_image("{elementType: image, src: wide.png, bounds: [0, 0, 10, 10], cropShape: {shapeName: blob}}");
  record_image("{elementType: image, src: wide.png, bounds: [0, 0, 10, 10], path: 'M0 0 Q'}");
  EXPECT_EQ(log_->take(), (std::vector<std::string>{"image 形状 blob 暂未支持，按矩形渲染", "image custom path 解析失败，跳过形状裁切"}));

  // Page 2 of a 540.3-point document: y 10.4 snaps to 10.7, 0.3 points down.
  base::testing::ScopedEnv debug{"PPTD_IMG_DEBUG", ""};
  ::testing::internal::CaptureStderr();
  Pixmap snapped = draw("{elementType: image, src: wide.png, fit: fill, bounds: [10, 10.4, 20, 20]}", 1, 540.3f);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "img snap: b1=10.4 doc_off=540.3 eff_y=10.700012 snap=(0, 0.3000126)\n");
  EXPECT_EQ(snapped.pixel(15, 9), kWhitePx);
  EXPECT_EQ(snapped.pixel(15, 10), (Rgba8{255, 178, 178, 255}));  // 10.7: the top row 30% covered
  EXPECT_EQ(snapped.pixel(15, 11), kRed);
  // On the first page the same y snaps to the whole point 10.
  Pixmap first = draw("{elementType: image, src: wide.png, fit: fill, bounds: [10, 10.4, 20, 20]}", 1, 0);
  EXPECT_EQ(first.pixel(15, 10), kRed);
  EXPECT_EQ(first.pixel(15, 9), kWhitePx);
}

TEST_F(PptdRenderImageElements, PlaceholderForMissingImages) {
  Pixmap p = draw("{elementType: image, src: gone.png, bounds: [0, 0, 100, 50], shadow: {offset: [5, 5]}}", 1);
  EXPECT_EQ(p.pixel(50, 2), (Rgba8{247, 248, 250, 255}));
  EXPECT_EQ(p.pixel(102, 52), kWhitePx);  // no shadow for the placeholder
  EXPECT_NE(p.pixel(0, 0), (Rgba8{247, 248, 250, 255}));  // the faint frame
  RecordingCanvas rec(400, 400);
  const YamlValue e = yaml("{elementType: image, bounds: [0, 0, 200, 100]}");
  draw_image_placeholder(rec, e, Transform{});
  ASSERT_EQ(rec.calls().size(), 8u);  // background, four frame edges, frame, hills, sun
  // g = min(84, 42, 42) / 48: the 48-unit symbol is 42 points wide, centred.
  const Transform& t = rec.calls()[5].transform;
  EXPECT_NEAR(t.sx, 42.0f / 48, 1e-6);
  EXPECT_NEAR(t.apply({24, 24}).x, 100, 1e-4);
  EXPECT_NEAR(t.apply({24, 24}).y, 50, 1e-4);
}

TEST_F(PptdRenderElements, OversizedBuffersAreRefused) {
  EXPECT_FALSE(Pixmap::create(20000, 20000));  // 400 million pixels
  EXPECT_FALSE(Mask::create(20000, 20000));
  EXPECT_TRUE(Pixmap::create(16384, 16));
  // An element that large on a small page takes a layer of what can show of it.
  RecordingCanvas rec(10, 10);
  RenderContext ctx = context(1);
  draw_element(rec, yaml("{elementType: shape, bounds: [0, 0, 20000, 20000], fill: {type: solid, color: '#000000'}}"), ctx);
  ASSERT_EQ(rec.calls().size(), 1u);
  EXPECT_EQ(rec.calls()[0].source_width, 46u);
  EXPECT_EQ(rec.calls()[0].source_height, 46u);
  // A page that large ends the run with the allocation message.
  write_text(dir_ / "big" / "deck.pptd", "size: [20000, 20000]\npages: [p.page]\n");
  write_text(dir_ / "big" / "p.page", "elements: []\n");
  ScreenshotSettings s;
  s.output = dir_ / "out";
  s.scale = 1;
  base::testing::ScopedEnv cdn{"PPTD_PRESET_FONT_CDN_BASE_URL", "http://127.0.0.1:9"};
  auto r = run_screenshot(dir_ / "big", s, [](std::string_view) {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "failed to allocate pixmap");
}
