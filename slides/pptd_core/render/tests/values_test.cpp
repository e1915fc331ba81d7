// Colours, element geometry and fills: the readers of page values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include <cmath>

#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/render/colors.hpp"
#include "pptd_core/render/element_geometry.hpp"
#include "pptd_core/render/fills.hpp"
#include "pptd_core/render/render_context.hpp"
#include "render_fixture.hpp"

using namespace pptd;
using namespace pptd::render;

namespace {

YamlValue yaml(const std::string& text) { return *parse_yaml(text); }

Color rgb(int r, int g, int b, int a = 255) { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

void expect_point(Point p, float x, float y) {
  EXPECT_NEAR(p.x, x, 1e-3);
  EXPECT_NEAR(p.y, y, 1e-3);
}

}  // namespace

TEST(PptdRenderColors, HexAndThemeReferences) {
  const YamlValue theme = yaml(
      "colors: {accent1: ' #4472C4 ', a: $b, b: $c, c: $d, d: $e, e: '#010203', f: $a, x: $x, num: 5}");
  struct Case {
    const char* text;
    std::optional<Color> want;
  } cases[] = {
      {"#FF0000", rgb(255, 0, 0)},
      {"#ff000080", rgb(255, 0, 0, 128)},
      {"  #00ff00 ", rgb(0, 255, 0)},
      {"#Ff00aA", rgb(255, 0, 170)},
      {"#+12345", rgb(0x01, 0x23, 0x45)},
      {"#-12345", std::nullopt},
      {"#F00", std::nullopt},
      {"#FF00000", std::nullopt},
      {"#FF00000000", std::nullopt},
      {"#GG0000", std::nullopt},
      {"red", std::nullopt},
      {"rgb(255,0,0)", std::nullopt},
      {"", std::nullopt},
      {"$accent1", rgb(0x44, 0x72, 0xC4)},
      {"$a", rgb(1, 2, 3)},     // five lookups
      {"$f", std::nullopt},     // six
      {"$x", std::nullopt},     // a cycle ends
      {"$num", std::nullopt},
      {"$missing", std::nullopt},
      {"$ accent1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_color(c.text, &theme), c.want) << c.text;
  EXPECT_FALSE(parse_color("$accent1", nullptr));
  const YamlValue no_colors = yaml("colors: [1]");
  EXPECT_FALSE(parse_color("$accent1", &no_colors));
}

TEST(PptdRenderGeometry, ReadersTakeDefaults) {
  EXPECT_EQ(read_bounds(yaml("bounds: [10, 20, 100, '50', 7]")), (Bounds{10, 20, 100, 0}));
  EXPECT_EQ(read_bounds(yaml("bounds: [10, 20]")), (Bounds{10, 20, 0, 0}));
  EXPECT_EQ(collect_numbers(yaml("[1, x, 2.5, null, -3]").items()), (std::vector<double>{1, 2.5, -3}));
  EXPECT_EQ(read_image_crop(yaml("crop: {left: 0.1}")), (ImageCrop{0.1f, 0, 0, 0}));
  EXPECT_FALSE(read_image_crop(yaml("crop: [0.1]")));
  EXPECT_EQ(read_flip(yaml("flip: [true]")), std::make_pair(true, false));
  EXPECT_EQ(read_flip(yaml("flip: [0, 1]")), std::make_pair(false, true));
  EXPECT_EQ(read_flip(yaml("flip: ['yes', true]")), std::make_pair(false, true));
  EXPECT_EQ(read_flip(yaml("flip: true")), std::make_pair(false, false));
  EXPECT_FALSE(has_rotation_or_flip(yaml("rotation: 0")));
  EXPECT_FALSE(has_rotation_or_flip(yaml("rotation: '90'")));
  EXPECT_TRUE(has_rotation_or_flip(yaml("rotation: 5")));
}

TEST(PptdRenderGeometry, RotationAndFlipAboutTheBoxCentre) {
  const Transform r = element_transform(yaml("bounds: [0, 0, 100, 50]\nrotation: 90"), {}, 1, 0, 0);
  expect_point(r.apply({0, 0}), 75, -25);
  expect_point(r.apply({100, 0}), 75, 75);
  expect_point(r.apply({100, 50}), 25, 75);
  expect_point(r.apply({0, 50}), 25, -25);
  for (const char* flip : {"[true, false]", "[1, 0]"}) {
    const Transform f = element_transform(yaml(std::string("bounds: [0, 0, 100, 50]\nflip: ") + flip), {}, 1, 0, 0);
    expect_point(f.apply({0, 0}), 100, 0);
  }
  const Transform placed = element_transform(yaml("bounds: [10, 20, 4, 4]"), {}, 2, -5, -7);
  expect_point(placed.apply({0, 0}), 15, 33);
}

TEST(PptdRenderGeometry, VisualBoundsWithBorderShadowAndExtent) {
  EXPECT_EQ(element_visual_bounds(yaml("{}"), std::nullopt, 1), (PixelRect{-2, -2, 4, 4}));
  EXPECT_EQ(element_visual_bounds(yaml("bounds: [0, 0, 100, 100]\nborder: {width: 3}\n"
                                       "shadow: {blur: 8, offset: [4, -6]}"),
                                  std::nullopt, 2),
            (PixelRect{-44, -44, 288, 288}));
  const YamlValue box = yaml("bounds: [0, 0, 100, 100]");
  EXPECT_EQ(element_visual_bounds(box, GeometryExtent{-10, 0, 120, 100}, 1), (PixelRect{-12, -2, 134, 104}));
  EXPECT_EQ(element_visual_bounds(box, GeometryExtent{10, 10, 50, 50}, 1), (PixelRect{-2, -2, 104, 104}));
}

TEST(PptdRenderFills, SolidAndGradientPaints) {
  const YamlValue theme = yaml("colors: {brand: '#1F6FEB'}");
  auto solid = parse_fill_paint(yaml("{type: solid, color: $brand}"), &theme, false, 10, 10);
  ASSERT_TRUE(solid);
  EXPECT_EQ(std::get<Color>(solid->shader.kind), rgb(0x1F, 0x6F, 0xEB));
  EXPECT_FALSE(parse_fill_paint(yaml("{type: solid, color: $brand}"), nullptr, false, 10, 10));

  auto linear = [&](const std::string& fill, float w, float h) {
    auto p = parse_fill_paint(yaml(fill), nullptr, false, w, h);
    return p ? std::get<LinearGradient>(p->shader.kind) : LinearGradient{};
  };
  const std::string stops = "stops: [{color: '#000000', position: 0}, {color: '#FFFFFF', position: 1}]";
  auto g45 = linear("{type: gradient, angle: 45, " + stops + "}", 100, 50);
  expect_point(g45.start, 12.5f, -12.5f);
  expect_point(g45.end, 87.5f, 62.5f);
  auto g0 = linear("{type: gradient, " + stops + "}", 100, 50);
  expect_point(g0.start, 0, 25);
  expect_point(g0.end, 100, 25);
  auto clamped = linear("{type: gradient, stops: [{color: '#000000', position: 1.5}, {color: '#FFFFFF', position: -0.2}, "
                        "{color: '#FFFFFF'}]}",
                        10, 10);
  ASSERT_EQ(clamped.stops.size(), 3u);
  EXPECT_EQ(clamped.stops[0].position, 1.0f);
  EXPECT_TRUE(std::get_if<LinearGradient>(
      &parse_fill_paint(yaml("{type: gradient, gradientType: Radial, " + stops + "}"), nullptr, false, 10, 10)->shader.kind));

  auto radial = [&](bool element, float w, float h) {
    auto p = parse_fill_paint(yaml("{type: gradient, gradientType: radial, " + stops + "}"), nullptr, element, w, h);
    return std::get<RadialGradient>(p->shader.kind);
  };
  EXPECT_NEAR(radial(false, 1920, 1080).end_radius, 1101.45f, 0.01f);
  EXPECT_NEAR(radial(true, 200, 100).end_radius, 30.0f, 1e-4f);
  expect_point(radial(true, 200, 100).end, 100, 50);

  for (const char* bad : {"{type: gradient, stops: []}",
                          "{type: gradient, stops: [{color: '#000000'}, {color: nope}]}",
                          "{type: gradient, stops: [{color: '#000000'}, 5]}",
                          "{type: pattern}", "{color: '#000000'}"}) {
    EXPECT_FALSE(parse_fill_paint(yaml(bad), nullptr, false, 10, 10)) << bad;
  }
  // A box of no size cannot carry a gradient: the rasteriser refuses it, so no fill.
  EXPECT_FALSE(parse_fill_paint(yaml("{type: gradient, " + stops + "}"), nullptr, false, 0, 0));
}

TEST(PptdRenderFills, ImageFillsAndFit) {
  auto f = read_image_fill(yaml("{type: image, src: a.png, fit: {mode: contain}, crop: {top: 0.25}, opacity: 0.5}"));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->src, "a.png");
  EXPECT_EQ(f->fit, "contain");
  EXPECT_EQ(f->crop, (ImageCrop{0, 0.25f, 0, 0}));
  EXPECT_EQ(f->opacity, 0.5f);
  EXPECT_EQ(read_image_fill(yaml("{type: image, src: '', fit: 7}"))->fit, "fill");
  EXPECT_FALSE(read_image_fit(yaml("{fit: !tag cover}")));
  EXPECT_EQ(read_image_fit(yaml("{fit: cover}")), "cover");
  EXPECT_FALSE(read_image_fill(yaml("{type: image}")));
  EXPECT_FALSE(read_image_fill(yaml("{type: Image, src: a.png}")));
}

TEST(PptdRenderFonts, FamilyResolutionOrder) {
  FontContext fonts;
  EXPECT_EQ(resolve_font_family(fonts, "Anything"), "MiSans");
  fonts.loaded_families = {{"noto sans sc", "Noto Sans SC"}, {"arimo", "Arimo"}, {"dejavu serif", "DejaVu Serif"}};
  fonts.registry_aliases = {{"deck font", "DejaVu Serif"}, {"stale", "Not Loaded"}};
  EXPECT_EQ(resolve_font_family(fonts, "DEJAVU serif"), "DejaVu Serif");
  EXPECT_EQ(resolve_font_family(fonts, "Arial"), "Arimo");  // substitution target
  EXPECT_EQ(resolve_font_family(fonts, "Deck Font"), "DejaVu Serif");
  EXPECT_EQ(resolve_font_family(fonts, "stale"), "Noto Sans SC");
  // Not fetched (offline): serif and monospaced families keep their class.
  fonts.loaded_families.emplace("dejavu sans mono", "DejaVu Sans Mono");
  fonts.loaded_families.emplace("noto serif cjk sc", "Noto Serif CJK SC");
  fonts.database.set_generic(platform::fontdb::Generic::Serif, "DejaVu Serif");
  for (const auto& [requested, want] : std::vector<std::pair<std::string, std::string>>{
           {"Times New Roman", "DejaVu Serif"}, {"Georgia", "DejaVu Serif"}, {"Courier New", "DejaVu Sans Mono"},
           {"Consolas", "DejaVu Sans Mono"}, {"宋体", "Noto Serif CJK SC"}, {"Segoe UI", "Noto Sans SC"},
           {"Open Sans", "Noto Sans SC"}}) {
    EXPECT_EQ(resolve_font_family(fonts, requested), want) << requested;
  }
  // The metric twins of a family stand in when its first substitute is not here.
  fonts.loaded_families.emplace("liberation mono", "Liberation Mono");
  fonts.loaded_families.emplace("carlito", "Carlito");
  EXPECT_EQ(resolve_font_family(fonts, "Courier New"), "Liberation Mono");
  EXPECT_EQ(resolve_font_family(fonts, "Calibri Light"), "Carlito");
  RenderContext ctx = make_render_context(nullptr, "/", std::move(fonts), 1);
  const std::string& once = resolve_font_family_cached(ctx, "Arial");
  EXPECT_EQ(&once, &resolve_font_family_cached(ctx, "Arial"));
  EXPECT_EQ(once, "Arimo");
}

TEST(PptdRenderFonts, FontLocaleFromThePreferredLanguages) {
  auto& logger = pptd::render::testing::CollectingLogger::install();
  logger.take();
  struct Case {
    std::map<std::string, std::string> env;
    std::string locale;
    bool warned;
  } cases[] = {
      {{{"LANG", "zh_CN.UTF-8"}}, "zh-CN", false},
      {{{"LANGUAGE", "zh_TW:en"}, {"LANG", "de_DE.UTF-8"}}, "zh-TW", false},
      {{{"LANG", "C"}}, "en-US", true},
      {{}, "en-US", true},
  };
  for (const auto& c : cases) {
    const auto lookup = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(font_locale(lookup), c.locale);
    const auto warnings = logger.take();
    EXPECT_EQ(warnings, c.warned ? std::vector<std::string>{"failed to get system locale, falling back to en-US"}
                                 : std::vector<std::string>{});
  }
}

TEST(PptdRenderFonts, FontContextOverTheSystemAndTheFontFolder) {
  ::setenv("LC_ALL", "en_US.UTF-8", 1);  // no locale warning among the font warnings below
  auto& logger = pptd::render::testing::CollectingLogger::install();
  logger.take();
  pptd::render::testing::TempDir dir;
  std::filesystem::create_directories(dir / "sub");
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf", dir / "sub" / "mono.ttf");
  pptd::render::testing::write_text(dir / "broken.ttf", "not a font");

  FontContext plain = build_font_context(std::nullopt);
  EXPECT_EQ(plain.database.generic(platform::fontdb::Generic::SansSerif), "Open Sans");
  EXPECT_TRUE(plain.is_loaded("DEJAVU SANS"));
  EXPECT_FALSE(plain.registry_aliases.empty());

  FontContext with_folder = build_font_context((dir.path()).string());
  EXPECT_EQ(with_folder.database.generic(platform::fontdb::Generic::SansSerif), "MiSans");
  EXPECT_EQ(with_folder.database.size(), plain.database.size() + 1);
  EXPECT_EQ(with_folder.database.faces().back().path, dir / "sub" / "mono.ttf");  // installed fonts first
  const auto warnings = logger.take();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("failed to load font file " + (dir / "broken.ttf").string(), 0), 0u);

  build_font_context((dir / "absent").string());
  EXPECT_EQ(logger.take(), (std::vector<std::string>{"字体目录 " + (dir / "absent").string() + " 不是有效目录，忽略"}));
}

namespace {

TEST(PptdRenderFonts, GenericClassOfAFamilyName) {
  using platform::fontdb::Generic;
  const std::pair<const char*, std::optional<Generic>> cases[] = {
      {"source code pro", Generic::Monospace},  {"fira code", Generic::Monospace},
      {"firacode", Generic::Monospace},         {"dejavu sans mono", Generic::Monospace},
      {"sfmono-regular", Generic::Monospace},   {"courier new", Generic::Monospace},
      {"lucida console", Generic::Monospace},   {"lucida sans unicode", std::nullopt},
      {"arial unicode ms", std::nullopt},       {"monotype corsiva", std::nullopt},
      {"times new roman", Generic::Serif},      {"noto sans", std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(generic_class_of(name), expected) << name;
}

}  // namespace
