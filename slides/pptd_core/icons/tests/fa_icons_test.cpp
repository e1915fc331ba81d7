#include <gtest/gtest.h>

#include <map>

#include "pptd_core/icons/fa_icons.hpp"
#include "pptd_core/icons/fa_icons_data.hpp"

namespace pptd {
namespace {

TEST(PptdAssetsFaIcons, EmbeddedCounts) {
  EXPECT_EQ(kFaIconsJson.size(), 1'449'015u);
  const IconTable& t = load_icon_table();
  EXPECT_EQ(t.fas.size(), 1422u);
  EXPECT_EQ(t.far.size(), 169u);
  EXPECT_EQ(t.fab.size(), 550u);
  EXPECT_EQ(t.alias.size(), 613u);

  std::map<double, int> widths;
  std::size_t shortest = SIZE_MAX, longest = 0;
  for (const auto* set : {&t.fas, &t.far, &t.fab}) {
    for (const auto& [name, g] : *set) {
      EXPECT_EQ(g.height, 512) << name;
      ++widths[g.width];
      shortest = std::min(shortest, g.path.size());
      longest = std::max(longest, g.path.size());
      EXPECT_EQ(g.path.front(), 'M') << name;
      EXPECT_EQ(g.path.find_first_not_of("MmLlCcSsAaz0123456789.- "), std::string::npos) << name;
      EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos) << name;
    }
  }
  EXPECT_EQ(widths, (std::map<double, int>{{128, 2}, {192, 4}, {256, 13}, {320, 66}, {384, 216},
                                           {448, 425}, {512, 782}, {576, 371}, {640, 262}}));
  EXPECT_EQ(shortest, 48u);
  EXPECT_EQ(longest, 8888u);

  int only_fas = 0, fas_far = 0, only_fab = 0, all_three = 0;
  for (const auto& [alias, target] : t.alias) {
    EXPECT_FALSE(t.fas.count(alias) || t.far.count(alias) || t.fab.count(alias)) << alias;
    EXPECT_FALSE(t.alias.count(target)) << alias;
    const bool s = t.fas.count(target), r = t.far.count(target), b = t.fab.count(target);
    only_fas += s && !r && !b;
    fas_far += s && r && !b;
    only_fab += !s && !r && b;
    all_three += s && r && b;
  }
  EXPECT_EQ(only_fas, 474);
  EXPECT_EQ(fas_far, 102);
  EXPECT_EQ(only_fab, 35);
  EXPECT_EQ(all_three, 2);
  for (const auto& [name, g] : t.far) {
    ASSERT_TRUE(t.fas.count(name)) << name;
    EXPECT_NE(t.fas.at(name).path, g.path) << name;
  }
}

TEST(PptdAssetsFaIcons, Lookup) {
  const IconTuple* bolt = lookup_icon("fas", "bolt");
  ASSERT_NE(bolt, nullptr);
  EXPECT_EQ(lookup_icon("fas", "zap"), bolt);
  EXPECT_EQ(lookup_icon("far", "zap"), nullptr);
  EXPECT_EQ(lookup_icon("fas", "add"), lookup_icon("fas", "plus"));
  EXPECT_EQ(lookup_icon("fas", "ad"), lookup_icon("fas", "rectangle-ad"));
  EXPECT_NE(lookup_icon("fas", "house"), nullptr);
  EXPECT_EQ(lookup_icon("fab", "house"), nullptr);
  EXPECT_EQ(lookup_icon("FAS", "house"), nullptr);
  EXPECT_EQ(lookup_icon("fa", "house"), nullptr);
  EXPECT_EQ(lookup_icon("fas", "House"), nullptr);
  EXPECT_NE(lookup_icon("fab", "font-awesome"), nullptr);
  EXPECT_NE(lookup_icon("fab", "web-awesome"), nullptr);
  EXPECT_EQ(lookup_icon("far", "web-awesome"), nullptr);

  const IconTuple* book = lookup_icon("far", "address-book");
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->width, 512);
  EXPECT_EQ(book->height, 512);
  EXPECT_NE(book->path, lookup_icon("fas", "address-book")->path);
  const IconTuple* zero = lookup_icon("fas", "0");
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->width, 320);
  for (char d = '0'; d <= '9'; ++d) EXPECT_NE(lookup_icon("fas", std::string(1, d)), nullptr) << d;
}

TEST(PptdAssetsFaIcons, ReaderRules) {
  const std::string minimal = R"("fas":{"a":[1,2.5,"M0 0z"]},"far":{},"fab":{},"alias":{"b":"a"})";
  auto ok = parse_icon_table("{" + minimal + R"(,"extra":[1,{"x":2}]} )" "\n");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->fas.at("a").height, 2.5);
  EXPECT_EQ(ok->alias.at("b"), "a");

  auto later = parse_icon_table(R"({"fas":{"a":[1,1,"M1"],"a":[2,2,"M2"]},"far":{},"fab":{},"alias":{}})");
  ASSERT_TRUE(later.ok()) << later.error();
  EXPECT_EQ(later->fas.at("a").path, "M2");

  struct Bad {
    std::string text;
    std::string needle;
  };
  const Bad bad[] = {
      {R"({"fas":{},"far":{},"fab":{}})", "alias"},
      {"{" + minimal + R"(,"fab":{}})", "duplicate member `fab`"},
      {R"({"fas":{"a":[1,2]},"far":{},"fab":{},"alias":{}})", "fas:a"},
      {R"({"fas":{"a":[1,"2","M"]},"far":{},"fab":{},"alias":{}})", "fas:a"},
      {R"({"fas":{"a":[1,2,"M",4]},"far":{},"fab":{},"alias":{}})", "fas:a"},
      {R"({"fas":{},"far":{},"fab":{},"alias":{"x":1}})", "alias `x`"},
      {"{" + minimal + "} x", "parse error"},
      {"[]", "expected an object"},
  };
  for (const auto& b : bad) {
    auto r = parse_icon_table(b.text);
    ASSERT_FALSE(r.ok()) << b.text;
    EXPECT_NE(r.error().find(b.needle), std::string::npos) << r.error();
  }
}

}  // namespace
}  // namespace pptd
