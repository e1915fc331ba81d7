#include <gtest/gtest.h>

#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/fonts/font_families.hpp"

namespace pptd {
namespace {

FontFamilySet collect(std::string_view yaml) {
  auto doc = parse_yaml(yaml);
  EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error());
  FontFamilySet set;
  if (doc.ok()) collect_font_families(*doc, set);
  return set;
}

TEST(PptdAssetsFontFamilies, CollectsFromKeysAndCss) {
  struct Case {
    const char* yaml;
    FontFamilySet expect;
  };
  const Case cases[] = {
      {R"(fontFamily: "Arial, 'Noto Sans SC',  ")", {"Arial", "Noto Sans SC"}},
      {"fontFamily: {latin: Calibri, ea: 等线}", {"Calibri", "等线"}},
      {R"(fontFamily: {latin: "A, B"})", {"A, B"}},
      {"fontFamily: {ea: !x 等线, other: Z}", {"等线"}},
      {R"(text: '<span style="font-family:&quot;Long Cang&quot;">x</span>')", {"Long Cang"}},
      {R"(text: '<span style="FONT-FAMILY: Liter">x</span>')", {"Liter"}},
      {"text: 'font-family: Liter, Coda; color: red'", {"Liter", "Coda"}},
      {R"(text: "font-family: 'Liter', Coda;")", {"Liter"}},
      {R"(text: "font-family:A;font-family:B ,C")", {"A", "B", "C"}},
      {R"(text: "x&#39;font-family:&#39;Q&#39;, R")", {"Q"}},
      {"[{fontFamily: MiSans}, {fontFamily: '  MiSans '}, {fontFamily: misans}]", {"MiSans", "misans"}},
      {"{a: {b: [{c: {fontFamily: Deep}}]}}", {"Deep"}},
      {"fontFamily: !tag Tagged", {}},
      {"fontFamily: [A, B]", {}},
      {"{fontFamily: 12, a: null, b: 3, c: 'font-famil'}", {}},
      {"text: !t 'font-family: Seen'", {"Seen"}},
      {"tagged: !t {fontFamily: Hidden}", {}},
      {"!t fontFamily: KeyTag", {"KeyTag"}},
      {"fontFamily: \"'\\\"\"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(collect(c.yaml), c.expect) << c.yaml;
}

TEST(PptdAssetsFontFamilies, CleaningAndOrder) {
  EXPECT_EQ(trim_quotes(R"("'Arial'")"), "Arial");
  EXPECT_EQ(trim_quotes(" 'A' "), " 'A' ");  // white space is not touched
  FontFamilySet set;
  add_font_family_name(" ' Arial ' ", set);
  add_font_family_name("\u3000\"\"", set);
  add_font_family_name("Zed", set);
  add_font_family_name("宋体", set);
  EXPECT_EQ(set, (FontFamilySet{"Arial", "Zed", "宋体"}));
  EXPECT_EQ(*set.rbegin(), "宋体");  // byte order: UTF-8 lead bytes sort after ASCII
}

}  // namespace
}  // namespace pptd
