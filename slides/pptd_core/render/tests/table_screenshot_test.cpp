// A page of tables through the whole screenshot run, against its golden image.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/testing/scoped_env.hpp"
#include "pptd_core/render/screenshot.hpp"
#include "render_fixture.hpp"

namespace pptd::render {
namespace {

namespace fs = std::filesystem;
using testing::pixel;
using testing::read_png;
using testing::TempDir;

// A deck in `dir` of one page of that size.
fs::path one_page_deck(const TempDir& dir, std::string_view size, const std::string& page) {
  const fs::path deck = dir.path() / "deck";
  testing::write_text(deck / "deck.pptd", "version: v2\nsize: " + std::string(size) + "\npages:\n  - pages/p1.page\n");
  testing::write_text(deck / "pages" / "p1.page", page);
  return deck;
}

// The deck's first page drawn at scale 1 into `dir`, or the run's error.
base::Result<RasterImage> draw_first_page(const TempDir& dir, const fs::path& deck) {
  ScreenshotSettings s;
  s.output = dir.path() / "out";
  s.scale = 1;
  auto r = run_screenshot(deck, s, [](std::string_view) {});
  if (!r) return base::fail(r.error());
  return read_png(dir.path() / "out" / "page-1.png");
}

TEST(PptdTableScreenshot, FeaturePageMatchesGolden) {
  // Font downloads fail at once on loopback instead of reaching out.
  base::testing::ScopedEnv cdn{"PPTD_PRESET_FONT_CDN_BASE_URL", "http://127.0.0.1:9"};
  TempDir dir;
  ScreenshotSettings s;
  s.output = dir.path() / "out";
  s.scale = 1;
  auto r = run_screenshot(fs::path(VEXA_TEST_DIR) / "table_feature", s, [](std::string_view) {});
  ASSERT_TRUE(r) << r.error();
  RasterImage got = read_png(dir.path() / "out" / "page-1.png");
  RasterImage golden = read_png(fs::path(VEXA_TEST_DIR) / "table_feature" / "golden-page-1.png");
  ASSERT_EQ(got.width, golden.width);
  ASSERT_EQ(got.height, golden.height);
  int worst = 0;
  for (std::size_t i = 0; i < got.rgba.size(); ++i) worst = std::max(worst, std::abs(int(got.rgba[i]) - int(golden.rgba[i])));
  EXPECT_LE(worst, 2);
  // Header band, the two body bands, and the explicit no-border cell's inside.
  EXPECT_EQ(pixel(got, 60, 50), (std::vector<std::uint8_t>{0x1F, 0x6F, 0xEB, 255}));
  EXPECT_EQ(pixel(got, 100, 115), (std::vector<std::uint8_t>{0xF6, 0xF8, 0xFA, 255}));
  EXPECT_EQ(pixel(got, 100, 165), (std::vector<std::uint8_t>{0xDD, 0xF4, 0xFF, 255}));
  // No vertical line inside the merged cell of the second row.
  EXPECT_EQ(pixel(got, 166, 115), (std::vector<std::uint8_t>{0xF6, 0xF8, 0xFA, 255}));
}

TEST(PptdTableScreenshot, RadialAndImageCellFillsReachThePage) {
  base::testing::ScopedEnv cdn{"PPTD_PRESET_FONT_CDN_BASE_URL", "http://127.0.0.1:9"};
  TempDir dir;
  const fs::path deck = one_page_deck(dir, "[480, 180]",
                      "background: {type: solid, color: \"#FFFFFF\"}\n"
                      "elements:\n"
                      "  - elementType: table\n"
                      "    bounds: [40, 40, 400, 100]\n"
                      "    columnWidths: [0.5, 0.5]\n"
                      "    rows:\n"
                      "      - [{fill: {type: gradient, gradientType: radial, stops: [{position: 0, color: \"#FF0000\"},"
                      " {position: 1, color: \"#0000FF\"}]}},\n"
                      "         {fill: {type: image, src: media/green.png, fit: cover}}]\n");
  testing::write_png(deck / "media" / "green.png", 4, 2, {0, 200, 0, 255});
  auto drawn = draw_first_page(dir, deck);
  ASSERT_TRUE(drawn.ok()) << drawn.error();
  const RasterImage& got = *drawn;
  // Red in the middle of the first cell, close to blue in its corner.
  const auto centre = pixel(got, 140, 90);
  EXPECT_GE(centre[0], 240);
  EXPECT_LE(centre[2], 15);
  const auto corner = pixel(got, 43, 43);
  EXPECT_GE(corner[2], 200);
  EXPECT_LE(corner[0], 60);
  // The image covers the second cell.
  EXPECT_EQ(pixel(got, 340, 90), (std::vector<std::uint8_t>{0, 200, 0, 255}));
  EXPECT_EQ(pixel(got, 250, 50), (std::vector<std::uint8_t>{0, 200, 0, 255}));
}

TEST(PptdTableScreenshot, RowsGrowForTheirTextAndCellsShowTheirBullets) {
  base::testing::ScopedEnv cdn{"PPTD_PRESET_FONT_CDN_BASE_URL", "http://127.0.0.1:9"};
  TempDir dir;
  std::string lines;
  for (int i = 0; i < 10; ++i) lines += "<p>x</p>";
  const fs::path deck = one_page_deck(dir, "[480, 360]",
                      "background: {type: solid, color: \"#FFFFFF\"}\n"
                      "elements:\n"
                      "  - elementType: table\n"
                      "    bounds: [40, 40, 400, 40]\n"
                      "    columnWidths: [1]\n"
                      "    rowHeights: [0.5, 0.5]\n"
                      "    rows:\n"
                      "      - [{text: \"<ul><li style=\\\"margin-left: 30px; list-style-type: '\xE2\x96\xA0 ';\\\">x</li></ul>\","
                      " color: \"#000000\", fontSize: 12, align: [left, top], border: {style: none}}]\n"
                      "      - [{text: \"" + lines + "\", color: \"#000000\", fontSize: 12, align: [left, top],"
                      " border: {style: none}}]\n");
  auto drawn = draw_first_page(dir, deck);
  ASSERT_TRUE(drawn.ok()) << drawn.error();
  const RasterImage& got = *drawn;
  auto ink = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += pixel(got, x, y)[0] < 128;
    return n;
  };
  // The square bullet left of the item's text, which starts 37.2 in.
  EXPECT_GT(ink(50, 40, 76, 62), 4);
  // Ten lines of the second row reach far below the table's 40-point box.
  EXPECT_GT(ink(44, 150, 60, 200), 4);
}

TEST(PptdTableScreenshot, ATableFarTallerThanThePageShowsItsTopRows) {
  // Four thousand rows that grow to their text make a table some 100,000 pixels tall,
  // far past what one layer can hold; the page shows its first rows.
  base::testing::ScopedEnv cdn{"PPTD_PRESET_FONT_CDN_BASE_URL", "http://127.0.0.1:9"};
  TempDir dir;
  std::string rows;
  for (int r = 0; r < 4000; ++r)
    rows += "      - [{text: x, color: \"#000000\", fill: {type: solid, color: \"" +
            std::string(r % 2 ? "#0000FF" : "#FF0000") + "\"}, border: {style: none}}]\n";
  const fs::path deck = one_page_deck(dir, "[200, 100]",
                      "elements:\n"
                      "  - elementType: table\n"
                      "    bounds: [20, 10, 160, 40]\n"
                      "    columnWidths: [1]\n"
                      "    rows:\n" + rows);
  testing::CollectingLogger::install().take();
  auto drawn = draw_first_page(dir, deck);
  const std::vector<std::string> said = testing::CollectingLogger::install().take();
  ASSERT_TRUE(drawn.ok()) << drawn.error();
  const RasterImage& got = *drawn;
  // The first row is red, the second blue, down to the page's foot; the text is drawn.
  EXPECT_EQ(pixel(got, 30, 15), (std::vector<std::uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(got, 30, 45), (std::vector<std::uint8_t>{0, 0, 255, 255}));
  EXPECT_NE(pixel(got, 30, 99), (std::vector<std::uint8_t>{255, 255, 255, 255}));
  int ink = 0;
  for (int y = 10; y < 35; ++y)
    for (int x = 90; x < 110; ++x) ink += pixel(got, x, y)[0] < 128;
  EXPECT_GT(ink, 4);
  for (const std::string& line : said) EXPECT_EQ(line.find("无法分配"), std::string::npos) << line;
}

}  // namespace
}  // namespace pptd::render
