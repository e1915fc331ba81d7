#include <gtest/gtest.h>

#include "morvel-layout/colors.hpp"

namespace morvel {
namespace {

constexpr Color kRed{1, 0, 0, 1};

TEST(MorvelLayoutColors, HexForms) {
  for (const char* text : {"#F00", "f00", "#ff0000", "FF0000"}) EXPECT_EQ(parse_hex_color(text), kRed) << text;
  EXPECT_EQ(parse_hex_color("#ff000080"), (Color{1, 0, 0, 128.0f / 255.0f}));
  EXPECT_EQ(parse_hex_color("#ff00"), (Color{1, 1, 0, 0}));
  for (const char* bad : {"#ff000", "#", "", "#gg0000", "#ff0000000"}) EXPECT_FALSE(parse_hex_color(bad)) << bad;
}

TEST(MorvelLayoutColors, ModelsAndOrderOfTrial) {
  struct Case {
    const char* text;
    std::optional<Color> expect;
  };
  const Case cases[] = {
      {"[rgb]2,0,0", Color{2, 0, 0, 1}},
      {"[RGB]300,0,0", Color{300.0f / 255.0f, 0, 0, 1}},
      {"[gray] 0.5 ", Color{0.5f, 0.5f, 0.5f, 1}},
      {"[cmyk]0,1,1,0", Color{1, 0, 0, 1}},
      {"[HTML]FF0000", kRed},
      {"[rgb]1,0", std::nullopt},
      {"[cmyk]0,1,1", std::nullopt},
      {"[Gray]0.5", std::nullopt},
      {"[gray", std::nullopt},
      {"Red", kRed},
      {"nonsense", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_color_spec(c.text), c.expect) << c.text;
  // "add" reads as hexadecimal first in a colour argument; a name wins in a box colour.
  EXPECT_EQ(parse_color_spec("add"), (Color{170.0f / 255, 221.0f / 255, 221.0f / 255, 1}));
  EXPECT_EQ(parse_color_spec("fff"), (Color{1, 1, 1, 1}));
  EXPECT_EQ(resolve_color("red"), kRed);
  EXPECT_EQ(resolve_color("#00f"), (Color{0, 0, 1, 1}));
  EXPECT_FALSE(resolve_color("[rgb]1,0,0"));
}

}  // namespace
}  // namespace morvel
