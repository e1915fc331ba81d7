// The built program's "screenshot" command end to end: inputs, outputs, the summary
// and compare lines, and the temporary folder of a .pptx input.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "run_program.hpp"

// Sanitized programs reserve more address space than a memory cap allows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VEXA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VEXA_SANITIZED 1
#endif
#endif

namespace pptd {
namespace {

namespace fs = std::filesystem;
using testing::run_program;

const std::string kSample = std::string(VEXA_SOURCE_DIR) + "/testdata/pptd/sample";

struct TempDir : base::testing::TempDir {
  TempDir() : base::testing::TempDir("slides-shot-") {}
  std::string operator/(const std::string& rel) const { return (path() / rel).string(); }
};

// What a command prints on standard output and error.
std::string command_output(const std::string& cmd) {
  std::unique_ptr<FILE, int (*)(FILE*)> p(::popen((cmd + " 2>&1").c_str(), "r"), ::pclose);
  std::string out;
  char buf[256];
  while (p && std::fgets(buf, sizeof buf, p.get())) out += buf;
  return out;
}

// What ImageMagick's identify says: "PNG 960x540".
std::string identify(const std::string& file) { return command_output("identify -format '%m %wx%h' '" + file + "'"); }

// What ImageMagick reads at one pixel: "RRGGBBAA".
std::string hex_at(const std::string& file, int x, int y) {
  return command_output("convert '" + file + "' -format '%[hex:p{" + std::to_string(x) + "," + std::to_string(y) +
                        "}]' info:");
}

// One pixel of an image as ImageMagick prints it, e.g. "srgba(23,131,255,1)".
std::string pixel_at(const std::string& file, int x, int y) {
  return command_output("convert '" + file + "' -format '%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) +
                        "}]' info:");
}

void write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << text;
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The warnings without those of font downloads, which fail at once in tests.
std::string drawing_warnings(const std::string& err) {
  std::string out;
  for (std::size_t at = 0; at < err.size();) {
    const std::size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
    const std::string line = err.substr(at, end - at);
    if (line.rfind("warning: failed to download TTF", 0) != 0) out += line;
    at = end;
  }
  return out;
}

// A deck whose pages share images, fonts and warnings: page n says "kind-n" when
// n is a multiple of 3, pages 3 and 7 miss the same icon (warned once per process),
// pages 2 and 9 the same image (warned once per run) and page 5 is not a page.
void write_busy_deck(const std::string& dir, int count) {
  fs::create_directories(dir);
  ASSERT_EQ(std::system(("convert -size 40x20 xc:'#00FF00' '" + dir + "/green.png'").c_str()), 0);
  std::string manifest = "size: [200, 100]\npages: [";
  for (int n = 1; n <= count; ++n) {
    const std::string name = "p" + std::to_string(n) + ".page";
    manifest += (n > 1 ? ", " : "") + name;
    std::string page = "elements:\n";
    page += "  - {elementType: text, bounds: [0, 0, 120, 60], content: {text: 'Page " + std::to_string(n) +
            " \\(x^" + std::to_string(n) + " + y\\) 文字', fontSize: " + std::to_string(10 + n) + "}}\n";
    page += "  - {elementType: image, src: green.png, fit: fill, bounds: [120, 0, 40, 40]}\n";
    page += "  - {elementType: chart, bounds: [120, 40, 80, 60], legend: {position: bottom},\n"
            "     series: [{type: pie, encode: {value: v}}], data: {cols: [v], rows: [[1], [" +
            std::to_string(n) + "]]}}\n";
    if (n % 3 == 0) page += "  - {elementType: kind-" + std::to_string(n) + "}\n";
    if (n == 3 || n == 7) page += "  - {elementType: icon, iconName: 'fas:nothing-here', bounds: [0, 0, 10, 10]}\n";
    if (n == 2 || n == 9) page += "  - {elementType: image, src: gone.png, bounds: [0, 60, 40, 40]}\n";
    write(dir + "/" + name, n == 5 ? "- not a page\n" : page);
  }
  write(dir + "/deck.pptd", manifest + "]\n");
}

class SlidesScreenshot : public ::testing::Test {
 protected:
  TempDir dir_;
  // Font downloads fail at once on loopback instead of reaching out.
  base::testing::ScopedEnv cdn_{"PPTD_PRESET_FONT_CDN_BASE_URL", "http://127.0.0.1:9"};
  base::testing::ScopedEnv fonts_{"VEXA_SLIDES_FONTS_DIR", nullptr};
};

}  // namespace

TEST_F(SlidesScreenshot, RendersTheSamplePackage) {
  auto r = run_program({"screenshot", kSample, "-o", dir_ / "out", "--scale", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "rendered 3 page(s) -> " + (dir_ / "out") + "\n");
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(identify(dir_ / ("out/page-" + std::to_string(n) + ".png")), "PNG 960x540");

  auto jpg = run_program({"screenshot", kSample + "/presentation.pptd", "-o", dir_ / "jpg", "--format", "jpg", "-p", "2"});
  EXPECT_EQ(jpg.status, 0) << jpg.err;
  EXPECT_EQ(jpg.out, "rendered 1 page(s) -> " + (dir_ / "jpg") + "\n");
  EXPECT_EQ(identify(dir_ / "jpg/page-2.jpg"), "JPEG 1920x1080");
  EXPECT_FALSE(fs::exists(dir_ / "jpg/page-1.jpg"));
}

TEST_F(SlidesScreenshot, DefaultOutputBesideARelativeInput) {
  write(dir_ / "pkg/deck.pptd", "size: [10, 10]\npages: [a.page]\n");
  write(dir_ / "pkg/a.page", "background: {type: solid, color: '#000000'}\n");
  auto r = run_program({"screenshot", "pkg/"}, dir_.path().string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "rendered 1 page(s) -> " + (dir_ / "pkg_screenshot") + "\n");
  EXPECT_EQ(identify(dir_ / "pkg_screenshot/page-1.png"), "PNG 20x20");
}

TEST_F(SlidesScreenshot, APageLinkIsReplacedNotWrittenThrough) {
  write(dir_ / "pkg/deck.pptd", "size: [10, 10]\npages: [a.page, b.page]\n");
  write(dir_ / "pkg/a.page", "background: {type: solid, color: '#000000'}\n");
  write(dir_ / "pkg/b.page", "background: {type: solid, color: '#FF0000'}\n");
  write(dir_ / "precious.txt", "keep me");
  fs::create_directories(dir_ / "out");
  fs::create_symlink(dir_ / "precious.txt", dir_ / "out/page-1.png");
  fs::create_symlink(dir_ / "nowhere.png", dir_ / "out/page-2.png");  // a dangling link is not followed either
  for (const char* format : {"png", "jpg"}) {
    if (std::string(format) == "jpg") fs::create_symlink(dir_ / "precious.txt", dir_ / "out/page-1.jpg");
    auto r = run_program({"screenshot", dir_ / "pkg", "-o", dir_ / "out", "--format", format});
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream in(dir_ / "precious.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me") << format;
    for (int n = 1; n <= 2; ++n) {
      const std::string page = dir_ / ("out/page-" + std::to_string(n) + "." + format);
      EXPECT_FALSE(fs::is_symlink(page)) << page;
      EXPECT_EQ(identify(page), std::string(format == std::string("png") ? "PNG" : "JPEG") + " 20x20");
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "nowhere.png"));
}

TEST_F(SlidesScreenshot, CompareLinesAndStatus) {
  write(dir_ / "pkg/deck.pptd", "size: [10, 10]\npages: [a.page, b.page]\n");
  write(dir_ / "pkg/a.page", "background: {type: solid, color: '#000000'}\n");
  write(dir_ / "pkg/b.page", "background: {type: solid, color: '#FF0000'}\n");
  auto first = run_program({"screenshot", dir_ / "pkg", "-o", dir_ / "ref"});
  ASSERT_EQ(first.status, 0) << first.err;
  fs::rename(dir_ / "ref/page-1.png", dir_ / "ref/001.png");
  fs::rename(dir_ / "ref/page-2.png", dir_ / "ref/002.png");
  auto same = run_program({"screenshot", dir_ / "pkg", "-o", dir_ / "out", "--compare", dir_ / "ref", "--threshold", "0"});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, "rendered 2 page(s) -> " + (dir_ / "out") +
                          "\n  page 001.png: diff 0.00% (threshold 0.00%) PASS\n"
                          "  page 002.png: diff 0.00% (threshold 0.00%) PASS\n");
  write(dir_ / "pkg/b.page", "background: {type: solid, color: '#00FF00'}\n");
  fs::remove(dir_ / "ref/001.png");
  // A diff image's place taken by a link: the link is replaced, its target kept.
  write(dir_ / "precious.txt", "keep me");
  fs::create_directories(dir_ / "diff");
  fs::create_symlink(dir_ / "precious.txt", dir_ / "diff/002.png");
  auto changed = run_program({"screenshot", dir_ / "pkg", "-o", dir_ / "out", "--compare", dir_ / "ref", "--diffOut", dir_ / "diff"});
  EXPECT_EQ(changed.status, 1);
  EXPECT_EQ(changed.err, "");
  EXPECT_EQ(changed.out, "rendered 2 page(s) -> " + (dir_ / "out") + "\n  page 001.png: FAIL (参考图不存在 " +
                             (dir_ / "ref/001.png") + ")\n  page 002.png: diff 100.00% (threshold 2.00%) FAIL\n");
  EXPECT_EQ(identify(dir_ / "diff/002.png"), "PNG 20x20");
  EXPECT_FALSE(fs::is_symlink(dir_ / "diff/002.png"));
  std::ifstream kept(dir_ / "precious.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
  EXPECT_FALSE(fs::exists(dir_ / "diff/001.png"));
}

TEST_F(SlidesScreenshot, InputsItCannotRender) {
  write(dir_ / "notes.txt", "x");
  write(dir_ / "deck.pptx", "PK not really");
  base::testing::ScopedEnv tmp("TMPDIR", (dir_ / "tmp").c_str());
  fs::create_directories(dir_ / "tmp");
  struct Case {
    std::string input, err;
  } cases[] = {
      {dir_ / "missing", "Screenshot input not found: " + (dir_ / "missing")},
      {dir_ / "notes.txt", "Screenshot input must be a PPTD directory, .pptd file, or .pptx file: " + (dir_ / "notes.txt")},
      {dir_ / "deck.pptx", "invalid OOXML archive: not a zip archive (too short)"},
      {dir_ / "tmp", "Missing .pptd file"},
  };
  for (const auto& c : cases) {
    auto r = run_program({"screenshot", c.input, "-o", dir_ / "out"});
    EXPECT_EQ(r.status, 1) << c.input;
    EXPECT_EQ(r.err, c.err + "\n");
    EXPECT_EQ(r.out, "");
  }
  // The .pptx run made its temporary folder and removed it again.
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}


TEST_F(SlidesScreenshot, DrawsShapesLinesIconsAndImages) {
  write(dir_ / "pkg/blue.svg",
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' height='10' fill='#0000FF'/></svg>");
  ASSERT_EQ(std::system(("convert -size 40x20 xc:'#00FF00' '" + (dir_ / "pkg/green.png") + "'").c_str()), 0);
  write(dir_ / "pkg/deck.pptd", "size: [200, 100]\npages: [a.page, b.page]\n");
  write(dir_ / "pkg/a.page",
        "elements:\n"
        "  - {elementType: shape, shapeName: rect, bounds: [0, 0, 50, 50], fill: {type: solid, color: '#FF0000'}}\n"
        "  - {elementType: line, bounds: [0, 70, 100, 0], points: '0,0 100,0', border: {width: 4, color: '#000000'}}\n"
        "  - {elementType: icon, iconName: 'fas:square', bounds: [60, 0, 30, 30], fill: {type: solid, color: '#FF00FF'}}\n"
        "  - {elementType: image, src: green.png, fit: fill, bounds: [100, 0, 40, 40]}\n"
        "  - {elementType: image, src: blue.svg, fit: cover, bounds: [150, 0, 40, 20]}\n"
        "  - {elementType: image, src: gone.png, bounds: [150, 50, 40, 40]}\n"
        "  - {elementType: icon, iconName: 'fas:nothing-here', bounds: [0, 0, 10, 10]}\n");
  write(dir_ / "pkg/b.page", "elements:\n  - {elementType: icon, iconName: 'fas:nothing-here', bounds: [0, 0, 10, 10]}\n");
  auto r = run_program({"screenshot", dir_ / "pkg", "-o", dir_ / "out", "--scale", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "warning: 图片读取失败 " + (dir_ / "pkg/gone.png") + "\nwarning: icon fas:nothing-here 未找到，跳过\n");
  const std::string page = dir_ / "out/page-1.png";
  EXPECT_EQ(hex_at(page, 25, 25), "FF0000FF");   // shape
  EXPECT_EQ(hex_at(page, 50, 70), "000000FF");   // line
  EXPECT_EQ(hex_at(page, 75, 15), "FF00FFFF");   // icon
  EXPECT_EQ(hex_at(page, 120, 20), "00FF00FF");  // raster image
  EXPECT_EQ(hex_at(page, 170, 10), "0000FFFF");  // SVG image, contained in the middle of its box
  EXPECT_EQ(hex_at(page, 152, 10), "FFFFFFFF");
  EXPECT_EQ(hex_at(page, 152, 52), "F7F8FAFF");  // placeholder
}

TEST_F(SlidesScreenshot, DrawsChartElements) {
  write(dir_ / "pkg/deck.pptd", "size: [200, 100]\npages: [a.page]\n");
  write(dir_ / "pkg/a.page",
        "background: {type: solid, color: '#FFFFFF'}\n"
        "elements:\n"
        "  - {elementType: chart, bounds: [0, 0, 100, 100], legend: false,\n"
        "     series: [{type: pie, startAngle: 90, encode: {value: v}}], data: {cols: [v], rows: [[1], [1]]}}\n"
        "  - {elementType: chart, bounds: [100, 0, 100, 100], series: [{type: bar}, {type: pie}]}\n");
  auto r = run_program({"screenshot", dir_ / "pkg", "-o", dir_ / "out", "--scale", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("chart 类型 [\"bar\", \"pie\"] 暂未实现，跳过"), std::string::npos) << r.err;
  // The first slice runs clockwise from 12 o'clock: the right half is the first palette colour.
  EXPECT_EQ(pixel_at(dir_ / "out/page-1.png", 60, 50), "srgba(23,131,255,1)");
  EXPECT_EQ(pixel_at(dir_ / "out/page-1.png", 40, 50), "srgba(104,184,168,1)");
  EXPECT_EQ(pixel_at(dir_ / "out/page-1.png", 150, 50), "srgba(255,255,255,1)");
}


// Real decks through the converter and the renderer, compared with pages that were
// looked at beside another renderer's output. Text elements are left out (PPTD_NO_TEXT) so
// the pictures hold shapes, lines, pictures, fills and table cell text; 0.1% of the pixels may differ
// by more than the compare tolerance. VEXA_UPDATE_GOLDEN=1 rewrites them.
TEST_F(SlidesScreenshot, RealDecksMatchTheirGoldenPages) {
  base::testing::ScopedEnv no_text{"PPTD_NO_TEXT", "1"};
  const bool update = std::getenv("VEXA_UPDATE_GOLDEN") != nullptr;
  for (const char* name : {"python-pptx__shp-shapes", "shapecrawler__059_crop-images", "poi__54542_cropped_bitmap",
                           "poi__minimal-gradient-fill-issue"}) {
    const std::string deck = std::string(VEXA_SOURCE_DIR) + "/testdata/pptx/" + name + ".pptx";
    const fs::path golden = fs::path(VEXA_TEST_DIR) / "golden/pages" / name;
    const std::string out = dir_ / name;
    if (update) {
      auto r = run_program({"screenshot", deck, "-o", out, "--scale", "1"});
      ASSERT_EQ(r.status, 0) << r.err;
      fs::remove_all(golden);
      fs::create_directories(golden);
      for (const auto& e : fs::directory_iterator(out)) {
        const std::string n = e.path().stem().string().substr(5);  // page-N
        fs::copy_file(e.path(), golden / (std::string(3 - std::min<std::size_t>(3, n.size()), '0') + n + ".png"));
      }
    }
    auto r = run_program({"screenshot", deck, "-o", out, "--scale", "1", "--compare", golden.string(), "--threshold",
                          "0.001"});
    EXPECT_EQ(r.status, 0) << name << "\n" << r.out << r.err;
  }
}


TEST_F(SlidesScreenshot, DrawsTextElements) {
  write(dir_ / "pkg/deck.pptd", "size: [200, 100]\npages: [a.page]\n");
  // Full blocks fill their cells: the colour shows where the text engine put them.
  write(dir_ / "pkg/a.page",
        "background: {type: solid, color: '#FFFFFF'}\n"
        "elements:\n"
        "  - {elementType: text, bounds: [0, 0, 100, 100],\n"
        "     content: {text: '<p>\xE2\x96\x88\xE2\x96\x88</p>', fontSize: 40, color: '#FF0000', align: [center, middle]}}\n"
        "  - {elementType: text, bounds: [100, 0, 100, 50], rotation: 180,\n"
        "     content: {text: '\xE2\x96\x88', fontSize: 30, color: '#0000FF'}}\n");
  auto r = run_program({"screenshot", dir_ / "pkg", "-o", dir_ / "out", "--scale", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = dir_ / "out/page-1.png";
  EXPECT_EQ(hex_at(page, 50, 50), "FF0000FF");   // centred both ways
  EXPECT_EQ(hex_at(page, 5, 50), "FFFFFFFF");
  EXPECT_EQ(hex_at(page, 50, 10), "FFFFFFFF");
  EXPECT_EQ(hex_at(page, 190, 35), "0000FFFF");  // turned: the top-left block lands bottom right
  EXPECT_EQ(hex_at(page, 105, 10), "FFFFFFFF");
}


TEST_F(SlidesScreenshot, DrawsCartesianCharts) {
  write(dir_ / "pkg/deck.pptd", "size: [200, 100]\npages: [a.page]\n");
  write(dir_ / "pkg/a.page",
        "background: {type: solid, color: '#FFFFFF'}\n"
        "elements:\n"
        "  - {elementType: chart, bounds: [0, 0, 200, 100], legend: false, xAxis: {label: false},\n"
        "     yAxis: {label: false, gridLine: false}, series: [{type: bar, encode: {x: n, y: v}}, {name: untyped}],\n"
        "     data: {cols: [n, v], rows: [[a, 1]]}}\n");
  auto r = run_program({"screenshot", dir_ / "pkg", "-o", dir_ / "out", "--scale", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("chart series 类型  暂未实现，跳过该 series"), std::string::npos) << r.err;
  // The plot is (6, 10) 186 × 87; the one bar spans x 24.6..173.4 from the top down.
  EXPECT_EQ(pixel_at(dir_ / "out/page-1.png", 100, 50), "srgba(23,131,255,1)");
  EXPECT_EQ(pixel_at(dir_ / "out/page-1.png", 20, 50), "srgba(255,255,255,1)");
  EXPECT_EQ(pixel_at(dir_ / "out/page-1.png", 100, 5), "srgba(255,255,255,1)");
}


TEST_F(SlidesScreenshot, PagesDrawnTogetherMatchPagesDrawnAlone) {
  const std::string pkg = dir_ / "pkg";
  write_busy_deck(pkg, 12);
  auto all = run_program({"screenshot", pkg, "-o", dir_ / "all", "--scale", "1"});
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out, "rendered 11 page(s) -> " + (dir_ / "all") + "\n");
  // Warnings come in page order, each once where a run that drew one page after
  // another would give it.
  const std::string gone = "warning: 图片读取失败 " + pkg + "/gone.png\n";
  EXPECT_EQ(drawing_warnings(all.err), gone + "warning: 未知 elementType=kind-3，跳过\nwarning: icon fas:nothing-here 未找到，跳过\n"
                         "warning: 页面 p5.page 不是 mapping，跳过\nwarning: 未知 elementType=kind-6，跳过\n"
                         "warning: 未知 elementType=kind-9，跳过\nwarning: 未知 elementType=kind-12，跳过\n");
  // A run of one page draws it on its own.
  for (int n = 1; n <= 12; ++n) {
    if (n == 5) continue;
    const std::string file = "page-" + std::to_string(n) + ".png";
    auto one = run_program({"screenshot", pkg, "-o", dir_ / "one", "--scale", "1", "-p", std::to_string(n)});
    ASSERT_EQ(one.status, 0) << one.err;
    const std::string drawn = file_bytes(dir_ / ("all/" + file));
    EXPECT_FALSE(drawn.empty()) << file;
    EXPECT_EQ(drawn, file_bytes(dir_ / ("one/" + file))) << file;
  }
  EXPECT_FALSE(fs::exists(dir_ / "all/page-5.png"));
}

// A page whose file is missing or damaged costs that page: every other page is drawn,
// each bad one is told in page order, and the run fails with the first.
TEST_F(SlidesScreenshot, AFailingPageCostsOnlyItself) {
  const std::string pkg = dir_ / "pkg";
  write_busy_deck(pkg, 12);
  fs::remove(pkg + "/p4.page");
  write(pkg + "/p8.page", std::string("elements: []\n\0\n", 16));
  auto all = run_program({"screenshot", pkg, "-o", dir_ / "all"});
  EXPECT_EQ(all.status, 1);
  EXPECT_EQ(all.out, "rendered 9 page(s) -> " + (dir_ / "all") + "\n");
  const std::string missing = "I/O error at " + pkg + "/p4.page: No such file or directory";
  const auto at_missing = all.err.find("error: " + missing + "\n");
  const auto at_kind6 = all.err.find("warning: 未知 elementType=kind-6");
  const auto at_damaged = all.err.find("error: invalid YAML in " + pkg + "/p8.page: ");
  const auto at_kind9 = all.err.find("warning: 未知 elementType=kind-9");
  ASSERT_NE(at_missing, std::string::npos) << all.err;
  ASSERT_NE(at_damaged, std::string::npos) << all.err;
  EXPECT_LT(at_missing, at_kind6);
  EXPECT_LT(at_kind6, at_damaged);
  EXPECT_LT(at_damaged, at_kind9);
  EXPECT_TRUE(all.err.ends_with("\n" + missing + "\n")) << all.err;
  for (int n = 1; n <= 12; ++n) {
    EXPECT_EQ(fs::exists(dir_ / ("all/page-" + std::to_string(n) + ".png")), n != 4 && n != 5 && n != 8) << n;
  }
}

// 15 MB of text, which needed more memory than the run can have and was skipped, is
// cut to what a page can show and drawn, with a warning; the elements after it are drawn.
TEST_F(SlidesScreenshot, AHugeTextIsCutAndNeverEndsTheRun) {
#ifdef VEXA_SANITIZED
  GTEST_SKIP() << "a sanitized program reserves more address space than the cap allows";
#endif
  std::string text;
  const char* words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet "};
  for (std::size_t i = 0; text.size() < 15'000'000; ++i) text += words[i % 5];
  write(dir_ / "pkg/deck.pptd", "size: [200, 100]\npages: [a.page]\n");
  write(dir_ / "pkg/a.page", "elements:\n"
                             "  - {elementType: text, elementId: huge, bounds: [0, 0, 200, 100],\n"
                             "     content: {fontSize: 14, text: '" + text + "'}}\n"
                             "  - {elementType: text, bounds: [100, 50, 100, 50],\n"
                             "     content: {text: '\xE2\x96\x88', fontSize: 40, color: '#FF0000'}}\n");
  // The cap leaves a page of small elements room, and laying out 15 MB of text too little.
  auto r = run_program({"screenshot", dir_ / "pkg", "-o", dir_ / "out", "--scale", "1"}, "", rlim_t(500) << 20);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("warning: 文本 huge 超过 262144 字节，其后部分未绘制（页面显示不下）"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("内存无法分配"), std::string::npos) << r.err;
  EXPECT_NE(hex_at(dir_ / "out/page-1.png", 10, 5), "FFFFFFFF");  // the text is there
  EXPECT_EQ(r.out, "rendered 1 page(s) -> " + (dir_ / "out") + "\n");
  EXPECT_EQ(hex_at(dir_ / "out/page-1.png", 115, 75), "FF0000FF");
}

// A page too large to hold in memory fails with a message, as a page that cannot be read
// does; the other pages are written. A check of it fails alike.
TEST_F(SlidesScreenshot, APageTooLargeToHoldEndsTheRunWithAMessage) {
#ifdef VEXA_SANITIZED
  GTEST_SKIP() << "a sanitized program reserves more address space than the cap allows";
#endif
  std::string cells;
  cells.reserve(15'000'000);
  for (int i = 0; i < 5'000'000; ++i) cells += "1, ";
  write(dir_ / "pkg/deck.pptd", "size: [200, 100]\npages: [a.page, b.page]\n");
  write(dir_ / "pkg/a.page", "elements: []\n");
  write(dir_ / "pkg/b.page", "elements: []\nrows: [" + cells + "1]\n");
  auto r = run_program({"screenshot", dir_ / "pkg", "-o", dir_ / "out", "--scale", "1"}, "", rlim_t(500) << 20);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("not enough memory to read " + (dir_ / "pkg/b.page")), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("bad_alloc"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "out/page-1.png"));
  EXPECT_FALSE(fs::exists(dir_ / "out/page-2.png"));
  // Checking it fails the same way.
  r = run_program({"check", dir_ / "pkg"}, "", rlim_t(500) << 20);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("not enough memory to check b.page"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("bad_alloc"), std::string::npos) << r.err;
}

}  // namespace pptd
