// Chemistry and unit notation end to end: parsed, laid out and drawn as an
// inline formula, with ink inside the formula's box. The TeX the notation
// expands to is checked with the chemistry module; here it has to draw.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "math_test_support.hpp"
#include "pptd_core/render/canvas.hpp"

namespace pptd::render {
namespace {

using testing::ink_in;
using testing::lay_out;

constexpr float kFontPx = 24;
// Ink may reach a little past the box the layout reports (italic overhang,
// arrow heads); more than this means something landed in the wrong place.
constexpr float kSlackEm = 0.25f;

struct Drawn {
  Pixmap pixmap;
  float left, top, right, bottom;  // the formula's box in pixels
  MathDrawStats stats;
};

// The formula at 24 px with a margin of one em around its box.
std::optional<Drawn> draw_formula(const std::string& source, std::string& error) {
  auto f = lay_out(source, &error);
  if (!f) return std::nullopt;
  const float w = static_cast<float>(f->width) * kFontPx, h = static_cast<float>(f->height) * kFontPx;
  const float d = static_cast<float>(f->depth) * kFontPx;
  auto pixmap = Pixmap::create(static_cast<std::uint32_t>(std::ceil(w + 2 * kFontPx)),
                               static_cast<std::uint32_t>(std::ceil(h + d + 2 * kFontPx)));
  if (!pixmap) {
    error = "no pixmap";
    return std::nullopt;
  }
  Drawn out{std::move(*pixmap), kFontPx, kFontPx, kFontPx + w, kFontPx + h + d, {}};
  PixmapCanvas canvas(out.pixmap);
  auto stats = draw_inline_math(canvas, f->view(kFontPx), {0, 0, kFontPx, kFontPx + h, 1, false});
  if (!stats.ok()) {
    error = stats.error();
    return std::nullopt;
  }
  out.stats = *stats;
  return out;
}

// `may_be_empty`: display environments (align and the like) lay out as an
// empty box until the array layout lands; they must still draw without error.
void expect_inked_box(const std::string& source, bool may_be_empty = false) {
  std::string error;
  auto drawn = draw_formula(source, error);
  ASSERT_TRUE(drawn) << error;
  if (may_be_empty && drawn->stats.glyphs_drawn == 0 && drawn->stats.shapes_drawn == 0) return;
  EXPECT_GT(drawn->stats.glyphs_drawn, 0u);
  EXPECT_EQ(drawn->stats.glyphs_missing, 0u);
  const Pixmap& p = drawn->pixmap;
  const auto inside = ink_in(p, static_cast<std::uint32_t>(drawn->left), static_cast<std::uint32_t>(drawn->top),
                             static_cast<std::uint32_t>(std::ceil(drawn->right)),
                             static_cast<std::uint32_t>(std::ceil(drawn->bottom)));
  EXPECT_GT(inside.pixels, 0u);
  const auto all = ink_in(p, 0, 0, p.width(), p.height());
  const float slack = kSlackEm * kFontPx;
  EXPECT_GE(static_cast<float>(all.left), drawn->left - slack);
  EXPECT_GE(static_cast<float>(all.top), drawn->top - slack);
  EXPECT_LE(static_cast<float>(all.right), drawn->right + slack);
  EXPECT_LE(static_cast<float>(all.bottom), drawn->bottom + slack);
}

const char* const kExamples[] = {
    "\\ce{H2O}",          "\\ce{SO4^2-}",         "\\ce{2H2 + O2 -> 2H2O}", "\\ce{^{227}_{90}Th+}",
    "\\ce{A <=>[x][y] B}", "\\ce{CH3-CH=CH2}",     "\\ce{Fe^{3+}}",          "\\ce{NaCl(aq)}",
    "\\pu{123 kJ/mol}",   "\\pu{1.2e3 m/s^2}",    "\\pu{12345.6789}",
};

TEST(PptdChemistryDrawing, ExamplesDrawInsideTheirBoxes) {
  for (const char* source : kExamples) {
    SCOPED_TRACE(source);
    expect_inked_box(source);
  }
}

TEST(PptdChemistryDrawing, EveryChemistryFormulaOfTheCorpusDraws) {
  std::ifstream in(std::string(VEXA_SOURCE_DIR) + "/testdata/math/formulas.txt");
  ASSERT_TRUE(in) << "testdata/math/formulas.txt";
  std::string line;
  std::size_t count = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.find("\\ce{") == std::string::npos) continue;
    // ID, source, reference, then the TeX.
    std::size_t at = 0;
    for (int field = 0; field < 3 && at != std::string::npos; ++field) {
      at = line.find('\t', at);
      if (at != std::string::npos) ++at;
    }
    ASSERT_NE(at, std::string::npos) << line;
    const std::string tex = line.substr(at);
    SCOPED_TRACE(line.substr(0, line.find('\t')) + " " + tex);
    expect_inked_box(tex, tex.rfind("\\begin{", 0) == 0);
    ++count;
  }
  EXPECT_GE(count, 30u);
}

// A sheet of the examples, to look at: build/default/chemistry_sheet.png.
TEST(PptdChemistryDrawing, SheetOfTheExamples) {
  constexpr std::uint32_t kRow = 64;
  Pixmap sheet = *Pixmap::create(420, kRow * std::size(kExamples));
  sheet.fill({255, 255, 255, 255});
  PixmapCanvas canvas(sheet);
  for (std::size_t i = 0; i < std::size(kExamples); ++i) {
    auto f = lay_out(kExamples[i]);
    ASSERT_TRUE(f) << kExamples[i];
    // Baseline two thirds down the row.
    MathPlacement at{0, static_cast<float>(i * kRow), 12, 42, 1, false};
    ASSERT_TRUE(draw_inline_math(canvas, f->view(kFontPx), at).ok()) << kExamples[i];
  }
  testing::save_png(sheet, testing::output_dir() / "chemistry_sheet.png");
}

}  // namespace
}  // namespace pptd::render
