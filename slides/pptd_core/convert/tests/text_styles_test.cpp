#include <gtest/gtest.h>

#include <cmath>

#include "pptd_core/convert/text_styles.hpp"
#include "pptd_core/convert/numbers.hpp"

namespace pptd::convert {
namespace {

YamlValue text(std::vector<std::pair<std::string, YamlValue>> content, std::string type = "text") {
  YamlValue c = YamlValue::mapping();
  c.set("text", YamlValue::string("<p>x</p>"));
  for (auto& [k, v] : content) c.set(k, v);
  YamlValue e = YamlValue::mapping();
  e.set("elementType", YamlValue::string(type));
  e.set("content", c);
  return e;
}

YamlValue str(const char* s) { return YamlValue::string(s); }
YamlValue num(double v) { return number_value(v); }
YamlValue flt(double v) { return YamlValue::number(YamlNumber::from_float(v)); }

std::string sig_of_content(const YamlValue& e) { return style_signature(*e.find("content")); }

TEST(PptdConvertTextStyles, GroupsAboveTheThresholdsBecomeStylesByFirstUse) {
  std::vector<YamlValue> page1, page2;
  // Page 1: two of the later style, then a lone one-key style.
  for (int i = 0; i < 2; ++i) page1.push_back(text({{"color", str("#333333")}, {"fontSize", num(18)}}));
  for (int i = 0; i < 9; ++i) page1.push_back(text({{"fontSize", num(12)}}));
  page2.push_back(text({{"color", str("#333333")}, {"fontSize", num(18)}}));
  page2.push_back(text({{"color", str("#333333")}, {"fontSize", flt(18)}}));           // float: another group
  page2.push_back(text({{"color", str("#333333")}, {"fontSize", num(18)}, {"bold", YamlValue::boolean(true)}}));
  YamlValue styled = text({{"color", str("#333333")}, {"fontSize", num(18)}, {"style", str("$x")}});
  page2.push_back(styled);
  for (int i = 0; i < 3; ++i) page2.push_back(text({{"italic", YamlValue::boolean(true)}, {"fontSize", num(9)}}));
  std::vector<std::vector<YamlValue>*> pages = {&page1, &page2};
  auto styles = collect_text_styles(pages);
  ASSERT_EQ(styles.size(), 2u);
  EXPECT_EQ(styles[0].first, "text1");
  EXPECT_EQ(style_signature(styles[0].second), "{\"color\":\"#333333\",\"fontSize\":18}");
  EXPECT_EQ(styles[1].first, "text2");
  EXPECT_EQ(style_signature(styles[1].second), "{\"fontSize\":9,\"italic\":true}");
  EXPECT_EQ(sig_of_content(page1[0]), "{\"text\":\"<p>x</p>\",\"style\":\"$text1\"}");
  EXPECT_EQ(sig_of_content(page1[5]), "{\"text\":\"<p>x</p>\",\"fontSize\":12}");  // nine are not enough
  EXPECT_EQ(sig_of_content(page2[1]), "{\"text\":\"<p>x</p>\",\"color\":\"#333333\",\"fontSize\":18.0}");
  EXPECT_EQ(page2[2].find("content")->find("style"), nullptr);
  EXPECT_EQ(page2[3], styled);
  EXPECT_EQ(page2[4].find("content")->find("style")->as_string(), "$text2");

  page1.push_back(text({{"fontSize", num(12)}}));  // the tenth
  std::vector<YamlValue> again = page1;
  std::vector<std::vector<YamlValue>*> one = {&again};
  auto second = collect_text_styles(one);
  ASSERT_EQ(second.size(), 1u);  // the styled ones are not counted again
  EXPECT_EQ(second[0].first, "text1");
  EXPECT_EQ(style_signature(second[0].second), "{\"fontSize\":12}");
}

TEST(PptdConvertTextStyles, OnlyTextElementsWithMappingContentCount) {
  std::vector<YamlValue> page;
  for (int i = 0; i < 3; ++i) page.push_back(text({{"color", str("#111111")}, {"bold", YamlValue::boolean(true)}}, "shape"));
  YamlValue bare = YamlValue::mapping();
  bare.set("elementType", str("text"));
  page.push_back(bare);
  std::vector<std::vector<YamlValue>*> pages = {&page};
  EXPECT_TRUE(collect_text_styles(pages).empty());
  EXPECT_EQ(style_signature(flt(std::nan(""))), "");

  // Styles holding a non-finite number cannot be told apart, so none is shared.
  std::vector<YamlValue> odd;
  for (int i = 0; i < 2; ++i) odd.push_back(text({{"color", str("#111111")}, {"fontSize", flt(std::nan(""))}}));
  odd.push_back(text({{"bold", YamlValue::boolean(true)}, {"fontSize", flt(INFINITY)}}));
  std::vector<std::vector<YamlValue>*> odd_pages = {&odd};
  EXPECT_TRUE(collect_text_styles(odd_pages).empty());
  EXPECT_EQ(odd[2].find("content")->find("style"), nullptr);
}

}  // namespace
}  // namespace pptd::convert
