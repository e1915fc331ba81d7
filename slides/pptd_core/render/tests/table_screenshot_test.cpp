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

}  // namespace
}  // namespace pptd::render
