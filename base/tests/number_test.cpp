#include "base/number.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Number, DoubleTextIsShortestAndIntegralWithoutFraction) {
  struct Case { double v; const char* text; };
  const Case cases[] = {
      {3.0, "3"}, {-0.0, "0"}, {150.4, "150.4"}, {0.1, "0.1"}, {-2.5, "-2.5"},
      {1e15, "1000000000000000"}, {9007199254740993.0, "9007199254740992"},
      {1e300, "1e+300"}, {5e-324, "5e-324"}, {0.30000000000000004, "0.30000000000000004"},
  };
  for (const auto& c : cases) {
    auto t = base::formatDouble(c.v);
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(*t, c.text);
    EXPECT_EQ(*base::parseDouble(*t), c.v);
  }
  EXPECT_FALSE(base::formatDouble(std::nan("")));
  EXPECT_FALSE(base::formatDouble(std::numeric_limits<double>::infinity()));
}

TEST(Number, ParsingTakesTheWholeText) {
  EXPECT_EQ(base::parseInt("-42"), -42);
  EXPECT_FALSE(base::parseInt("42 "));
  EXPECT_FALSE(base::parseInt(""));
  EXPECT_FALSE(base::parseInt("9223372036854775808"));
  EXPECT_EQ(base::parseUInt("18446744073709551615"), UINT64_MAX);
  EXPECT_FALSE(base::parseDouble("1.5x"));
}

TEST(Number, DoubleToIntegerConversionsAreChecked) {
  EXPECT_EQ(base::exactInt64(2.0), 2);
  EXPECT_FALSE(base::exactInt64(2.5));
  EXPECT_EQ(base::exactInt64(-9223372036854775808.0), INT64_MIN);
  EXPECT_FALSE(base::exactInt64(9223372036854775808.0));
  EXPECT_FALSE(base::exactInt64(std::nan("")));
  EXPECT_EQ(base::roundHalfAwayInt64(2.5), 3);
  EXPECT_EQ(base::roundHalfAwayInt64(-0.5), -1);
  EXPECT_FALSE(base::roundHalfAwayInt64(1e19));
  EXPECT_FALSE(base::roundHalfAwayInt64(-std::numeric_limits<double>::infinity()));
}

TEST(Number, HexDigitsOfEitherCase) {
  EXPECT_EQ(base::hexDigitValue('0'), 0);
  EXPECT_EQ(base::hexDigitValue('9'), 9);
  EXPECT_EQ(base::hexDigitValue('a'), 10);
  EXPECT_EQ(base::hexDigitValue('F'), 15);
  for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0'}) EXPECT_EQ(base::hexDigitValue(c), -1) << int(c);
}
