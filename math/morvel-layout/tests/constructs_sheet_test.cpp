// Draws the stretchy shapes, delimiters, arrows, enclosures, arrays, diagrams
// and proof trees from their display lists into a PNG in the build folder, to
// be looked at. Shapes derived from a face glyph are overlaid on that glyph
// (in red, scaled to the shape's box) so the two can be compared.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "morvel-font-loader/math_fonts.hpp"
#include "morvel-layout/engine.hpp"
#include "morvel-layout/to_display.hpp"
#include "morvel-font-loader/tests/sheet_drawing.hpp"
#include "morvel-parser/parser.hpp"

namespace morvel {
namespace {

class GlyphPainter {
 public:
  explicit GlyphPainter(const MathFontSet& fonts) : fonts_(fonts) {}
  // Fills the glyph's outline with its origin at (x, y) px, em px per em, y stretched by sy.
  bool fill(cairo_t* cr, FontId id, std::uint32_t cp, double x, double y, double em, double sy = 1) {
    // Emoji take the colour emoji face before the text fallbacks, as the renderer does.
    const bool emoji = cp >= 0x1F000 && cp <= 0x1FAFF;
    for (FontId f : {id, FontId{7}, FontId{emoji ? FontId{21} : FontId{19}}, FontId{emoji ? FontId{19} : FontId{20}},
                     FontId{emoji ? FontId{20} : FontId{7}}}) {
      auto it = fonts_.find(f);
      if (it == fonts_.end()) continue;
      auto& reader = readers_[f];
      if (!reader) reader = MathFaceReader::open(it->second);
      if (!reader) continue;
      const auto gid = reader->glyph_index(cp);
      if (!gid) continue;
      auto outline = cached_outline(f, gid, [&] { return reader->outline(gid); });
      if (!outline || outline->empty()) {
        if (paint_color(cr, *reader, gid, x, y, em)) return true;
        continue;
      }
      const double k = em / reader->units_per_em();
      sheet::trace_outline(cr, *outline, x, y, k, k * sy);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      cairo_fill(cr);
      return true;
    }
    return false;
  }

 private:
  // A colour glyph's premultiplied RGBA image, as cairo's native ARGB words.
  static bool paint_color(cairo_t* cr, const MathFaceReader& reader, std::uint16_t gid, double x, double y, double em) {
    auto image = reader.color_glyph(gid, static_cast<float>(em));
    if (!image) return false;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, static_cast<int>(image->width));
    std::vector<unsigned char> words(static_cast<std::size_t>(stride) * image->height);
    for (std::uint32_t j = 0; j < image->height; ++j)
      for (std::uint32_t i = 0; i < image->width; ++i) {
        const std::uint8_t* p = &image->data[(static_cast<std::size_t>(j) * image->width + i) * 4];
        const std::uint32_t w = std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        std::memcpy(&words[static_cast<std::size_t>(j) * stride + i * 4], &w, 4);
      }
    cairo_surface_t* s = cairo_image_surface_create_for_data(words.data(), CAIRO_FORMAT_ARGB32,
                                                             static_cast<int>(image->width),
                                                             static_cast<int>(image->height), stride);
    cairo_set_source_surface(cr, s, std::round(x) + image->left, std::round(y) - image->top);
    cairo_paint(cr);
    cairo_surface_destroy(s);
    return true;
  }

  const MathFontSet& fonts_;
  std::map<FontId, std::unique_ptr<MathFaceReader>> readers_;
};

void draw_path(cairo_t* cr, const PathItem& p, double ox, double oy, double em) {
  sheet::trace_path(cr, p, ox, oy, em);
  sheet::set_color(cr, p.color);
  if (p.filled) {
    // The outlines overlap where pieces meet: fill by winding.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  } else {
    cairo_set_line_width(cr, std::max(em * 0.04, 1.0));
    cairo_stroke(cr);
  }
}

struct Overlay {
  FontId face;
  std::uint32_t cp;
};

struct Entry {
  const char* tex;
  std::vector<Overlay> overlays;  // drawn under the formula, at its origin
};

TEST(MorvelLayoutSheet, DrawsTheConstructs) {
  const std::vector<Entry> entries{
      {"\\left(\\frac ab\\right) \\quad \\left(\\rule{1pt}{4em}\\right) \\left\\lfloor\\rule{1pt}{3em}\\right\\rceil", {}},
      {"\\Bigg\\{ \\Bigg( \\Bigg] \\Bigg| \\Bigg\\| \\quad \\left\\{\\rule{1pt}{4em}\\right\\} \\left\\lgroup\\rule{1pt}{3em}\\right\\rgroup", {}},
      {"\\overbrace{a+b+c+d}^{n} \\quad \\underbrace{x+y}_{m} \\quad \\underbracket{abcd} \\quad \\overbracket{xy}", {}},
      {"\\widehat{a} \\widehat{abcdefg} \\widecheck{abc} \\widetilde{ab} \\utilde{abcd} \\vec{x} \\vec{A}", {}},
      {"\\xrightarrow[b]{a} \\xleftarrow{abc} \\xLeftarrow{} \\xRightarrow{} \\xleftrightarrow{} \\xmapsto{x} "
       "\\xhookleftarrow{} \\xhookrightarrow{}", {}},
      {"\\xrightleftharpoons{} \\xleftrightharpoons{} \\xtofrom{} \\xrightleftarrows{} \\xlongequal{} "
       "\\xtwoheadrightarrow{} \\xtwoheadleftarrow{} \\xrightharpoonup{}", {}},
      {"\\overrightarrow{AB} \\Overrightarrow{AB} \\overleftrightarrow{AB} \\underleftarrow{xy} \\overlinesegment{AB} "
       "\\overgroup{abc} \\undergroup{abc}", {}},
      {"\\cancel{x} \\cancel{abc} \\bcancel{ab} \\xcancel{xyz} \\sout{text} \\textcircled{a} \\phase{-78^\\circ} "
       "\\angl{n}", {}},
      {"\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix} \\begin{cases}x&x>0\\\\-x&\\text{else}\\end{cases} "
       "\\begin{array}{c|c:c}a&b&c\\\\\\hline d&e&f\\end{array}", {}},
      {"\\begin{align}a&=b+c\\tag{1}\\\\d&=e\\tag{2}\\end{align}", {}},
      {"\\begin{CD}A@>f>>B\\\\@VgVV@VVhV\\\\C@>>k>D\\end{CD} \\quad \\left(x\\middle|\\frac{a}{b}\\right)", {}},
      {"\\begin{prooftree}\\AxiomC{A}\\AxiomC{B}\\BinaryInfC{C}\\AxiomC{D}\\RightLabel{r}\\BinaryInfC{E}"
       "\\UnaryInfC{F}\\end{prooftree}", {}},
      {"\\big| \\Big| \\bigg| \\Bigg| \\quad \\big\\| \\Big\\| \\bigg\\| \\Bigg\\| \\quad "
       "\\left|\\rule{1pt}{2.2em}\\right|", {}},
      {"\\xrightleftharpoons{} \\xrightequilibrium{} \\xleftequilibrium{} \\quad \\xrightleftharpoons{abc} "
       "\\xrightequilibrium{abc} \\xleftequilibrium{abc}", {}},
      {"\\ce{A <=> B} \\quad \\ce{A <=>> B} \\quad \\ce{A <<=> B}", {}},
      {"\\text{中文} + \U0001F600 = \\text{é} \\quad x^{\U0001F600}", {}},
      // Shapes over the glyphs they come from.
      {"\\xleftarrow{}", {{7, 0x2190}}},
      {"\\xrightleftharpoons{}", {{7, 0x21CC}}},
      {"\\left(\\rule{0pt}{2.3em}\\right.", {{17, 0x239B}}},
  };
  const double em = 36, row = 250, width = 1300;
  constexpr std::size_t kPerPage = 4;
  sheet::SheetPages pages("math_constructs_sheet_", width, row, kPerPage);
  for (std::size_t n = 0; n < entries.size(); ++n) {
    const std::size_t i = n % kPerPage;
    cairo_t* cr = pages.row(n);
    const Entry& entry = entries[n];
    auto parsed = parse_formula(entry.tex);
    ASSERT_TRUE(parsed.ok()) << entry.tex << ": " << parsed.error().message;
    const LayoutBox box = layout_expression(*parsed, LayoutOptions{});
    std::vector<DisplayItem> items;
    FontNameCache names;
    to_display_list(box, items, names, 0, box.height, 1);
    // Overlay glyphs are loaded with the formula's own faces.
    for (const auto& o : entry.overlays) items.push_back(GlyphItem{std::string(font_name(o.face)), 0, 0, 1, kBlack, o.cp});
    auto fonts = load_math_fonts(items);
    ASSERT_TRUE(fonts.ok()) << fonts.error();
    GlyphPainter glyphs(*fonts);
    const double ox = 10, oy = row * static_cast<double>(i) + row / 2 - em * (box.height + box.depth) / 2;
    sheet::draw_box_and_baseline(cr, box, ox, oy, em);
    for (std::size_t n = 0; n < items.size(); ++n) {
      const DisplayItem& item = items[n];
      if (const auto* g = std::get_if<GlyphItem>(&item)) {
        const bool overlay = n + entry.overlays.size() >= items.size();
        if (overlay) continue;
        sheet::set_color(cr, g->color);
        glyphs.fill(cr, font_id_from_name(g->font_name), g->code_point, ox + em * g->x, oy + em * g->y, em * g->size);
      }
      if (const auto* l = std::get_if<LineItem>(&item)) sheet::draw_line_item(cr, *l, ox, oy, em);
      if (const auto* r = std::get_if<RectItem>(&item)) sheet::draw_rect_item(cr, *r, ox, oy, em);
      if (const auto* p = std::get_if<PathItem>(&item)) draw_path(cr, *p, ox, oy, em);
    }
    // The source glyphs in translucent red, on the formula's baseline at its start.
    for (const auto& o : entry.overlays) {
      cairo_set_source_rgba(cr, 1, 0, 0, 0.35);
      double y = oy + em * box.height;
      if (o.face == 17) y = oy + em * 1.155;  // the top piece hangs from the top
      EXPECT_TRUE(glyphs.fill(cr, o.face, o.cp, ox, y, em));
    }
  }
  pages.finish();
}

}  // namespace
}  // namespace morvel
