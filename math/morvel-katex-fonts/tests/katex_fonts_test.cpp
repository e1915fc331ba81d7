#include "morvel-katex-fonts/katex_fonts.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace morvel {
namespace {

TEST(morvel_katex_fonts, FontFilesHaveTheirExactSizes) {
  const std::pair<const char*, std::size_t> sizes[] = {
      {"KaTeX_AMS-Regular.ttf", 63632},         {"KaTeX_Caligraphic-Bold.ttf", 12368},
      {"KaTeX_Caligraphic-Regular.ttf", 12344}, {"KaTeX_Fraktur-Bold.ttf", 19584},
      {"KaTeX_Fraktur-Regular.ttf", 19572},     {"KaTeX_Main-Bold.ttf", 51336},
      {"KaTeX_Main-BoldItalic.ttf", 32968},     {"KaTeX_Main-Italic.ttf", 33580},
      {"KaTeX_Main-Regular.ttf", 53580},        {"KaTeX_Math-BoldItalic.ttf", 31196},
      {"KaTeX_Math-Italic.ttf", 31308},         {"KaTeX_SansSerif-Bold.ttf", 24504},
      {"KaTeX_SansSerif-Italic.ttf", 22364},    {"KaTeX_SansSerif-Regular.ttf", 19436},
      {"KaTeX_Script-Regular.ttf", 16648},      {"KaTeX_Size1-Regular.ttf", 12228},
      {"KaTeX_Size2-Regular.ttf", 11508},       {"KaTeX_Size3-Regular.ttf", 7588},
      {"KaTeX_Size4-Regular.ttf", 10364},       {"KaTeX_Typewriter-Regular.ttf", 27556},
  };
  for (const auto& [name, size] : sizes) {
    auto bytes = embedded_font_file(name);
    ASSERT_TRUE(bytes) << name;
    EXPECT_EQ(bytes->size(), size) << name;
    // A TrueType file starts with the sfnt version 1.0.
    ASSERT_GE(bytes->size(), 4u);
    EXPECT_EQ(std::memcmp(bytes->data(), "\0\1\0\0", 4), 0) << name;
  }
  EXPECT_EQ(embedded_font_files().size(), 22u);
}

TEST(morvel_katex_fonts, NoticeAndLicenceAreHeld) {
  auto notice = embedded_font_file("FONT_NOTICE.txt");
  auto ofl = embedded_font_file("OFL.txt");
  ASSERT_TRUE(notice);
  ASSERT_TRUE(ofl);
  const std::string licence(reinterpret_cast<const char*>(ofl->data()), ofl->size());
  EXPECT_NE(licence.find("SIL OPEN FONT LICENSE Version 1.1"), std::string::npos);
  const std::string text(reinterpret_cast<const char*>(notice->data()), notice->size());
  EXPECT_NE(text.find("OFL.txt"), std::string::npos);
}

TEST(morvel_katex_fonts, LookupIsByExactName) {
  for (const char* name : {"katex_main-regular.ttf", "Main-Regular", "KaTeX_Main-Regular.ttf ",
                           "KaTeX_Main-Regular.woff", ""})
    EXPECT_FALSE(embedded_font_file(name)) << name;
}

}  // namespace
}  // namespace morvel
