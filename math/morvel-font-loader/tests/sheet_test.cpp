// Draws a sheet of real formulas from their display lists with the face
// outlines (a small cairo rasteriser standing in for the slide renderer), so
// the layout can be looked at. The PNG goes to the build folder.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "morvel-font-loader/math_fonts.hpp"
#include "morvel-layout/engine.hpp"
#include "morvel-layout/to_display.hpp"
#include "morvel-parser/parser.hpp"
#include "morvel-parser/tests/formula_corpus.hpp"
#include "sheet_drawing.hpp"

namespace morvel {
namespace {

std::vector<std::string> sheet_formulas() {
  std::vector<std::string> out;
  for (auto& f : read_formula_corpus()) {
    if (out.size() >= 38) break;
    if (f.tex.find("\\begin") != std::string::npos || f.tex.find("\\ce{") != std::string::npos) continue;
    if (f.tex.size() > 90) continue;
    out.push_back(std::move(f.tex));
  }
  for (const char* extra : {
           "\\sqrt[3]{x^2+y^2} + \\sqrt{\\frac{a}{b}}", "\\overbrace{a+b+c}^{3} \\quad \\underbrace{x y z}_{n}",
           "\\mathbb{R}^n \\to \\mathcal{L}(\\mathfrak{g}) \\quad \\boldsymbol{\\alpha} \\mathbf{x} \\mathsf{S} \\mathtt{tt}",
           "\\colorbox{yellow}{x} \\fbox{$a+b$} \\fcolorbox{red}{lime}{c}", "\\href{https://x}{\\texttt{gap jog}} \\href{u}{link}",
           "\\binom{n}{k} = \\frac{n!}{k!(n-k)!}", "\\int_0^1 f(x)\\,dx \\quad \\oint \\quad \\iint\\limits_D",
           "\\displaystyle\\sum_{i=1}^{n} i^2 = \\frac{n(n+1)(2n+1)}{6}", "\\lim_{x\\to 0}\\frac{\\sin x}{x} = 1",
           "\\color{blue}{a}+\\textcolor{red}{b}=\\pmb{c} \\quad \\text{text run} \\quad \\operatorname{tr} A",
           "x_i^2 \\; f_i \\; e^{-x^2} \\; a^{b^{c}} \\; \\overline{AB} \\; \\underline{cd}",
           "\\tiny a \\small b \\normalsize c \\large d \\Huge e", "\\big( \\Big[ \\bigg\\{ \\Bigg\\langle x \\Bigg\\rangle",
           "\u4E2D\u6587 + \U0001F600 = \u00E9", "\\verb|a_b| \\circledR \\heartsuit \\checkmark"})
    out.emplace_back(extra);
  return out;
}

void draw_glyph(cairo_t* cr, const GlyphItem& g, const MathFontSet& fonts,
                std::map<FontId, std::unique_ptr<MathFaceReader>>& readers, double ox, double oy, double em) {
  FontId id = font_id_from_name(g.font_name);
  if (id == kNoFont) id = 7;
  std::uint32_t cp = g.code_point;
  if (auto [face, plain] = math_alphanumeric_font(cp); face == id) cp = plain;
  for (FontId f : {id, FontId{7}, FontId{19}, FontId{20}}) {
    auto it = fonts.find(f);
    if (it == fonts.end()) continue;
    auto& reader = readers[f];
    if (!reader) reader = MathFaceReader::open(it->second);
    if (!reader) continue;
    const auto gid = reader->glyph_index(cp);
    if (!gid) continue;
    auto outline = cached_outline(f, gid, [&] { return reader->outline(gid); });
    if (!outline || outline->empty()) continue;
    const double k = g.size * em / reader->units_per_em();
    sheet::trace_outline(cr, *outline, ox + em * g.x, oy + em * g.y, k, k);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    sheet::set_color(cr, g.color);
    cairo_fill(cr);
    return;
  }
}

void draw_path(cairo_t* cr, const PathItem& p, double ox, double oy, double em) {
  sheet::trace_path(cr, p, ox, oy, em);
  sheet::set_color(cr, p.color);
  if (p.filled) {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
  } else {
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  }
}

TEST(MorvelFontLoaderSheet, DrawsFormulasFromTheirDisplayLists) {
  const auto formulas = sheet_formulas();
  const double em = 22, row = 70, width = 1100;
  constexpr std::size_t kPerPage = 14;
  sheet::SheetPages pages("math_sheet_", width, row, kPerPage);
  std::map<FontId, std::unique_ptr<MathFaceReader>> readers;
  std::size_t drawn = 0;
  for (std::size_t n = 0; n < formulas.size(); ++n) {
    const std::size_t i = n % kPerPage;
    cairo_t* cr = pages.row(n);
    auto parsed = parse_formula(formulas[n]);
    if (!parsed.ok()) {
      ADD_FAILURE() << formulas[n] << ": " << parsed.error().message;
      continue;
    }
    const LayoutBox box = layout_expression(*parsed, LayoutOptions{});
    std::vector<DisplayItem> items;
    FontNameCache names;
    to_display_list(box, items, names, 0, box.height, 1);
    auto fonts = load_math_fonts(items);
    ASSERT_TRUE(fonts.ok()) << fonts.error();
    const double ox = 10, oy = row * static_cast<double>(i) + row / 2 - em * (box.height + box.depth) / 2;
    sheet::draw_box_and_baseline(cr, box, ox, oy, em);
    for (const auto& item : items) {
      if (const auto* g = std::get_if<GlyphItem>(&item)) draw_glyph(cr, *g, *fonts, readers, ox, oy, em);
      if (const auto* l = std::get_if<LineItem>(&item)) sheet::draw_line_item(cr, *l, ox, oy, em);
      if (const auto* r = std::get_if<RectItem>(&item)) sheet::draw_rect_item(cr, *r, ox, oy, em);
      if (const auto* p = std::get_if<PathItem>(&item)) draw_path(cr, *p, ox, oy, em);
    }
    ++drawn;
  }
  pages.finish();
  EXPECT_EQ(drawn, formulas.size());
}

}  // namespace
}  // namespace morvel
