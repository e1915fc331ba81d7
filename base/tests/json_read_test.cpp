#include "base/json_read.hpp"

#include <gtest/gtest.h>

namespace json = base::json;

namespace {
json::Json parsed(std::string_view text) {
  auto r = json::parse(text);
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? *r : json::Json();
}
}  // namespace

TEST(JsonRead, ParseRefusesNonFiniteNumbersAndBadText) {
  EXPECT_FALSE(json::parse(R"({"scroll":{"x":1e400}})").ok());
  EXPECT_FALSE(json::parse(R"([-1e999])").ok());
  EXPECT_FALSE(json::parse("NaN").ok());
  EXPECT_FALSE(json::parse("{\"a\":\"\xFF\"}").ok());
  EXPECT_FALSE(json::parse("{} x").ok());
  EXPECT_TRUE(json::parse("1.7976931348623157e308").ok());
  // Deep nesting must not exhaust the stack: refused with a reason, without recursing.
  auto deep = json::parse(std::string(200000, '[') + std::string(200000, ']'));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error(), "invalid JSON: arrays and objects nest deeper than 512 levels");
}

TEST(JsonRead, NestingIsBoundedAtTheLimitAndStringsDoNotCount) {
  const auto nested = [](std::size_t levels, const char* open, const char* close, const char* inner) {
    std::string s;
    for (std::size_t i = 0; i < levels; ++i) s += open;
    s += inner;
    for (std::size_t i = 0; i < levels; ++i) s += close;
    return s;
  };
  const std::size_t limit = json::kMaxNestingDepth;
  struct Case { std::string text; bool ok; };
  const Case cases[] = {
      {nested(limit, "[", "]", ""), true},
      {nested(limit + 1, "[", "]", ""), false},
      {nested(limit, "{\"a\":", "}", "1"), true},
      {nested(limit + 1, "{\"a\":", "}", "1"), false},
      {nested(limit / 2, "{\"k\":[", "]}", "0"), true},
      {nested(limit / 2 + 1, "[{\"k\":", "}]", "0"), false},
      // Brackets inside strings, escaped quotes included, are text.
      {nested(limit, "[", "]", R"("[[[{{{\"[[[")"), true},
      {"[" + std::string(5000, '[') + "]", false},  // unbalanced and deep: refused either way
      {"[\"" + std::string(5000, '[') + "\"]", true},
      // Depth, not the count of brackets: siblings each at the limit pass.
      {"[" + nested(limit - 1, "[", "]", "") + "," + nested(limit - 1, "[", "]", "") + "]", true},
  };
  for (const auto& c : cases) EXPECT_EQ(json::parse(c.text).ok(), c.ok) << c.text.substr(0, 40) << "... " << c.text.size();
}

TEST(JsonRead, IntegerFieldsRefuseFractionsAndOutOfRange) {
  struct Case { const char* text; bool ok; int64_t value; };
  const Case cases[] = {
      {"7", true, 7}, {"-3", true, -3}, {"2.0", true, 2}, {"1e3", true, 1000},
      {"9223372036854775807", true, INT64_MAX}, {"-9223372036854775808", true, INT64_MIN},
      {"1.5", false, 0}, {"9223372036854775808", false, 0}, {"1e19", false, 0},
      {"-1e19", false, 0}, {"\"7\"", false, 0}, {"true", false, 0},
  };
  for (const auto& c : cases) {
    auto r = json::asInt(parsed(c.text));
    EXPECT_EQ(r.ok(), c.ok) << c.text;
    if (c.ok && r.ok()) {
      EXPECT_EQ(*r, c.value) << c.text;
    }
  }
  EXPECT_FALSE(json::asInt32(parsed("2147483648")).ok());
  EXPECT_TRUE(json::asUInt32(parsed("4294967295")).ok());
  EXPECT_FALSE(json::asUInt32(parsed("-1")).ok());
}

TEST(JsonRead, OptionalNullIsAbsentRequiredNullFails) {
  auto doc = parsed(R"({"a":null,"b":"x","n":1.5,"list":["p",3]})");
  json::ObjectReader r(doc);
  EXPECT_FALSE(r.optString("a"));
  EXPECT_FALSE(r.optString("missing"));
  EXPECT_EQ(r.optString("b"), "x");
  EXPECT_EQ(r.optDouble("n"), 1.5);
  EXPECT_TRUE(r.ok());
  r.reqString("a");
  EXPECT_EQ(r.error(), "a: required value is null");

  json::ObjectReader missing(doc);
  missing.reqBool("gone");
  EXPECT_EQ(missing.error(), "gone: required key is missing");

  json::ObjectReader wrong(doc);
  wrong.optInt("n");
  EXPECT_EQ(wrong.error(), "n: expected an integer, found a fractional number");

  json::ObjectReader list(doc);
  list.optStringArray("list");
  EXPECT_EQ(list.error(), "list[1]: expected a string, found a number");

  json::ObjectReader notObject(parsed("[1]"));
  EXPECT_FALSE(notObject.ok());
}

TEST(JsonRead, NestedErrorsCarryTheKeyPath) {
  struct Inner { int32_t pid = 0; };
  auto decodeInner = [](const json::Json& v) -> base::Result<Inner> {
    json::ObjectReader r(v);
    Inner in;
    in.pid = r.optInt32("pid").value_or(0);
    if (!r.ok()) return r.failure();
    return in;
  };
  auto doc = parsed(R"({"target":{"pid":4294967296}})");
  json::ObjectReader r(doc);
  r.optObject("target", decodeInner);
  EXPECT_EQ(r.error(), "target.pid: number out of range");

  auto doc2 = parsed(R"({"target":"x"})");
  json::ObjectReader r2(doc2);
  r2.reqObject("target", decodeInner);
  EXPECT_EQ(r2.error(), "target: expected an object, found a string");
}
