// The screenshot run in process: manifest, page sizes and selection, backgrounds, the
// phase shift, confinement to the package folder, and the reference comparison.
#include "pptd_core/render/screenshot.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <thread>

#include "base/testing/scoped_env.hpp"
#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/render/background.hpp"
#include "pptd_core/render/compare.hpp"
#include "pptd_core/render/element_drawing.hpp"
#include "pptd_core/render/warnings.hpp"
#include "render_fixture.hpp"

using namespace pptd;
using namespace pptd::render;
using namespace pptd::render::testing;

namespace {

class ScreenshotRun : public ::testing::Test {
 protected:
  void SetUp() override {
    logger_ = &CollectingLogger::install();
    logger_->take();
  }

  // A package with the manifest text and pages "pages/p<i>.page".
  void package(const std::string& manifest, const std::vector<std::string>& pages) {
    write_text(dir_ / "pkg" / "deck.pptd", manifest);
    for (std::size_t i = 0; i < pages.size(); ++i) write_text(dir_ / "pkg" / "pages" / ("p" + std::to_string(i + 1) + ".page"), pages[i]);
  }
  static std::string pages_list(int n) {
    std::string s = "pages:\n";
    for (int i = 1; i <= n; ++i) s += "  - pages/p" + std::to_string(i) + ".page\n";
    return s;
  }

  base::Result<bool> run(ScreenshotSettings s = {}) {
    if (s.output.empty()) s.output = dir_ / "out";
    out_.clear();
    return run_screenshot(dir_ / "pkg", s, [&](std::string_view line) { out_ += line; });
  }
  RasterImage page(int n) { return read_png(dir_ / "out" / ("page-" + std::to_string(n) + ".png")); }

  TempDir dir_;
  std::string out_;
  CollectingLogger* logger_ = nullptr;
  // No font download ever leaves the machine.
  base::testing::ScopedEnv cdn_{"PPTD_PRESET_FONT_CDN_BASE_URL", "http://127.0.0.1:9"};
  base::testing::ScopedEnv fonts_{"VEXA_SLIDES_FONTS_DIR", nullptr};
};

using Px = std::vector<std::uint8_t>;
const Px kWhite{255, 255, 255, 255};

}  // namespace

TEST_F(ScreenshotRun, FindsTheOneManifest) {
  write_text(dir_ / "pkg" / ".pptd", "pages: []");
  auto none = run();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Missing .pptd file");
  write_text(dir_ / "pkg" / "deck.PPTD", "pages: []");
  EXPECT_TRUE(run());
  EXPECT_EQ(out_, "rendered 0 page(s) -> " + (dir_ / "out").string() + "\n");
  fs::remove_all(dir_ / "out");
  write_text(dir_ / "pkg" / "other.pptd", "pages: []");
  auto two = run();
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error(), "Expected exactly one .pptd file");
  EXPECT_FALSE(fs::exists(dir_ / "out"));
  fs::remove(dir_ / "pkg" / "other.pptd");
  for (auto [text, message] : {std::pair{"- 1", "invalid .pptd manifest"}, std::pair{"size: [1, 2]", "manifest missing pages"},
                               std::pair{"pages: 3", "manifest missing pages"}}) {
    write_text(dir_ / "pkg" / "deck.PPTD", text);
    auto r = run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), message);
  }
  write_text(dir_ / "pkg" / "deck.PPTD", "pages: [");
  EXPECT_EQ(run().error().rfind("invalid YAML in " + (dir_ / "pkg" / "deck.PPTD").string() + ": ", 0), 0u);
  auto missing = run_screenshot(dir_ / "absent", {dir_ / "out"}, [](std::string_view) {});
  EXPECT_EQ(missing.error().rfind("I/O error at " + (dir_ / "absent").string() + ": ", 0), 0u);
}

TEST_F(ScreenshotRun, PageSizes) {
  struct Case {
    const char* size;
    float scale;
    std::uint32_t w, h;
  } cases[] = {{"", 2, 1920, 1080}, {"size: [800]\n", 2, 1600, 1080}, {"size: [100.2, 50]\n", 1, 101, 50},
               {"size: [961, 541]\n", 0.5f, 481, 271}, {"size: [x, 20]\n", 1, 960, 20}};
  for (const auto& c : cases) {
    package(std::string(c.size) + pages_list(1), {"{}"});
    ScreenshotSettings s;
    s.scale = c.scale;
    ASSERT_TRUE(run(s)) << c.size;
    RasterImage img = page(1);
    EXPECT_EQ(img.width, c.w) << c.size;
    EXPECT_EQ(img.height, c.h) << c.size;
    EXPECT_EQ(pixel(img, 0, 0), kWhite);
  }
  EXPECT_EQ(page_pixel_size(1e12, 10, 1).first, 4294967295u);
  package("size: [300000000, 10]\n" + pages_list(1), {"{}"});
  EXPECT_EQ(run().error(), "failed to allocate pixmap");
}

TEST_F(ScreenshotRun, PageSelectionAndSkippedItems) {
  package("size: [10, 10]\n" + pages_list(5), {"{}", "{}", "{}", "{}", "{}"});
  ScreenshotSettings s;
  s.pages = std::vector<std::uint64_t>{3};
  ASSERT_TRUE(run(s));
  EXPECT_EQ(out_, "rendered 1 page(s) -> " + (dir_ / "out").string() + "\n");
  EXPECT_TRUE(fs::exists(dir_ / "out" / "page-3.png"));
  EXPECT_FALSE(fs::exists(dir_ / "out" / "page-1.png"));
  s.pages = std::vector<std::uint64_t>{9};
  ASSERT_TRUE(run(s));
  EXPECT_EQ(out_, "rendered 0 page(s) -> " + (dir_ / "out").string() + "\n");

  // A mapping item is skipped and keeps its number; a list page warns and is skipped.
  fs::remove_all(dir_ / "out");
  package("size: [10, 10]\npages:\n  - {a: 1}\n  - pages/p2.page\n  - pages/p3.page\n", {"", "[1, 2]", "{}"});
  ASSERT_TRUE(run());
  EXPECT_EQ(out_, "rendered 1 page(s) -> " + (dir_ / "out").string() + "\n");
  EXPECT_TRUE(fs::exists(dir_ / "out" / "page-3.png"));
  EXPECT_EQ(logger_->take(), (std::vector<std::string>{"页面 pages/p2.page 不是 mapping，跳过"}));

  // A page that does not exist or does not parse costs that page: the others are
  // drawn, each bad page is told, and the run fails with the first.
  fs::remove_all(dir_ / "out");
  package("size: [10, 10]\npages: [pages/p1.page, pages/none.page, pages/p2.page, pages/p3.page, pages/p1.page]\n",
          {"{}", std::string("{a: \"x\xff\"}"), std::string("{a: 1}\0\n", 8)});
  auto r = run();
  ASSERT_FALSE(r);
  const std::string missing = "I/O error at " + (dir_ / "pkg" / "pages/none.page").string() + ": No such file or directory";
  EXPECT_EQ(r.error(), missing);
  for (int n : {1, 5}) EXPECT_TRUE(fs::exists(dir_ / "out" / ("page-" + std::to_string(n) + ".png"))) << n;
  for (int n : {2, 3, 4}) EXPECT_FALSE(fs::exists(dir_ / "out" / ("page-" + std::to_string(n) + ".png"))) << n;
  EXPECT_EQ(out_, "rendered 2 page(s) -> " + (dir_ / "out").string() + "\n");
  const auto told = logger_->take();
  ASSERT_EQ(told.size(), 3u) << ::testing::PrintToString(told);
  EXPECT_EQ(told[0], missing);
  for (int n : {2, 3}) {
    EXPECT_EQ(told[n - 1].rfind("invalid YAML in " + (dir_ / "pkg" / ("pages/p" + std::to_string(n) + ".page")).string(), 0), 0u)
        << told[n - 1];
  }
}

// Trees handed over stand in for the files they were read from: page by page, and the
// manifest too; trees without a manifest were not handed over and the files stand.
TEST_F(ScreenshotRun, TreesHandedOverStandInForTheirFiles) {
  package("size: [10, 10]\n" + pages_list(2), {"{background: {type: solid, color: '#ff0000'}}", "{}"});
  auto trees = std::make_shared<PackageTrees>();
  trees->manifest = *parse_yaml("size: [10, 10]\n" + pages_list(2));
  trees->pages.emplace_back(*parse_yaml("{background: {type: solid, color: '#0000ff'}}"));
  trees->pages.emplace_back(std::nullopt);
  ScreenshotSettings s;
  s.trees = trees;
  ASSERT_TRUE(run(s));
  EXPECT_EQ(pixel(page(1), 5, 5), (Px{0, 0, 255, 255}));  // the tree, not the file
  EXPECT_EQ(pixel(page(2), 5, 5), kWhite);

  s.trees = std::make_shared<PackageTrees>();
  ASSERT_TRUE(run(s));
  EXPECT_EQ(pixel(page(1), 5, 5), (Px{255, 0, 0, 255}));
}

TEST_F(ScreenshotRun, Backgrounds) {
  write_png(dir_ / "pkg" / "media" / "red.png", 4, 2, {255, 0, 0, 255});
  package("size: [100, 50]\ntheme: {colors: {ink: '#000000'}}\n" + pages_list(5),
          {"background: {type: solid, color: $ink}",
           "background: {type: gradient, stops: [{color: '#000000', position: 0}, {color: '#FFFFFF', position: 1}]}",
           "background: {type: image, src: media/red.png}",
           "background: {type: image, src: media/none.png}",
           "background: {type: gradient, gradientType: radial, stops: [{color: '#FF0000'}, {color: '#0000FF', position: 1}]}"});
  ScreenshotSettings s;
  s.scale = 1;
  ASSERT_TRUE(run(s));
  EXPECT_EQ(pixel(page(1), 50, 25), (Px{0, 0, 0, 255}));
  RasterImage g = page(2);
  EXPECT_LE(pixel(g, 0, 25)[0], 3);
  EXPECT_GE(pixel(g, 99, 25)[0], 252);
  EXPECT_NEAR(pixel(g, 50, 25)[0], 128, 3);
  EXPECT_EQ(pixel(g, 50, 0), pixel(g, 50, 49));  // angle 0 runs left to right only
  EXPECT_EQ(pixel(page(3), 10, 10), (Px{255, 0, 0, 255}));
  EXPECT_EQ(pixel(page(4), 10, 10), kWhite);
  RasterImage radial = page(5);
  EXPECT_GE(pixel(radial, 50, 25)[0], 250);
  EXPECT_GE(pixel(radial, 0, 0)[2], 250);  // the corner is on the outer circle
  EXPECT_EQ(logger_->take(), (std::vector<std::string>{"图片读取失败 " + (dir_ / "pkg" / "media/none.png").string()}));
}

TEST_F(ScreenshotRun, BackgroundCropIsHonoured) {
  // Left half green, right half blue; the crop keeps the left half, which then covers
  // the page, so no blue may show.
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) rgba.insert(rgba.end(), {0, std::uint8_t(x < 10 ? 255 : 0), std::uint8_t(x < 10 ? 0 : 255), 255});
  write_bytes(dir_ / "pkg" / "m.png", *encode_png_rgba(20, 10, rgba));
  package("size: [40, 20]\n" + pages_list(1), {"background: {type: image, src: m.png, crop: {right: 0.5}}"});
  ScreenshotSettings s;
  s.scale = 1;
  ASSERT_TRUE(run(s));
  RasterImage img = page(1);
  EXPECT_EQ(pixel(img, 39, 10), (Px{0, 255, 0, 255}));
  EXPECT_EQ(pixel(img, 0, 0), (Px{0, 255, 0, 255}));
}

TEST_F(ScreenshotRun, SourcesStayInsideThePackage) {
  write_text(dir_ / "outside.page", "background: {type: solid, color: '#000000'}");
  write_png(dir_ / "secret.png", 2, 2, {255, 0, 0, 255});
  fs::create_directories(dir_ / "pkg" / "media");
  fs::create_symlink(dir_ / "secret.png", dir_ / "pkg" / "media" / "link.png");
  fs::create_directories(dir_ / "pkg" / "pages");
  fs::create_symlink(dir_ / "outside.page", dir_ / "pkg" / "pages" / "link.page");
  for (std::string bad : std::vector<std::string>{"../outside.page", (dir_ / "outside.page").string(), "pages/link.page"}) {
    package("size: [10, 10]\npages: ['" + bad + "']\n", {});
    auto r = run();
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().rfind("I/O error at " + (dir_ / "pkg" / bad).string() + ": ", 0), 0u) << r.error();
    EXPECT_EQ(logger_->take(), std::vector<std::string>{r.error()});
  }
  fs::remove(dir_ / "pkg" / "deck.pptd");
  write_text(dir_ / "elsewhere.pptd", "pages: []");
  fs::create_symlink(dir_ / "elsewhere.pptd", dir_ / "pkg" / "deck.pptd");
  EXPECT_EQ(run().error().rfind("I/O error at " + (dir_ / "pkg" / "deck.pptd").string() + ": ", 0), 0u);
  fs::remove(dir_ / "pkg" / "deck.pptd");
  for (std::string bad : std::vector<std::string>{"../secret.png", (dir_ / "secret.png").string(), "media/link.png"}) {
    package("size: [10, 10]\n" + pages_list(1), {"background: {type: image, src: '" + bad + "'}"});
    ASSERT_TRUE(run()) << bad;
    EXPECT_EQ(pixel(page(1), 5, 5), kWhite) << bad;
    EXPECT_EQ(logger_->take(), (std::vector<std::string>{"图片读取失败 " + (dir_ / "pkg" / bad).string()}));
  }
}

TEST_F(ScreenshotRun, APictureFileLargerThanAnyPictureIsNotRead) {
  // 300 MiB of holes: its size is checked before a byte is read, the warning names it
  // and the picture shows as the placeholder of a missing one.
  fs::create_directories(dir_ / "pkg" / "media");
  { std::ofstream(dir_ / "pkg" / "media" / "big.png"); }
  fs::resize_file(dir_ / "pkg" / "media" / "big.png", std::uintmax_t(300) << 20);
  package("size: [20, 20]\n" + pages_list(2),
          {"elements: [{elementType: image, bounds: [0, 0, 20, 20], src: media/big.png}]",
           "background: {type: image, src: media/big.png}"});
  ScreenshotSettings s;
  s.scale = 1;
  ASSERT_TRUE(run(s));
  EXPECT_EQ(pixel(page(1), 10, 3), (Px{247, 248, 250, 255}));
  EXPECT_EQ(pixel(page(2), 10, 10), kWhite);
  EXPECT_EQ(logger_->take(), (std::vector<std::string>{"图片文件过大，未读取 " + (dir_ / "pkg" / "media/big.png").string() +
                                                       "（超过 256 MiB），按缺失图片显示"}));
}

TEST_F(ScreenshotRun, OneImageLoadPerSourceAndRun) {
  package("size: [10, 10]\n" + pages_list(3), {"background: {type: image, src: gone.png}",
                                                "background: {type: image, src: gone.png}",
                                                "background: {type: image, src: HTTP://x/gone.png}"});
  ASSERT_TRUE(run());
  const auto warnings = logger_->take();
  ASSERT_EQ(warnings.size(), 2u);  // the capitalised scheme is a file path
  EXPECT_EQ(warnings[1], "图片读取失败 " + (dir_ / "pkg" / "HTTP://x/gone.png").string());
}

TEST(PptdScreenshotMemory, PagesInFlightFitTheirBudgetWhateverThePageSize) {
  // Widescreen pages at scales 1, 2, 3 and 4, and pages too large for the budget,
  // which still draw two at a time.
  const struct {
    std::uint32_t w, h;
    std::size_t pages;
  } cases[] = {{960, 540, 8}, {1920, 1080, 4}, {2880, 1620, 2}, {3840, 2160, 2}, {30000, 30000, 2}, {1, 1, 8}};
  for (const auto& c : cases) {
    const std::size_t n = pages_in_flight(c.w, c.h);
    EXPECT_EQ(n, c.pages) << c.w << "x" << c.h;
    if (n > 2) EXPECT_LE(n * std::uint64_t(c.w) * c.h * 8, kPagesInFlightBudget);
  }
}

TEST_F(ScreenshotRun, PhaseShiftOnFractionalOffsets) {
  package("size: [4, 50.5]\n" + pages_list(2),
          {"background: {type: gradient, angle: 90, stops: [{color: '#000000'}, {color: '#FFFFFF', position: 1}]}",
           "background: {type: gradient, angle: 90, stops: [{color: '#000000'}, {color: '#FFFFFF', position: 1}]}"});
  ScreenshotSettings s;
  s.scale = 1;
  ASSERT_TRUE(run(s));
  RasterImage first = page(1), second = page(2);
  ASSERT_EQ(second.height, 51u);
  EXPECT_EQ(pixel(second, 0, 0), pixel(first, 0, 0));
  EXPECT_EQ(pixel(second, 0, 1), pixel(first, 0, 0));
  EXPECT_EQ(pixel(second, 2, 30), pixel(first, 2, 29));
  EXPECT_NE(pixel(first, 2, 30), pixel(first, 2, 29));
}

TEST_F(ScreenshotRun, JpegPages) {
  package("size: [10, 10]\n" + pages_list(1), {"background: {type: solid, color: '#FF000080'}"});
  ScreenshotSettings s;
  s.format = PageFormat::Jpg;
  ASSERT_TRUE(run(s));
  auto img = decode_raster(read_bytes(dir_ / "out" / "page-1.jpg"));
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 20u);
  auto p = pixel(*img, 5, 5);
  EXPECT_NEAR(p[0], 255, 3);
  EXPECT_NEAR(p[1], 127, 4);  // half red over the white ground
  Pixmap clear = *Pixmap::create(8, 8);
  clear.set_pixel(0, 0, {255, 255, 255, 255});
  auto black = decode_raster(*encode_jpeg(clear, 90));
  EXPECT_LE(pixel(*black, 7, 7)[0], 3);  // transparent comes out black
  EXPECT_LE(pixel(*black, 7, 7)[2], 3);
}

TEST_F(ScreenshotRun, SaveFailuresNameTheFile) {
  package("size: [10, 10]\n" + pages_list(1), {"{}"});
  fs::create_directories(dir_ / "out" / "page-1.png");  // a folder where the file goes
  auto r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "save " + (dir_ / "out" / "page-1.png").string() + " failed: Is a directory");
  // Pages may be written on other threads: the earliest failing page is the one named.
  fs::remove_all(dir_ / "out");
  package("size: [10, 10]\n" + pages_list(6), {"{}", "{}", "{}", "{}", "{}", "{}"});
  fs::create_directories(dir_ / "out" / "page-5.png");
  fs::create_directories(dir_ / "out" / "page-3.png");
  r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "save " + (dir_ / "out" / "page-3.png").string() + " failed: Is a directory");
  EXPECT_TRUE(fs::is_regular_file(dir_ / "out" / "page-2.png"));
  write_text(dir_ / "file", "x");
  ScreenshotSettings s;
  s.output = dir_ / "file" / "sub";
  EXPECT_EQ(run(s).error().rfind("create " + s.output.string() + " failed: ", 0), 0u);
}

TEST_F(ScreenshotRun, PagesReplaceWhatStandsInTheirPlace) {
  // A hard link to another file and a FIFO where pages go: the other file keeps its
  // bytes and the run does not wait for a reader; likewise for a diff image.
  package("size: [10, 10]\n" + pages_list(2), {"{}", "{}"});
  fs::create_directories(dir_ / "out");
  write_text(dir_ / "precious", "keep");
  fs::create_hard_link(dir_ / "precious", dir_ / "out" / "page-1.png");
  ASSERT_EQ(::mkfifo((dir_ / "out" / "page-2.png").c_str(), 0666), 0);
  write_png(dir_ / "ref" / "001.png", 20, 20, kWhite);
  fs::create_directories(dir_ / "diff");
  ASSERT_EQ(::mkfifo((dir_ / "diff" / "001.png").c_str(), 0666), 0);
  ScreenshotSettings s;
  s.compare = dir_ / "ref";
  s.diff_out = dir_ / "diff";
  ASSERT_TRUE(run(s));
  EXPECT_EQ(read_bytes(dir_ / "precious"), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(pixel(page(1), 5, 5), kWhite);
  EXPECT_EQ(pixel(page(2), 5, 5), kWhite);
  EXPECT_EQ(fs::hard_link_count(dir_ / "out" / "page-1.png"), 1u);
  EXPECT_TRUE(fs::is_regular_file(dir_ / "diff" / "001.png"));
}

TEST_F(ScreenshotRun, ElementDispatchWarnsAboutUnknownKinds) {
  package("size: [10, 10]\n" + pages_list(1),
          {"elements: [{}, {elementType: 5}, {elementType: blob}, {elementType: Text}, 7, {elementType: shape}]"});
  ASSERT_TRUE(run());
  EXPECT_EQ(logger_->take(), (std::vector<std::string>{"元素缺少 elementType，跳过", "元素缺少 elementType，跳过",
                                                       "未知 elementType=blob，跳过", "未知 elementType=Text，跳过"}));
  for (const char* kind : {"text", "line", "icon", "shape", "image", "table", "chart"}) EXPECT_TRUE(element_kind(kind));
  EXPECT_FALSE(element_kind("TEXT"));
}

TEST_F(ScreenshotRun, ElementLayerProtocolCompositesWithOpacityAndShadow) {
  Pixmap page = *Pixmap::create(60, 40);
  page.fill({255, 255, 255, 255});
  PixmapCanvas canvas(page);
  RecordingCanvas rec(60, 40, &canvas);
  RenderContext ctx = make_render_context(nullptr, dir_.path(), FontContext{}, 2);
  const YamlValue element = *parse_yaml("{bounds: [5, 5, 10, 10], opacity: 0.5, shadow: {offset: [3, 0]}}");
  Transform seen;
  draw_in_element_layer(rec, element, ctx, std::nullopt, [&](Canvas& layer, const Transform& to_layer) {
    seen = to_layer;
    layer.fill_rect({0, 0, 10, 10}, Paint{Shader::solid({0, 0, 0, 1})}, to_layer, nullptr);
  });
  // Layer at (5·2 − 2 − 6, …) = (2, 2): margin 2 plus the shadow offset 3 points at scale 2.
  ASSERT_EQ(rec.calls().size(), 1u);
  EXPECT_EQ(rec.calls()[0].origin, (Point{2, 2}));
  EXPECT_EQ(rec.calls()[0].source_width, 36u);
  EXPECT_EQ(rec.calls()[0].pixmap_paint->opacity, 0.5f);
  EXPECT_EQ(seen.apply({0, 0}), (Point{8, 8}));
  EXPECT_NEAR(page.pixel(15, 15).r, 128, 1);  // black at half opacity
  EXPECT_EQ(page.pixel(15, 15).a, 255);
  EXPECT_EQ(page.pixel(33, 15), (Rgba8{191, 191, 191, 255}));  // the shadow beside it, at half opacity too
}

TEST_F(ScreenshotRun, BackgroundPicturesAreResizedOncePerSizeAndCoverThePage) {
  // A 30 × 20 picture of noise under 20 × 10 pages.
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 30 * 20; ++i) rgba.insert(rgba.end(), {std::uint8_t(i * 7), std::uint8_t(i * 13), std::uint8_t(i), 255});
  write_bytes(dir_ / "pkg" / "m.png", *encode_png_rgba(30, 20, rgba));
  RenderContext ctx = make_render_context(nullptr, dir_ / "pkg", FontContext{}, 1);
  ctx.package = std::make_shared<const PackageDir>(std::move(*PackageDir::open((dir_ / "pkg").string())));
  const ImageResample page_size{"cover", std::nullopt, 20, 10, 1};
  ImageRef once = resampled_image_cached(ctx, "m.png", page_size);
  ASSERT_TRUE(once);
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&] {
      RenderContext own = thread_copy(ctx);
      EXPECT_EQ(resampled_image_cached(own, "m.png", page_size).get(), once.get());
    });
  for (std::thread& t : threads) t.join();
  ImageRef other = resampled_image_cached(ctx, "m.png", {"cover", std::nullopt, 40, 20, 1});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->width(), 40u);

  // An opaque picture covering the page is the page, with the pixels the background
  // pass over the white ground gives; a picture that leaves margins or lets the
  // ground through is not.
  for (const char* bg : {"{type: image, src: m.png}", "{type: image, src: m.png, fit: contain}",
                         "{type: image, src: m.png, opacity: 0.5}", "{type: solid, color: '#FF0000'}",
                         "{type: image, src: gone.png}"}) {
    const YamlValue page = *parse_yaml(std::string("background: ") + bg);
    Pixmap drawn = *Pixmap::create(20, 10);
    drawn.fill({255, 255, 255, 255});
    PixmapCanvas canvas(drawn);
    draw_page_background(canvas, page, ctx);
    Pixmap copied = *Pixmap::create_for_overwrite(20, 10);
    const bool covered = copy_opaque_background(copied, page, ctx);
    EXPECT_EQ(covered, bg == std::string("{type: image, src: m.png}")) << bg;
    if (covered) EXPECT_EQ(copied.rgba_bytes(), drawn.rgba_bytes());
  }
  logger_->take();
}

TEST_F(ScreenshotRun, BackgroundGeometryInPagePixels) {
  RenderContext ctx = make_render_context(nullptr, dir_.path(), FontContext{}, 2);
  RecordingCanvas rec(200, 100);
  const YamlValue page = *parse_yaml(
      "background: {type: gradient, angle: 45, stops: [{color: '#000000'}, {color: '#FFFFFF', position: 1}]}");
  draw_page_background(rec, page, ctx);
  ASSERT_EQ(rec.calls().size(), 1u);
  const DrawCall& c = rec.calls()[0];
  EXPECT_EQ(c.kind, DrawCall::Kind::FillRect);
  EXPECT_EQ(c.path.bounds(), (Rect{0, 0, 200, 100}));
  EXPECT_TRUE(c.transform.is_identity());
  const auto& g = std::get<LinearGradient>(c.paint->shader.kind);
  EXPECT_NEAR(g.start.x, 25, 1e-3);
  EXPECT_NEAR(g.start.y, -25, 1e-3);
  EXPECT_NEAR(g.end.x, 175, 1e-3);
  EXPECT_NEAR(g.end.y, 125, 1e-3);
}

TEST_F(ScreenshotRun, TiledBackgroundsRepeatTheirPicture) {
  // A 4 × 2 picture, left half red: at scale 2 a tile of its own size (3 × 1.5 points)
  // is 6 × 3 pixels, so column 7 is red again instead of the stretched picture's blue.
  RenderContext ctx = make_render_context(nullptr, dir_.path(), FontContext{}, 2);
  Pixmap picture = *Pixmap::create(4, 2);
  for (std::uint32_t y = 0; y < 2; ++y)
    for (std::uint32_t x = 0; x < 4; ++x) picture.set_pixel(x, y, x < 2 ? Rgba8{255, 0, 0, 255} : Rgba8{0, 0, 255, 255});
  ctx.image_cache["t.png"] = std::make_shared<const Pixmap>(std::move(picture));
  Pixmap page = *Pixmap::create(24, 12);
  PixmapCanvas canvas(page);
  draw_page_background(canvas, *parse_yaml("background: {type: image, src: t.png, fit: {mode: tile}}"), ctx);
  EXPECT_EQ(page.pixel(1, 1), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(page.pixel(4, 1), (Rgba8{0, 0, 255, 255}));
  EXPECT_EQ(page.pixel(7, 1), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(page.pixel(7, 10), (Rgba8{255, 0, 0, 255}));
  EXPECT_GT(page.pixel(22, 11).b, 200);  // the last tile's blue, cut by the page edge
}

TEST(PptdRenderWarnings, OncePerKeyForTheProcess) {
  auto& logger = CollectingLogger::install();
  logger.take();
  warn_once("render-test-key", "first");
  warn_once("render-test-key", "second");
  warn_once("render-test-other", "third");
  log_warn(kTargetDraw, "always");
  log_warn(kTargetDraw, "always");
  EXPECT_EQ(logger.take(), (std::vector<std::string>{"first", "third", "always", "always"}));
}

TEST(PptdRenderCompare, LinesRatiosAndDiffImages) {
  TempDir dir;
  auto img = [](std::uint32_t w, std::uint32_t h, Px base, std::vector<std::pair<int, Px>> changes = {}) {
    std::vector<std::uint8_t> rgba;
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) rgba.insert(rgba.end(), base.begin(), base.end());
    for (auto& [i, p] : changes) std::copy(p.begin(), p.end(), rgba.begin() + 4 * i);
    return *encode_png_rgba(w, h, rgba);
  };
  const fs::path out = dir / "out", ref = dir / "ref", diff = dir / "diff";
  write_bytes(out / "page-1.png", img(10, 10, {100, 100, 100, 255}, {{0, {133, 100, 100, 255}}, {1, {0, 0, 0, 255}}, {2, {0, 0, 0, 255}}}));
  write_bytes(ref / "001.png", img(10, 10, {116, 84, 100, 10}));  // 16 apart and another alpha: equal
  write_bytes(out / "page-7.png", img(10, 10, {1, 2, 3, 255}));
  write_bytes(ref / "007.png", img(10, 10, {1, 2, 3, 255}));
  write_bytes(out / "page-2.png", img(10, 10, {0, 0, 0, 255}));
  write_bytes(ref / "002.png", img(10, 9, {0, 0, 0, 255}));
  write_bytes(out / "page-4.png", img(2, 2, {0, 0, 0, 255}));
  write_text(ref / "004.png", "not an image");
  std::string lines;
  auto print = [&](std::string_view l) { lines += l; };
  EXPECT_TRUE(compare_pages(out, ref, {1}, diff, 0.03, print));
  EXPECT_FALSE(compare_pages(out, ref, {1, 7, 2, 3, 4}, diff, 0.02, print));
  EXPECT_TRUE(compare_pages(out, ref, {7}, std::nullopt, 0, print));
  EXPECT_TRUE(compare_pages(out, ref, {}, std::nullopt, 0, print));
  EXPECT_EQ(lines,
            "  page 001.png: diff 3.00% (threshold 3.00%) PASS\n"
            "  page 001.png: diff 3.00% (threshold 2.00%) FAIL\n"
            "  page 007.png: diff 0.00% (threshold 2.00%) PASS\n"
            "  page 002.png: FAIL (尺寸不同: 10x10 vs 10x9)\n"
            "  page 003.png: FAIL (参考图不存在 " + (ref / "003.png").string() + ")\n"
            "  page 004.png: FAIL (读取 " + (ref / "004.png").string() + " 失败: unsupported image format)\n"
            "  page 007.png: diff 0.00% (threshold 0.00%) PASS\n");
  RasterImage d = read_png(diff / "001.png");
  EXPECT_EQ(pixel(d, 0, 0), (Px{255, 0, 0, 255}));
  EXPECT_EQ(pixel(d, 5, 5), (Px{100, 100, 100, 255}));
  EXPECT_TRUE(fs::exists(diff / "007.png"));
  EXPECT_FALSE(fs::exists(diff / "002.png"));
}
