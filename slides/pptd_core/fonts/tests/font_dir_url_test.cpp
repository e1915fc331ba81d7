#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/testing/scoped_env.hpp"
#include "pptd_core/fonts/font_dir.hpp"
#include "pptd_core/fonts/font_url.hpp"
#include "base/testing/temp_dir.hpp"

namespace pptd {
namespace {
namespace fs = std::filesystem;

using base::testing::ScopedEnv;

TEST(PptdAssetsFontUrl, BuildsEncodedCdnAddress) {
  {
    ScopedEnv base("PPTD_PRESET_FONT_CDN_BASE_URL", "https://cdn.test/");
    ScopedEnv prefix("PPTD_PRESET_FONT_CDN_PREFIX", "/a b/fonts/");
    EXPECT_EQ(preset_font_url("思源宋体"),
              "https://cdn.test/a%20b/fonts/%E6%80%9D%E6%BA%90%E5%AE%8B%E4%BD%93.ttf");
    EXPECT_EQ(preset_font_url("Noto Sans SC"), "https://cdn.test/a%20b/fonts/Noto%20Sans%20SC.ttf");
  }
  {
    ScopedEnv base("PPTD_PRESET_FONT_CDN_BASE_URL", " \t ");  // blank counts as unset
    ScopedEnv prefix("PPTD_PRESET_FONT_CDN_PREFIX", nullptr);
    EXPECT_EQ(preset_font_url("Liter"),
              std::string(kDefaultFontCdnBaseUrl) + "/" + std::string(kDefaultFontCdnPrefix) + "/Liter.ttf");
  }
}

TEST(PptdAssetsFontUrl, PercentEncodingAndDecoding) {
  EXPECT_EQ(percent_encode_segment("Az09-._~ /+%"), "Az09-._~%20%2F%2B%25");
  EXPECT_EQ(percent_encode_segment(""), "");
  struct Case {
    const char* in;
    bool plus;
    const char* out;
  };
  const Case cases[] = {
      {"100%", false, "100%"},
      {"a%2Bb+c", true, "a+b c"},
      {"a%2Bb+c", false, "a+b+c"},
      {"%zz", false, "%zz"},
      {"%2", false, "%2"},
      {"%4a%4A", false, "JJ"},
      {"%FF", false, "\xEF\xBF\xBD"},
      {"%E6%80%9D", false, "思"},
      {"%E6%80", false, "\xEF\xBF\xBD"},
      {"%%41", false, "%A"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in, c.plus), c.out) << c.in;
  EXPECT_TRUE(has_path_separator("a/b"));
  EXPECT_TRUE(has_path_separator("a\\b"));
  EXPECT_FALSE(has_path_separator("a.ttf"));
}

class PptdAssetsFontDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "dir");
    std::ofstream(root_ / "file") << "x";
  }
  base::testing::TempDir root_{"pptd-fontdir-"};
};

TEST_F(PptdAssetsFontDirTest, ResolveFallsBackInOrder) {
  std::vector<std::string> warnings;
  auto warn = [&](const std::string& m) { warnings.push_back(m); };
  const std::string dir = (root_ / "dir").string();
  const std::string file = (root_ / "file").string();

  {
    ScopedEnv env("VEXA_SLIDES_FONTS_DIR", ("  " + dir + "\n").c_str());
    EXPECT_EQ(resolve_font_dir(dir, warn), fs::path(dir));
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(resolve_font_dir(file, warn), fs::path(dir));  // trimmed variable
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "字体目录 " + file + " 不是有效目录，忽略");
    EXPECT_EQ(default_font_dir(), fs::path(dir));
  }
  // Nothing valid and no "fonts" beside the test binary.
  const auto beside = executable_path()->parent_path() / "fonts";
  ASSERT_FALSE(fs::exists(beside));
  {
    ScopedEnv env("VEXA_SLIDES_FONTS_DIR", "   ");
    EXPECT_EQ(resolve_font_dir(std::nullopt, warn), std::nullopt);
    EXPECT_EQ(default_font_dir(), beside);
  }
  {
    ScopedEnv env("VEXA_SLIDES_FONTS_DIR", file.c_str());
    EXPECT_EQ(resolve_font_dir(std::nullopt, warn), std::nullopt);
    EXPECT_EQ(default_font_dir(), fs::path(file));  // nothing is tested on disk
  }
  {
    ScopedEnv env("VEXA_SLIDES_FONTS_DIR", "\xff\xfe");  // not valid text: unset
    EXPECT_EQ(default_font_dir(), beside);
  }
}

}  // namespace
}  // namespace pptd
