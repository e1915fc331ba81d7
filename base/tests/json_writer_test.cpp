#include "base/json_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>

using base::json::Value;

TEST(JsonWriter, ByteExactCompactOutput) {
  Value v = Value::object();
  v.set("url", "https://a.example/x?q=1");
  v.set("text", "caf\xC3\xA9 \"q\" \\ \n\t\x01\x7F");
  v.set("n", 3.0).set("f", 0.25).set("i", int64_t{-7}).set("b", false).set("z", nullptr);
  v.set("list", Value::stringArray({"a", ""}));
  v.set("empty", Value::object());
  auto out = base::json::write(v);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(*out,
            "{\"url\":\"https:\\/\\/a.example\\/x?q=1\",\"text\":\"caf\xC3\xA9 \\\"q\\\" \\\\ \\n\\t\\u0001\x7F\","
            "\"n\":3,\"f\":0.25,\"i\":-7,\"b\":false,\"z\":null,\"list\":[\"a\",\"\"],\"empty\":{}}");
}

TEST(JsonWriter, SortsKeysAtEveryLevelWhenAsked) {
  Value inner = Value::object();
  inner.set("b", 1).set("A", 2).set("a", 3);
  Value v = Value::object();
  v.set("zeta", inner).set("alpha", Value::array().push(inner));
  base::json::WriteOptions sorted;
  sorted.sortKeys = true;
  EXPECT_EQ(*base::json::write(v, sorted), R"({"alpha":[{"A":2,"a":3,"b":1}],"zeta":{"A":2,"a":3,"b":1}})");
  sorted.escapeSlashes = false;
  EXPECT_EQ(*base::json::write(Value("a/b"), sorted), "\"a/b\"");
}

TEST(JsonWriter, SetReplacesAndSetOptSkipsAbsent) {
  Value v = Value::object();
  v.set("k", 1).set("k", 2).setOpt("gone", std::optional<std::string>()).setOpt("here", std::optional<bool>(true));
  EXPECT_EQ(*base::json::write(v), R"({"k":2,"here":true})");
}

TEST(JsonWriter, NonFiniteNumberFailsTheWholeWrite) {
  Value scroll = Value::object();
  scroll.set("x", 0.0).set("y", HUGE_VAL);
  Value v = Value::object();
  v.set("browser", Value::object().set("scroll", scroll));
  auto out = base::json::write(v);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), "cannot encode a non-finite number at $.browser.scroll.y");
  EXPECT_FALSE(base::json::write(Value::array().push(std::nan(""))).ok());
}

TEST(JsonWriter, IllFormedUtf8IsRepairedNotPassedOn) {
  EXPECT_EQ(*base::json::write(Value(std::string("a\xFFz"))), "\"a\xEF\xBF\xBDz\"");
}
