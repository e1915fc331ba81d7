#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "base/testing/private_session.hpp"
#include "base/testing/temp_dir.hpp"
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
  const base::testing::TempDir tmp("vexa-icons-test-");
  auto jpg = tmp / "red.jpg";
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
  const base::testing::TempDir tmp("vexa-icons-test-");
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
}

// Custom icons live in the file metadata of a private session (its own bus, metadata
// service and data folder), where other processes and file managers read them.
[[maybe_unused]] auto* const session = ::testing::AddGlobalTestEnvironment(new base::testing::PrivateSession);

class PlatformDesktopCustomIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    using base::testing::PrivateSession;
    if (!PrivateSession::skip().empty()) GTEST_SKIP() << PrivateSession::skip();
    if (!base::testing::on_path("gio") || !std::filesystem::exists("/usr/share/dbus-1/services/org.gtk.vfs.Metadata.service"))
      GTEST_SKIP() << "gio or the gvfs metadata service is not installed";
    root = PrivateSession::root();
  }
  // What another process reads: `gio info` for the attribute.
  static std::string attributeSeenByGio(const std::filesystem::path& item) {
    std::string out;
    if (FILE* p = ::popen(("gio info -a metadata::custom-icon '" + item.string() + "' 2>/dev/null").c_str(), "r")) {
      char buf[512];
      while (std::fgets(buf, sizeof buf, p)) out += buf;
      ::pclose(p);
    }
    const std::string key = "metadata::custom-icon: ";
    auto at = out.find(key);
    if (at == std::string::npos) return "";
    return out.substr(at + key.size(), out.find('\n', at) - at - key.size());
  }
  std::vector<std::filesystem::path> storedImages() const {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root / "data/vexa/folder-icons", ec)) out.push_back(e.path());
    return out;
  }
  std::filesystem::path root;
};

TEST_F(PlatformDesktopCustomIcons, StoredInTheFileMetadataAndSeenByOtherProcesses) {
  auto folder = root / "folder";
  auto other = root / "other.txt";
  std::filesystem::create_directories(folder);
  std::ofstream(other) << "text";
  ThemeIconService service({});
  EXPECT_FALSE(service.setIcon(solid(2, 2, 1, 2, 3), (root / "missing").string()));
  EXPECT_FALSE(service.setIcon(RgbaImage{}, folder.string()));
  EXPECT_EQ(attributeSeenByGio(folder), "");

  ASSERT_TRUE(service.setIcon(solid(2, 2, 1, 2, 3), folder.string() + "/"));
  auto images = storedImages();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].extension(), ".png");
  EXPECT_EQ(attributeSeenByGio(folder), "file://" + images[0].string());
  // A service of its own (nothing kept in memory) reads it from the metadata.
  RgbaImage custom = ThemeIconService({}).iconForFile(folder.string());
  ASSERT_EQ(custom.width, 2u);
  EXPECT_EQ(px(custom, 1, 1)[2], 3);

  // The same image on another item is stored once; a new one replaces the folder's.
  ASSERT_TRUE(service.setIcon(solid(2, 2, 1, 2, 3), other.string()));
  EXPECT_EQ(storedImages().size(), 1u);
  EXPECT_EQ(attributeSeenByGio(other), "file://" + images[0].string());
  ASSERT_TRUE(service.setIcon(solid(3, 1, 9, 9, 9), folder.string()));
  EXPECT_EQ(storedImages().size(), 2u);
  EXPECT_EQ(service.iconForFile(folder.string()).width, 3u);
  EXPECT_EQ(service.iconForFile(other.string()).width, 2u);
}

TEST_F(PlatformDesktopCustomIcons, IconsSetByAFileManagerAreRead) {
  auto folder = root / "by-hand";
  std::filesystem::create_directories(folder);
  auto png = encodePng(solid(5, 4, 200, 0, 0));
  ASSERT_TRUE(png);
  std::ofstream(root / "hand.png", std::ios::binary) << *png;
  ASSERT_EQ(std::system(("gio set '" + folder.string() + "' metadata::custom-icon 'file://" + (root / "hand.png").string() +
                         "'").c_str()),
            0);
  RgbaImage icon = ThemeIconService({}).iconForFile(folder.string());
  EXPECT_EQ(icon.width, 5u);
  EXPECT_EQ(px(icon, 0, 0)[0], 200);
  // An icon file that went away leaves the theme's icon.
  std::filesystem::remove(root / "hand.png");
  EXPECT_NE(ThemeIconService({}).iconForFile(folder.string()).width, 5u);
}

}  // namespace
}  // namespace platform::desktop::icons
