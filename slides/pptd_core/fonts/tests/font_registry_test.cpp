#include <gtest/gtest.h>

#include <set>

#include "pptd_core/fonts/font_registry.hpp"
#include "pptd_core/fonts/font_registry_data.hpp"

namespace pptd {
namespace {

TEST(PptdAssetsFontRegistry, EmbeddedTableShape) {
  EXPECT_EQ(kFontRegistryJson.size(), 5418u);
  const auto& entries = font_registry_entries();
  ASSERT_EQ(entries.size(), 24u);
  EXPECT_EQ(entries.front().value, "Liter");
  EXPECT_EQ(entries.back().value, "ZCOOL KuaiLe");
  std::set<std::string> ttfs;
  for (const auto& e : entries) {
    EXPECT_EQ(e.file, e.value + ".fntdata");
    ttfs.insert(e.ttf.substr(0, 2));
  }
  EXPECT_EQ(ttfs.size(), 24u);
  EXPECT_EQ(ttfs.count("16") + ttfs.count("17"), 0u);
  const auto* pixel = find_registry_font("精品点阵体");
  ASSERT_NE(pixel, nullptr);
  EXPECT_EQ(pixel->aliasList.at(0), "精品点阵体9\u00D79 1.6");
  EXPECT_EQ(pixel->ttf, "23-FusionPixel.ttf");
  EXPECT_EQ(pixel->family, "BoutiqueBitmap9x9 1.6");
}

TEST(PptdAssetsFontRegistry, LookupByAnyNameIgnoringCase) {
  struct Case {
    const char* name;
    const char* value;  // nullptr: no entry
  };
  const Case cases[] = {
      {"SimHei", "Noto Sans SC"},
      {"simhei", "Noto Sans SC"},
      {"SIMHEI", "Noto Sans SC"},
      {"黑体", "Noto Sans SC"},
      {"Source Han Serif CN VF", "思源宋体"},   // family
      {"source han serif cn vf", "思源宋体"},
      {"BoutiqueBitmap9x9 1.6 R", "精品点阵体"},  // embed
      {"精品点阵体9×9 1.6", "精品点阵体"},        // alias with U+00D7
      {"精品点阵体9x9 1.6", nullptr},             // ASCII x is not the same
      {"等线", "MiSans"},
      {"Noto Sans SC", "Noto Sans SC"},
      {"zcoolwenyiti", "站酷文艺体"},
      {"ZCOOLWENYITI", "站酷文艺体"},
      {"Hedvig Letters Sans", "HedvigLettersSans"},
      {"HedvigLetters Sans", nullptr},
      {"Jersey 15", "Jersey15"},
      {"Jersey15", "Jersey15"},  // value
      {"", nullptr},
      {" MiSans", nullptr},
  };
  for (const auto& c : cases) {
    const auto* e = find_registry_font(c.name);
    if (c.value == nullptr) {
      EXPECT_EQ(e, nullptr) << c.name;
    } else {
      ASSERT_NE(e, nullptr) << c.name;
      EXPECT_EQ(e->value, c.value) << c.name;
    }
  }
}

TEST(PptdAssetsFontRegistry, FullUnicodeLowerCasing) {
  EXPECT_EQ(lowercase_font_name("ÀRIAL Ω"), "àrial ω");
  EXPECT_EQ(lowercase_font_name("ＡＢ"), "ａｂ");  // full width stays full width
}

TEST(PptdAssetsFontSubstitutionTable, Rows) {
  EXPECT_EQ(font_substitutions().size(), 19u);
  int bold = 0;
  for (const auto& row : font_substitutions()) bold += row.bold;
  EXPECT_EQ(bold, 1);

  struct Case {
    const char* name;
    const char* target;  // nullptr: no row
    bool bold;
  };
  const Case cases[] = {
      {"arial", "Arimo", false},
      {"HELVETICA NEUE", "Arimo", false},
      {"Helvetica-Neue", nullptr, false},
      {"Times", "Tinos", false},
      {"TNR", "Tinos", false},
      {"times new roman", "Tinos", false},
      {"方正小标宋", "思源宋体", true},
      {"FZXIAOBIAOSONG-B05S", "思源宋体", true},
      {"宋体", "思源宋体", false},
      {"等线", "MiSans", false},
      {"Noto Sans SC", "Noto Sans SC", false},
      {"Microsoft YaHei", "MiSans", false},
      {"calibri", "Carlito", false},
      {"Calibri Light", "Carlito", false},
      {"cambria", "Caladea", false},
      {"Courier New", "Cousine", false},
      {"courier", "Cousine", false},
      {"Georgia", "Gelasio", false},
      {"仿宋_GB2312", "LXGW Bright", false},
      {"", nullptr, false},
      {"Arial ", nullptr, false},
  };
  for (const auto& c : cases) {
    const auto* row = find_font_substitution(c.name);
    if (c.target == nullptr) {
      EXPECT_EQ(row, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(row->target, c.target) << c.name;
    EXPECT_EQ(row->bold, c.bold) << c.name;
    EXPECT_TRUE(family_matches_entry(*row, c.name));
  }
  // "Noto Sans SC" is the row of "思源黑体", whose target is itself a registry value.
  EXPECT_EQ(find_font_substitution("Noto Sans SC")->name, "思源黑体");
  EXPECT_NE(find_registry_font(find_font_substitution("Noto Sans SC")->target), nullptr);
  EXPECT_FALSE(family_matches_entry(*find_font_substitution("Arial"), "Arimo"));
  // Where the target is not installed, its metric twins stand in.
  auto twins = [](const char* name) {
    std::vector<std::string_view> out;
    for (std::string_view t : find_font_substitution(name)->twins) out.push_back(t);
    return out;
  };
  EXPECT_EQ(twins("Arial"), (std::vector<std::string_view>{"Liberation Sans", "Arimo"}));
  EXPECT_EQ(twins("Times New Roman"), (std::vector<std::string_view>{"Liberation Serif", "Tinos"}));
  EXPECT_EQ(twins("Courier New"), (std::vector<std::string_view>{"Liberation Mono", "Cousine"}));
}

}  // namespace
}  // namespace pptd
