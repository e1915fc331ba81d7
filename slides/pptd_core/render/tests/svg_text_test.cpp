// Text in SVG images: set in MiSans when it names no family, with the run's fonts.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "platform/fontdb/font_database.hpp"
#include "pptd_core/render/image_codec.hpp"
#include "render_fixture.hpp"
#include "sfnt_builder.hpp"

using namespace pptd::render;
using namespace pptd::render::testing;

namespace {

// The rightmost column holding ink.
int ink_right(const Pixmap& p) {
  int right = -1;
  for (std::uint32_t y = 0; y < p.height(); ++y)
    for (std::uint32_t x = 0; x < p.width(); ++x)
      if (p.pixel(x, y).a > 0) right = std::max(right, int(x));
  return right;
}

// The files fontconfig holds as application fonts.
std::set<std::string> application_font_files() {
  std::set<std::string> files;
  if (FcFontSet* set = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication)) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
        files.insert(reinterpret_cast<const char*>(file));
    }
  }
  return files;
}

std::optional<Pixmap> svg(const std::string& text, const platform::fontdb::Database* fonts) {
  return decode_image(std::vector<std::uint8_t>(text.begin(), text.end()), fonts);
}

}  // namespace

TEST(PptdRenderSvgText, DefaultFamilyIsMiSansFromTheRunFonts) {
  TempDir dir;
  // A monospaced face named MiSans: eight "i" take about 96 pixels at size 20 in it,
  // about 45 in a proportional face.
  auto face = fontdb_testing::parse_sfnt(fontdb_testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  *face.table("name") = fontdb_testing::make_name_table({{3, 1, 0x0409, 1, u"MiSans"}, {3, 1, 0x0409, 2, u"Regular"}});
  fontdb_testing::write_file(dir / "misans.ttf", fontdb_testing::write_sfnt(face));
  platform::fontdb::Database fonts;
  ASSERT_TRUE(fonts.load_file(dir / "misans.ttf"));
  // A system font among the run's: fontconfig has it already and is not handed it again.
  const std::string system_face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ASSERT_TRUE(fonts.load_file(system_face));

  const std::string plain = "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='40'>"
                            "<text x='0' y='30' font-size='20'>iiiiiiii</text></svg>";
  const std::string own = "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='40'>"
                          "<text x='0' y='30' font-size='20' font-family='DejaVu Sans'>iiiiiiii</text></svg>";
  auto a = svg(plain, &fonts), b = svg(own, &fonts);
  ASSERT_TRUE(a && b);
  EXPECT_GT(ink_right(*a), 80);
  EXPECT_GT(ink_right(*b), 20);
  EXPECT_LT(ink_right(*b), 60);
  EXPECT_EQ(application_font_files(), (std::set<std::string>{(dir / "misans.ttf").string()}));
}

// The SVG renderer's text stack keeps fontconfig and pango caches for the life of the
// process; they are not ours to free.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libpango\nleak:libharfbuzz\nleak:libglib\n";
}
