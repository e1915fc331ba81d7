#include "morvel-types/color.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvel {
namespace {

TEST(morvel_types_named_color, KnownNamesInAnyCase) {
  struct Case {
    std::string name;
    Color want;
  };
  const Case cases[] = {
      {"red", {1, 0, 0, 1}},
      {"Red", {1, 0, 0, 1}},
      {"RED", {1, 0, 0, 1}},
      {"green", {0, 0.502f, 0, 1}},  // not the full green
      {"lime", {0, 1, 0, 1}},
      {"cyan", {0, 1, 1, 1}},
      {"aqua", {0, 1, 1, 1}},
      {"grey", {0.502f, 0.502f, 0.502f, 1}},
      {"pink", {1, 0.753f, 0.796f, 1}},
      {"brown", {0.647f, 0.165f, 0.165f, 1}},
      {"Magenta", {1, 0, 1, 1}},
      {"transparent", {0, 0, 0, 0}},
      {"blac\u212A", {0, 0, 0, 1}},  // KELVIN SIGN lower-cases to "k"
  };
  for (const Case& c : cases) {
    auto got = named_color(c.name);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(morvel_types_named_color, UnknownTextsGiveNothing) {
  for (const char* name : {" red", "red ", "darkblue", "gold", "", "#ff0000", "r\xff"})
    EXPECT_FALSE(named_color(name)) << name;
}

TEST(morvel_types_named_color, TableHoldsTwentyThreeNames) {
  int found = 0;
  for (const char* name :
       {"red", "lime", "blue", "navy", "aqua", "cyan", "gray", "grey", "pink", "teal", "green",
        "olive", "white", "black", "brown", "maroon", "silver", "orange", "yellow", "purple",
        "fuchsia", "magenta", "transparent"})
    found += named_color(name).has_value();
  EXPECT_EQ(found, 23);
}

}  // namespace
}  // namespace morvel
