// The tables against the embedded faces themselves: every measured character is
// in its face's character map, and every symbol draws a character that a face of
// its family holds.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <set>
#include <string>
#include <utility>

#include "morvel-font/font_metrics.hpp"
#include "morvel-font/font_metrics_data.hpp"
#include "morvel-font/symbols.hpp"
#include "morvel-katex-fonts/katex_fonts.hpp"

namespace morvel {
namespace {

class morvel_font_faces : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&lib_), 0); }
  void TearDown() override { FT_Done_FreeType(lib_); }

  std::set<std::uint32_t> cmap(std::string_view face) {
    std::set<std::uint32_t> out;
    auto bytes = embedded_font_file("KaTeX_" + std::string(face) + ".ttf");
    EXPECT_TRUE(bytes) << face;
    if (!bytes) return out;
    FT_Face f = nullptr;
    EXPECT_EQ(FT_New_Memory_Face(lib_, bytes->data(), static_cast<FT_Long>(bytes->size()), 0, &f), 0);
    if (!f) return out;
    FT_UInt gid = 0;
    for (FT_ULong c = FT_Get_First_Char(f, &gid); gid != 0; c = FT_Get_Next_Char(f, c, &gid))
      out.insert(static_cast<std::uint32_t>(c));
    FT_Done_Face(f);
    return out;
  }

  FT_Library lib_ = nullptr;
};

TEST_F(morvel_font_faces, EveryMeasuredCharacterIsInItsFace) {
  // Fraktur-Bold's map lacks the alternate t that its TeX font (and Fraktur-Regular)
  // has; it is measured all the same.
  const std::set<std::pair<FontId, std::uint32_t>> not_in_map = {{3, 0xE306}};
  // Characters of the maps left unmeasured, besides the Unicode spaces U+2002..U+200A
  // of the two upright Main faces.
  std::set<std::pair<FontId, std::uint32_t>> want_unmeasured = {
      {6, 0x210F}, {17, 0xE154}, {18, 0x7F}};
  for (std::uint32_t c : {0x2026, 0x21A9, 0x21AA, 0x21CC, 0x2245, 0x2250, 0x22A8, 0x22C8,
                          0x22EE, 0x22EF, 0x22F1, 0x27F5, 0x27F6, 0x27F7, 0x27F8, 0x27F9,
                          0x27FA, 0x27FC})
    want_unmeasured.insert({4, c});
  std::set<std::pair<FontId, std::uint32_t>> unmeasured;
  for (FontId f = 0; f < kKatexFaceCount; ++f) {
    const auto chars = cmap(font_name(f));
    for (const MetricRecord& r : kFaceMetrics[f])
      EXPECT_TRUE(chars.count(r.code_point) || not_in_map.count({f, r.code_point}))
          << font_name(f) << " " << std::hex << r.code_point;
    std::size_t spaces = 0;
    for (std::uint32_t c : chars) {
      if (char_metrics(f, c)) continue;
      if (c >= 0x2002 && c <= 0x200A)
        ++spaces;
      else
        unmeasured.insert({f, c});
    }
    const bool main_upright = f == 4 || f == 7;
    EXPECT_EQ(spaces, main_upright ? 7u : 0u) << font_name(f);
  }
  EXPECT_EQ(unmeasured, want_unmeasured);
  for (const auto& [f, c] : not_in_map) {
    EXPECT_TRUE(char_metrics(f, c)) << std::hex << c;
    EXPECT_FALSE(cmap(font_name(f)).count(c)) << std::hex << c;
  }
}

TEST_F(morvel_font_faces, EverySymbolDrawsACharacterOfItsFamily) {
  const auto main = cmap("Main-Regular");
  const auto italic = cmap("Math-Italic");
  const auto size1 = cmap("Size1-Regular");
  const auto ams = cmap("AMS-Regular");
  // Characters no KaTeX face holds; they are drawn from the fallback faces.
  const std::set<std::uint32_t> fallback = {0x22B6, 0x22B7, 0xB7,   0xF0,  0x222F,
                                            0x2230, 0xD0,   0xDE,   0xFE};
  int checked = 0;
  for (const SymbolRecord& r : symbol_table()) {
    if (r.code_point == kNoCodePoint || fallback.count(r.code_point)) continue;
    const bool held = r.ams ? ams.count(r.code_point) > 0
                            : main.count(r.code_point) || italic.count(r.code_point) ||
                                  size1.count(r.code_point);
    EXPECT_TRUE(held) << r.name << " " << std::hex << r.code_point;
    ++checked;
  }
  EXPECT_EQ(checked, 1880 - 13);
}

}  // namespace
}  // namespace morvel
