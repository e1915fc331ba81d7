#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <fstream>

#include "platform/desktop/icons/icon_bitmap.hpp"
#include "platform/desktop/icons/image_codec.hpp"
#include "platform/desktop/icons/theme_icon_service.hpp"

namespace platform::desktop::icons {
namespace {

RgbaImage solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  RgbaImage img{w, h, {}};
  for (uint32_t i = 0; i < w * h; ++i) img.rgba.insert(img.rgba.end(), {r, g, b, a});
  return img;
}

const uint8_t* px(const RgbaImage& img, uint32_t x, uint32_t y) { return img.rgba.data() + (y * img.width + x) * 4; }

TEST(PlatformDesktopIcons, PngRoundTripsAndGarbageIsRefused) {
  RgbaImage img = solid(3, 2, 10, 20, 30, 128);
  auto png = encodePng(img);
  ASSERT_TRUE(png);
  auto back = decodeImage(reinterpret_cast<const uint8_t*>(png->data()), png->size());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 3u);
  EXPECT_EQ(back->height, 2u);
  EXPECT_EQ(back->rgba, img.rgba);

  const uint8_t junk[] = {1, 2, 3, 4, 5, 6};
  EXPECT_FALSE(decodeImage(junk, sizeof junk));
  EXPECT_FALSE(decodeImage(nullptr, 0));
  std::string cut = png->substr(0, png->size() / 2);
  EXPECT_FALSE(decodeImage(reinterpret_cast<const uint8_t*>(cut.data()), cut.size()));
  EXPECT_FALSE(encodePng(RgbaImage{}));
}

TEST(PlatformDesktopIcons, JpegDecodesAndTruncatedJpegFailsCleanly) {
  auto jpg = std::filesystem::temp_directory_path() / "vexa-icons-test.jpg";
  if (std::system(("convert -size 8x4 xc:'#ff0000' " + jpg.string() + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "ImageMagick convert is not installed";
  auto decoded = decodeImageFile(jpg.string());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 8u);
  EXPECT_EQ(decoded->height, 4u);
  EXPECT_GT(px(*decoded, 3, 2)[0], 240);
  EXPECT_LT(px(*decoded, 3, 2)[1], 16);
  EXPECT_EQ(px(*decoded, 3, 2)[3], 255);
  std::ifstream in(jpg, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t cut : {std::size_t{4}, std::size_t{20}, bytes.size() / 2})
    (void)decodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), cut);  // refused or partial, never a crash
  std::filesystem::remove(jpg);
  EXPECT_FALSE(decodeImageFile(jpg.string()));
}

TEST(PlatformDesktopIcons, DrawScalesIntoTheRectangleWithABottomLeftOrigin) {
  auto bitmap = IconBitmap::make(64);
  ASSERT_TRUE(bitmap);
  // The lower half of the square (y from 0 to 32 upwards) is the bottom rows.
  bitmap->draw(solid(4, 2, 255, 0, 0), Rect{0, 0, 64, 32}, Interpolation::high);
  RgbaImage out = bitmap->image();
  EXPECT_EQ(px(out, 10, 10)[3], 0);    // top half untouched
  EXPECT_EQ(px(out, 10, 50)[0], 255);  // bottom half red
  EXPECT_EQ(px(out, 63, 63)[3], 255);
  EXPECT_FALSE(IconBitmap::make(0));
  bitmap->draw(solid(1, 1, 0, 0, 255), Rect{0, 0, 0, 10});  // no area: nothing drawn
  EXPECT_EQ(bitmap->image().rgba, out.rgba);
}

TEST(PlatformDesktopIcons, ThemeIconsByKindAndCustomIconsWin) {
  ThemeIconService service(ThemeIconService::systemThemes());
  auto tmp = std::filesystem::temp_directory_path() / "vexa-icons-test";
  std::filesystem::create_directories(tmp);
  EXPECT_EQ(service.iconNames(tmp.string()).front(), "folder");
  std::ofstream(tmp / "a.png") << "x";
  auto names = service.iconNames((tmp / "a.png").string());
  EXPECT_EQ(names.front(), "image-png");
  EXPECT_NE(std::find(names.begin(), names.end(), "image-x-generic"), names.end());
  std::ofstream(tmp / "app.desktop") << "[Desktop Entry]\nName=A\nIcon=my-app\n";
  EXPECT_EQ(service.iconNames((tmp / "app.desktop").string()).front(), "my-app");

  RgbaImage folder = service.iconForFile(tmp.string());
  EXPECT_GT(folder.width, 0u);
  EXPECT_GT(service.iconForFile("/no/such/path").width, 0u);

  EXPECT_FALSE(service.setIcon(solid(2, 2, 1, 2, 3), "/no/such/path"));
  EXPECT_FALSE(service.setIcon(RgbaImage{}, tmp.string()));
  ASSERT_TRUE(service.setIcon(solid(2, 2, 1, 2, 3), tmp.string() + "/"));
  RgbaImage custom = service.iconForFile(tmp.string());
  EXPECT_EQ(custom.width, 2u);
  EXPECT_EQ(px(custom, 1, 1)[2], 3);
  std::filesystem::remove_all(tmp);
}

}  // namespace
}  // namespace platform::desktop::icons
