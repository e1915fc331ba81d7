// The system Unicode search against a private fontconfig configuration that
// lists one folder holding DejaVu Sans only. Each search runs once per process,
// so this file has a binary of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "morvel-unicode-font/fallback_fonts.hpp"
#include "morvel-unicode-font/system_fonts.hpp"

namespace morvel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBuiltinCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

TEST(MorvelUnicodeFontSearch, FindsTheSystemFontsInLocaleOrder) {
  const base::testing::TempDir dir("morvel-fc-");
  fs::create_directories(dir / "fonts");
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "fonts" / "DejaVuSans.ttf");
  std::ofstream(dir / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << (dir / "fonts").string()
                                     << "</dir><cachedir>" << (dir / "cache").string() << "</cachedir></fontconfig>\n";
  base::testing::ScopedEnv config("FONTCONFIG_FILE", (dir / "fonts.conf").c_str());
  base::testing::ScopedEnv variable(kUnicodeFontVariable, (dir / "absent.ttf").c_str());
  base::testing::ScopedEnv a("LANGUAGE", nullptr), b("LC_ALL", nullptr), c("LC_MESSAGES", nullptr),
      d("LANG", "de_DE.UTF-8");

  const auto [cls, candidates] = system_fallback_fonts();
  EXPECT_EQ(cls, ScriptClass::Latin);
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0].family, "DejaVu Sans");

  // Eight threads arrive together at the first use: each search runs once.
  ::testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  std::vector<FallbackFont> found(8);
  for (std::size_t i = 0; i < 8; ++i)
    threads.emplace_back([&found, i] {
      found[i] = i % 2 ? unicode_font() : system_unicode_font();  // the variable names no font: the search runs
      emoji_font();
    });
  for (auto& t : threads) t.join();
  const auto unicode = unicode_font();
  const auto system = system_unicode_font();
  const auto emoji = emoji_font();
  const std::string err = ::testing::internal::GetCapturedStderr();
  for (std::size_t i = 0; i < 8; ++i) {
    ASSERT_TRUE(found[i]);
    EXPECT_EQ(found[i]->bytes, (i % 2 ? unicode : system)->bytes);
  }
  ASSERT_TRUE(unicode);
  ASSERT_TRUE(system);
  EXPECT_FALSE(emoji);  // silently absent
  if (fs::exists(kBuiltinCjk)) {
    EXPECT_EQ(err, std::string("[morvel-unicode-font] found via builtin path: ") + kBuiltinCjk +
                       "#Noto Sans CJK SC\n[morvel-unicode-font] found via builtin path: " + kBuiltinCjk +
                       "#Noto Sans CJK SC\n");
  } else {
    const std::string line =
        "[morvel-unicode-font] found via system-fonts: " + (dir / "fonts" / "DejaVuSans.ttf").string() + " (Latin)\n";
    EXPECT_EQ(err, line + line);  // each accessor searches on its own first call
    EXPECT_EQ(unicode->face_index, 0u);
  }
}

}  // namespace
}  // namespace morvel
