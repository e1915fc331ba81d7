// Insert-replace, swap-remove, deep copies and the converter's equality.

#include <gtest/gtest.h>

#include <cmath>

#include "pptd_core/document/yaml_value_ops.hpp"

namespace pptd {
namespace {

YamlValue S(const char* s) { return YamlValue::string(s); }
YamlValue U(std::uint64_t u) { return YamlValue::number(YamlNumber::from_unsigned(u)); }
YamlValue F(double d) { return YamlValue::number(YamlNumber::from_float(d)); }

TEST(YamlValueOps, InsertAndRemoveKeepPositions) {
  YamlValue m = YamlValue::mapping();
  EXPECT_FALSE(yaml_mapping_insert(m, "a", U(1)));
  EXPECT_FALSE(yaml_mapping_insert(m, "b", U(2)));
  EXPECT_FALSE(yaml_mapping_insert(m, "c", U(3)));
  auto old = yaml_mapping_insert(m, "a", U(9));
  ASSERT_TRUE(old);
  EXPECT_EQ(*old, U(1));
  EXPECT_EQ(m.pairs()[0].key, S("a"));
  EXPECT_EQ(m.pairs()[0].value, U(9));
  auto removed = yaml_mapping_remove(m, "a");
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, U(9));
  ASSERT_EQ(m.pairs().size(), 2u);
  EXPECT_EQ(m.pairs()[0].key, S("c"));  // the last pair moved into the gap
  EXPECT_EQ(m.pairs()[1].key, S("b"));
  EXPECT_FALSE(yaml_mapping_remove(m, "zz"));
  YamlValue not_map = S("x");
  EXPECT_FALSE(yaml_mapping_insert(not_map, "a", U(1)));
  EXPECT_EQ(not_map, S("x"));
}

TEST(YamlValueOps, CloneIsIndependent) {
  YamlValue m = YamlValue::mapping();
  m.set("list", YamlValue::sequence({S("a"), YamlValue::mapping()}));
  YamlValue copy = clone_yaml_value(m);
  copy.find("list")->items()[1].set("k", U(1));
  copy.find("list")->items()[0] = S("b");
  EXPECT_EQ(m.find("list")->items()[0], S("a"));
  EXPECT_TRUE(m.find("list")->items()[1].pairs().empty());
}

TEST(YamlValueOps, EqualityRules) {
  YamlValue ab = YamlValue::mapping(), ba = YamlValue::mapping();
  ab.set("a", U(1));
  ab.set("b", F(std::nan("")));
  ba.set("b", F(std::nan("")));
  ba.set("a", U(1));
  EXPECT_TRUE(yaml_values_equal(ab, ba));
  EXPECT_FALSE(yaml_values_equal(U(1), F(1)));
  EXPECT_TRUE(yaml_values_equal(F(0.0), F(-0.0)));
  EXPECT_TRUE(yaml_values_equal(YamlValue::tagged("!x", U(1)), YamlValue::tagged("x", U(1))));
  EXPECT_FALSE(yaml_values_equal(YamlValue::tagged("!x", U(1)), YamlValue::tagged("!y", U(1))));
  EXPECT_FALSE(yaml_values_equal(YamlValue::sequence({U(1)}), YamlValue::sequence({U(1), U(1)})));
  YamlValue extra = ab;
  extra.set("c", YamlValue::null());
  EXPECT_FALSE(yaml_values_equal(ab, extra));
  EXPECT_TRUE(yaml_values_equal(YamlValue::null(), YamlValue::null()));
  EXPECT_FALSE(yaml_values_equal(YamlValue::null(), YamlValue::boolean(false)));
}

// A value holds one form at a time: taking a part of itself, or another kind, in its
// place leaves no trace of what it was, and copies never share their parts.
TEST(YamlValueOps, AssignmentReplacesTheWholeValue) {
  YamlValue tagged = YamlValue::tagged("!t", YamlValue::sequence({S("in"), U(1)}));
  YamlValue seq = YamlValue::sequence({tagged, S("after")});
  seq = seq.items()[0];  // a copy of its own first item
  ASSERT_TRUE(seq.is_tagged());
  EXPECT_EQ(seq.tag(), "!t");
  EXPECT_EQ(seq, tagged);
  seq = std::move(seq.tagged_value());  // its own inner value, moved
  ASSERT_TRUE(seq.is_sequence());
  EXPECT_EQ(seq, YamlValue::sequence({S("in"), U(1)}));

  YamlValue copy = tagged;
  copy.untagged().items()[0] = U(7);
  EXPECT_EQ(tagged.untagged().items()[0], S("in"));
  YamlValue moved = std::move(copy);
  EXPECT_EQ(moved.untagged().items()[0], U(7));

  // Another kind in its place: no text, items or pairs of the old one show.
  YamlValue v = YamlValue::string("text");
  v = YamlValue::number(YamlNumber::from_signed(-2));
  EXPECT_EQ(v.as_string(), "");
  EXPECT_EQ(v.as_number().i, -2);
  v = YamlValue::mapping();
  v.set("k", S("x"));
  EXPECT_TRUE(v.items().empty());
  v = YamlValue::boolean(true);
  EXPECT_TRUE(v.pairs().empty());
  EXPECT_EQ(v.as_number(), YamlNumber{});
  EXPECT_TRUE(v.as_bool());
}

}  // namespace
}  // namespace pptd
