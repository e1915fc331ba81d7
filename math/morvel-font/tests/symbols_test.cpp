#include "morvel-font/symbols.hpp"

#include <gtest/gtest.h>

namespace morvel {
namespace {

TEST(MorvelSymbols, FontNames) {
  EXPECT_EQ(font_id_from_name("Main-Regular"), 7);
  EXPECT_EQ(font_id_from_name("main-regular"), kNoFont);
  EXPECT_EQ(font_id_from_name("Caligraphic-Bold"), kNoFont);
  EXPECT_EQ(font_name(21), "Emoji-Fallback");
}

TEST(MorvelSymbols, LookupBasics) {
  auto eq = lookup_symbol(Mode::math, "\\equiv");
  ASSERT_TRUE(eq);
  EXPECT_EQ(eq->group, AtomGroup::rel);
  EXPECT_EQ(eq->code_point, 0x2261u);
  EXPECT_FALSE(lookup_symbol(Mode::text, "\u2261"));
  EXPECT_EQ(lookup_symbol(Mode::math, "\u2261")->name, "\\equiv");
}

}  // namespace
}  // namespace morvel
