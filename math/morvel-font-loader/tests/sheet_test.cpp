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

namespace morvel {
namespace {

std::vector<std::string> sheet_formulas() {
  std::vector<std::string> out;
  std::ifstream in(std::string(VEXA_SOURCE_DIR) + "/testdata/math/formulas.txt");
  std::string line;
  while (std::getline(in, line) && out.size() < 38) {
    if (line.empty() || line[0] == '#') continue;
    if (line.find("\\begin") != std::string::npos || line.find("\\ce{") != std::string::npos) continue;
    std::size_t at = 0;
    for (int field = 0; field < 3; ++field) at = line.find('\t', at) + 1;
    if (line.size() - at > 90) continue;
    out.push_back(line.substr(at));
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

void fill_paint(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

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
    const double x = ox + em * g.x, y = oy + em * g.y;
    cairo_new_path(cr);
    OutlinePoint last{1e30f, 1e30f};
    for (const auto& c : *outline) {
      if (c.start.x != last.x || c.start.y != last.y) {
        cairo_close_path(cr);
        cairo_move_to(cr, x + k * c.start.x, y - k * c.start.y);
      }
      switch (c.kind) {
        case OutlineCurve::line: cairo_line_to(cr, x + k * c.end.x, y - k * c.end.y); break;
        case OutlineCurve::quad: {
          double x0, y0;
          cairo_get_current_point(cr, &x0, &y0);
          const double cx = x + k * c.c1.x, cy = y - k * c.c1.y, ex = x + k * c.end.x, ey = y - k * c.end.y;
          cairo_curve_to(cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), ex + 2.0 / 3 * (cx - ex),
                         ey + 2.0 / 3 * (cy - ey), ex, ey);
          break;
        }
        case OutlineCurve::cubic:
          cairo_curve_to(cr, x + k * c.c1.x, y - k * c.c1.y, x + k * c.c2.x, y - k * c.c2.y, x + k * c.end.x,
                         y - k * c.end.y);
          break;
      }
      last = c.end;
    }
    cairo_close_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    fill_paint(cr, g.color);
    cairo_fill(cr);
    return;
  }
}

void draw_path(cairo_t* cr, const PathItem& p, double ox, double oy, double em) {
  cairo_new_path(cr);
  const double x = ox + em * p.x, y = oy + em * p.y;
  for (const auto& c : p.commands) {
    switch (c.tag) {
      case PathCommand::move_to: cairo_move_to(cr, x + em * c.v[0], y + em * c.v[1]); break;
      case PathCommand::line_to: cairo_line_to(cr, x + em * c.v[0], y + em * c.v[1]); break;
      case PathCommand::cubic_to:
        cairo_curve_to(cr, x + em * c.v[0], y + em * c.v[1], x + em * c.v[2], y + em * c.v[3], x + em * c.v[4],
                       y + em * c.v[5]);
        break;
      case PathCommand::quad_to: {
        double x0, y0;
        cairo_get_current_point(cr, &x0, &y0);
        const double cx = x + em * c.v[0], cy = y + em * c.v[1], ex = x + em * c.v[2], ey = y + em * c.v[3];
        cairo_curve_to(cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), ex + 2.0 / 3 * (cx - ex),
                       ey + 2.0 / 3 * (cy - ey), ex, ey);
        break;
      }
      case PathCommand::close: cairo_close_path(cr); break;
    }
  }
  fill_paint(cr, p.color);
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
  const char* dir = std::getenv("VEXA_BINARY_DIR");
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  auto finish_page = [&](std::size_t page) {
    if (!surface) return;
    const std::string out = std::string(dir ? dir : ".") + "/math_sheet_" + std::to_string(page) + ".png";
    EXPECT_EQ(cairo_surface_write_to_png(surface, out.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  };
  std::map<FontId, std::unique_ptr<MathFaceReader>> readers;
  std::size_t drawn = 0;
  for (std::size_t n = 0; n < formulas.size(); ++n) {
    const std::size_t i = n % kPerPage;
    if (i == 0) {
      finish_page(n / kPerPage - 1);
      surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                           static_cast<int>(row * static_cast<double>(kPerPage)));
      cr = cairo_create(surface);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
    }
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
    cairo_set_source_rgb(cr, 0.85, 0.92, 1.0);  // the box the layout reports
    cairo_rectangle(cr, ox, oy, em * box.width, em * (box.height + box.depth));
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1.0, 0.7, 0.7);  // baseline
    cairo_rectangle(cr, ox, oy + em * box.height, em * box.width, 0.5);
    cairo_fill(cr);
    for (const auto& item : items) {
      if (const auto* g = std::get_if<GlyphItem>(&item)) draw_glyph(cr, *g, *fonts, readers, ox, oy, em);
      if (const auto* l = std::get_if<LineItem>(&item)) {
        fill_paint(cr, l->color);
        const double t = std::max(em * l->thickness, 1.0);
        cairo_rectangle(cr, ox + em * l->x, oy + em * l->y - t / 2, em * l->width, t);
        cairo_fill(cr);
      }
      if (const auto* r = std::get_if<RectItem>(&item)) {
        fill_paint(cr, r->color);
        cairo_rectangle(cr, ox + em * r->x, oy + em * r->y, std::max(em * r->width, 1.0), std::max(em * r->height, 1.0));
        cairo_fill(cr);
      }
      if (const auto* p = std::get_if<PathItem>(&item)) draw_path(cr, *p, ox, oy, em);
    }
    ++drawn;
  }
  finish_page((formulas.size() - 1) / kPerPage);
  EXPECT_EQ(drawn, formulas.size());
}

}  // namespace
}  // namespace morvel
