#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "morvel-unicode-font/fallback_fonts.hpp"
#include "morvel-unicode-font/system_fonts.hpp"
#include "sfnt_builder.hpp"

namespace morvel {
namespace {

namespace fs = std::filesystem;
using namespace fontdb_testing;

struct TempDir : base::testing::TempDir {
  TempDir() : base::testing::TempDir("morvel-font-") {}
};

Sfnt named(const std::u16string& family) { return make_face({{3, 1, 0x0409, 1, family}}, 400, 5, 0x40); }

struct Fonts {
  TempDir dir;
  std::string collection, single, hashed;
  Fonts() {
    collection = (dir.path() / "three.ttc").string();
    write_file(collection, write_collection({named(u"One"), named(u"Two"), named(u"Three")}));
    single = (dir.path() / "single.ttf").string();
    write_file(single, write_sfnt(named(u"Solo")));
    fs::create_directories(dir.path() / "a#b");
    hashed = (dir.path() / "a#b" / "in.ttf").string();
    write_file(hashed, write_sfnt(named(u"Hash")));
    write_file(dir.path() / "bad.ttf", Bytes{'n', 'o', 'p', 'e', 0, 0});
  }
};

TEST(MorvelUnicodeFont, FontSelectorsPickFacesOfACollection) {
  Fonts f;
  struct Case {
    std::string spec;
    std::optional<std::uint32_t> index;
  };
  const Case cases[] = {
      {f.collection, 0u},
      {f.collection + "#2", 2u},
      {f.collection + "#+1", 1u},
      {f.collection + "#3", std::nullopt},  // only three faces
      {f.collection + "#Two", 1u},
      {f.collection + "#two", std::nullopt},  // family names compare byte for byte
      {f.single + "#0", 0u},
      {f.single + "#1", std::nullopt},
      {f.single + "#Solo", std::nullopt},  // family selectors need a collection
      {f.hashed, std::nullopt},            // split at the "#" in the folder name
      {f.single + "#", std::nullopt},      // a trailing "#" belongs to the path
      {(f.dir.path() / "bad.ttf").string(), std::nullopt},
      {(f.dir.path() / "absent.ttf").string(), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto font = load_font_spec(c.spec);
    EXPECT_EQ(font.has_value(), c.index.has_value()) << c.spec;
    if (font && c.index) {
      EXPECT_EQ(font->face_index, *c.index) << c.spec;
      EXPECT_GT(font->bytes->size(), 12u);
    }
  }
  // A path ending in "#" is read as that path.
  fs::copy_file(f.single, f.single + "#");
  EXPECT_TRUE(load_font_spec(f.single + "#"));
}

TEST(MorvelUnicodeFont, LocaleClasses) {
  struct Case {
    const char* locale;
    ScriptClass expect;
  };
  const Case cases[] = {
      {"zh-Hant-TW", ScriptClass::TraditionalChinese}, {"zh_HK", ScriptClass::TraditionalChinese},
      {"zh-CN", ScriptClass::SimplifiedChinese},       {"zh", ScriptClass::SimplifiedChinese},
      {"sr-Latn-RS", ScriptClass::Latin},              {"uz-Cyrl", ScriptClass::Cyrillic},
      {"kok-IN", ScriptClass::Korean},                 {"pt-BR", ScriptClass::Unknown},
      {" en_US.UTF-8 ", ScriptClass::Latin},           {"ja", ScriptClass::Japanese},
      {"ru", ScriptClass::Cyrillic},                   {"e", ScriptClass::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_locale(c.locale), c.expect) << c.locale;
  EXPECT_EQ(script_class_name(ScriptClass::SimplifiedChinese), "SimplifiedChinese");
}

TEST(MorvelUnicodeFont, FamilyOrderAsksEachFamilyOnce) {
  const auto latin = locale_family_order(ScriptClass::Latin);
  EXPECT_EQ(std::count(latin.begin(), latin.end(), "Noto Sans"), 1);
  EXPECT_EQ(std::count(latin.begin(), latin.end(), "DejaVu Sans"), 1);
  EXPECT_EQ(latin[0], "Noto Sans");
  EXPECT_EQ(latin[5], "DejaVu Sans");  // its Latin place
  EXPECT_EQ(latin[8], "Tahoma");       // the General group's first new family
  const auto unknown = locale_family_order(ScriptClass::Unknown);
  EXPECT_EQ(latin, unknown);
  const auto korean = locale_family_order(ScriptClass::Korean);
  EXPECT_EQ(korean[0], "Noto Sans KR");
  EXPECT_EQ(korean[5], "Noto Sans JP");
  const auto cyrillic = locale_family_order(ScriptClass::Cyrillic);
  EXPECT_EQ(cyrillic[0], "Noto Sans");
  EXPECT_EQ(cyrillic[6], "SF Pro Text");
}

TEST(MorvelUnicodeFont, NoLocaleMeansEnglish) {
  base::testing::ScopedEnv a("LANGUAGE", nullptr), b("LC_ALL", nullptr), c("LC_MESSAGES", nullptr), d("LANG", nullptr);
  EXPECT_EQ(system_fallback_fonts().first, ScriptClass::Latin);
}

// The variable is read once per process; this is the only test here that asks.
TEST(MorvelUnicodeFont, VariableNamesTheUnicodeFont) {
  Fonts f;
  const std::string spec = f.collection + "#2";
  base::testing::ScopedEnv env(kUnicodeFontVariable, spec.c_str());
  ::testing::internal::CaptureStderr();
  const auto font = unicode_font();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(font);
  EXPECT_EQ(font->face_index, 2u);
  EXPECT_EQ(err, "[morvel-unicode-font] loaded from MORVEL_UNICODE_FONT: " + spec + "\n");
  // Later callers share the first answer.
  EXPECT_EQ(unicode_font()->bytes, font->bytes);
}

}  // namespace
}  // namespace morvel
