#include <gtest/gtest.h>

#include "morvel-layout/constructs.hpp"
#include "layout_test_support.hpp"

namespace morvel {
namespace {

using testing::lay;
using testing::options_in;
using testing::parse_ok;
using testing::single;

constexpr double kEps = 1e-9;

TEST(MorvelLayoutStyles, TransitionsAndMultipliers) {
  struct Row {
    MathStyle (*fn)(MathStyle);
    MathStyle expect[8];
  };
  const Row rows[] = {
      {style_text, {0, 1, 2, 3, 2, 3, 2, 3}},      {style_cramp, {1, 1, 3, 3, 5, 5, 7, 7}},
      {style_sup, {4, 5, 4, 5, 6, 7, 6, 7}},       {style_sub, {5, 5, 5, 5, 7, 7, 7, 7}},
      {style_numerator, {2, 3, 4, 5, 6, 7, 6, 7}}, {style_denominator, {3, 3, 5, 5, 7, 7, 7, 7}},
      {style_root_index, {6, 7, 6, 7, 6, 7, 6, 7}},
  };
  for (const auto& row : rows)
    for (MathStyle s = 0; s < 8; ++s) EXPECT_EQ(row.fn(s), row.expect[s]) << int(s);
  const double mult[8] = {1, 1, 1, 1, 0.7, 0.7, 0.5, 0.5};
  for (MathStyle s = 0; s < 8; ++s) EXPECT_EQ(style_multiplier(s), mult[s]);
}

TEST(MorvelLayoutSpacing, TableEntries) {
  // Normal table: the two entries that differ from a naive reading.
  EXPECT_EQ(inter_atom_space(kClassOp, kClassOp, kTextStyle), 4);
  EXPECT_EQ(inter_atom_space(kClassPunct, kClassRel, kTextStyle), 5);
  EXPECT_EQ(inter_atom_space(kClassOrd, kClassBin, kDisplayStyle), 4);
  EXPECT_EQ(inter_atom_space(kClassRel, kClassOpen, kTextStyle), 5);
  EXPECT_EQ(inter_atom_space(kClassInner, kClassClose, kTextStyle), 0);
  // Script table: only the five thin spaces around op.
  int nonzero = 0;
  for (std::uint8_t a = 0; a < 8; ++a)
    for (std::uint8_t b = 0; b < 8; ++b)
      if (inter_atom_space(a, b, kScriptStyle)) {
        ++nonzero;
        EXPECT_EQ(inter_atom_space(a, b, kScriptScriptStyle + 1), 3);
      }
  EXPECT_EQ(nonzero, 5);
  EXPECT_EQ(inter_atom_space(kClassOrd, kClassOp, kScriptStyle), 3);
  EXPECT_EQ(inter_atom_space(kClassInner, kClassOp, kScriptStyle), 3);
  EXPECT_EQ(inter_atom_space(kClassOp, kClassOrd, kScriptStyle), 3);
}

// Kern widths of an expression's HBox, in order.
std::vector<double> kerns(const LayoutBox& box) {
  std::vector<double> out;
  for (const auto& c : box.as<boxes::HBox>().children)
    if (c.kind() == BoxKind::Kern) out.push_back(c.width);
  return out;
}

TEST(MorvelLayoutExpression, BinDemotionAndSpaces) {
  const double mu = 1.0 / 18;
  EXPECT_TRUE(kerns(lay("a+")).empty());
  EXPECT_TRUE(kerns(lay("+a")).empty());
  EXPECT_EQ(kerns(lay("a+b")), (std::vector<double>{4 * mu, 4 * mu}));
  EXPECT_EQ(kerns(lay("a=b")), (std::vector<double>{5 * mu, 5 * mu}));
  // The \quad kern has no class: the medium space comes after it, right before the +.
  const LayoutBox quad = lay("a\\quad+b");
  const auto& kids = quad.as<boxes::HBox>().children;
  ASSERT_EQ(kids.size(), 6u);
  EXPECT_DOUBLE_EQ(kids[1].width, 1.0);
  EXPECT_DOUBLE_EQ(kids[2].width, 4 * mu);
  EXPECT_EQ(kids[3].as<boxes::Glyph>().code_point, 0x2B);
  // Script style: no spaces except thin ones around operators.
  EXPECT_TRUE(kerns(lay("a+b", kScriptStyle)).empty());
  for (MathStyle s : {kDisplayStyle, kTextStyle, kScriptStyle, kScriptScriptStyle}) {
    const auto k = kerns(lay("a\\sum", s));
    ASSERT_EQ(k.size(), 1u) << int(s);
    EXPECT_NEAR(k[0], 3 * font_params(s).quad / 18, kEps);
  }
  // A relation cap of 0 removes the spaces around relations only.
  LayoutOptions capped = options_in(kTextStyle);
  capped.rel_spacing_cap = 0;
  EXPECT_EQ(kerns(layout_expression(parse_ok("a=b+c"), capped)), (std::vector<double>{4 * mu, 4 * mu}));
}

TEST(MorvelLayoutExpression, LineBreaksMakeAVBox) {
  const LayoutBox box = lay("\\\\\\\\");
  ASSERT_EQ(box.kind(), BoxKind::VBox);
  const auto& entries = box.as<boxes::VBox>().entries;
  ASSERT_EQ(entries.size(), 5u);  // line, kern, line, kern, line
  EXPECT_FALSE(entries[1].box);
  EXPECT_DOUBLE_EQ(entries[1].kern, 1.2);
  EXPECT_DOUBLE_EQ(box.height, 2.4);
  EXPECT_DOUBLE_EQ(box.depth, 0);
  EXPECT_EQ(lay("").kind(), BoxKind::Empty);
}

TEST(MorvelLayoutSymbols, FacesAndWidths) {
  struct Case {
    const char* tex;
    Mode mode;
    FontId face;
    std::uint32_t cp;
    double width;
  };
  const auto mi_x = *char_metrics(9, 'x');
  const Case cases[] = {
      {"x", Mode::math, 9, 'x', mi_x.width + mi_x.italic},
      {"x", Mode::text, 7, 'x', char_metrics(7, 'x')->width},
      {"\\alpha", Mode::math, 9, 0x3B1, char_metrics(9, 0x3B1)->width + char_metrics(9, 0x3B1)->italic},
      {"\\Gamma", Mode::math, 7, 0x393, char_metrics(7, 0x393)->width},
      {"\u4E2D", Mode::math, 19, 0x4E2D, 1.0},
      {"", Mode::math, 7, '?', char_metrics(7, '?')->width},
      {"\U0001D400", Mode::math, 4, 0x1D400, char_metrics(4, 'A')->width + char_metrics(4, 'A')->italic},
  };
  for (const auto& c : cases) {
    const LayoutBox box = layout_symbol(c.tex, c.mode, options_in(kTextStyle));
    ASSERT_EQ(box.kind(), BoxKind::Glyph) << c.tex;
    EXPECT_EQ(box.as<boxes::Glyph>().font, c.face) << c.tex;
    EXPECT_EQ(box.as<boxes::Glyph>().code_point, c.cp) << c.tex;
    EXPECT_NEAR(box.width, c.width, kEps) << c.tex;
  }
  // U+4E2D: 1 em wide, 0.92 quad tall.
  EXPECT_NEAR(layout_symbol("\u4E2D", Mode::math, options_in(kTextStyle)).height, 0.92, kEps);
  // \textunderscore is a rule 0.23..0.31 below the baseline.
  const LayoutBox us = layout_symbol("\\textunderscore", Mode::text, options_in(kTextStyle));
  EXPECT_EQ(us.kind(), BoxKind::Rule);
  EXPECT_DOUBLE_EQ(us.depth, 0.31);
}

TEST(MorvelLayoutHelpers, FallbackMetricsAndClasses) {
  auto eq = [](GlyphSize g, double w, double h) {
    EXPECT_NEAR(g.width, w, kEps);
    EXPECT_NEAR(g.height, h, kEps);
    EXPECT_EQ(g.depth, 0);
  };
  eq(fallback_glyph_metrics(0x4E2D, kTextStyle), 1.0, 0.92);
  eq(fallback_glyph_metrics(0x1F600, kTextStyle), 1.0, 0.74);
  eq(fallback_glyph_metrics(0xE9, kTextStyle), 0.5, 0.431);
  eq(fallback_glyph_metrics(0x4E2D, kScriptStyle), 1.0, 0.92 * 1.171);
  EXPECT_EQ(class_from_name("mclose"), 5);
  EXPECT_EQ(class_from_name("mclos"), 0);
  EXPECT_EQ(symbol_font("x", 'x', false), 9);
  EXPECT_EQ(symbol_font("x", 'x', true), 7);
  EXPECT_EQ(symbol_font("\u03B1", 0x3B1, false), 9);
  const LayoutBox empty = hbox_of({});
  EXPECT_EQ(empty.width + empty.height + empty.depth, 0);
  EXPECT_FALSE(white_circle_glyph("\u25CB", true, options_in(kTextStyle), kNoFont));
  auto circle = white_circle_glyph("\u25CB", false, options_in(kTextStyle), 12);
  ASSERT_TRUE(circle);
  EXPECT_NEAR(circle->height, 0.675, kEps);
  EXPECT_NEAR(origin_image_glyph(true, options_in(kTextStyle)).width, 0.7, kEps);
}

TEST(MorvelLayoutFractions, TextStyleShiftsAndKerns) {
  const LayoutBox box = single(lay("\\frac{a}{b}"));
  const auto& kids = box.as<boxes::HBox>().children;
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_DOUBLE_EQ(kids[0].width, 0.12);
  EXPECT_DOUBLE_EQ(kids[2].width, 0.12);
  const auto& f = kids[1].as<boxes::Fraction>();
  EXPECT_NEAR(f.numerator_shift, 0.394, kEps);  // num2, clearance already met
  EXPECT_NEAR(f.denominator_shift, 0.345, kEps);  // denom2
  EXPECT_NEAR(f.bar_thickness, 0.04, kEps);
  EXPECT_NEAR(f.numerator_scale, 0.7, kEps);
  EXPECT_NEAR(kids[1].height, 0.394 + 0.7 * char_metrics(9, 'a')->height, kEps);

  // Display style: fixed shifts 0.677 / 0.686 grown for a tall numerator.
  const LayoutBox display = single(lay("\\frac{a}{b}", kDisplayStyle));
  const auto& d = display.as<boxes::HBox>().children[1].as<boxes::Fraction>();
  EXPECT_NEAR(d.numerator_shift, 0.677, kEps);
  EXPECT_NEAR(d.denominator_shift, 0.686, kEps);

  // \atop: no bar, both shifts grow by half the shortfall.
  const LayoutBox atop_box = single(lay("a \\atop b"));
  const auto& atop = atop_box.as<boxes::HBox>().children[1].as<boxes::Fraction>();
  EXPECT_EQ(atop.bar_thickness, 0);
  const double nd = 0.7 * char_metrics(9, 'a')->depth, dh = 0.7 * char_metrics(9, 'b')->height;
  const double c = (0.444 - nd) - (dh - 0.345), phi = 3 * 0.04;
  EXPECT_NEAR(atop.numerator_shift, 0.444 + (c < phi ? (phi - c) / 2 : 0), kEps);

  // \cfrac: zero right kern, numerator at least 0.85 high and 0.35 deep.
  const LayoutBox cf = single(lay("\\cfrac{a}{b}", kDisplayStyle));
  const auto& ck = cf.as<boxes::HBox>().children;
  EXPECT_DOUBLE_EQ(ck[2].width, 0);
  const auto& cfr = ck[1].as<boxes::Fraction>();
  EXPECT_GE(cfr.numerator->height, 0.85);
  EXPECT_GE(cfr.numerator->depth, 0.35);

  EXPECT_EQ(single(lay("\\binom{n}{k}")).kind(), BoxKind::LeftRight);
  EXPECT_EQ(single(lay("\\genfrac..{}{}ab")).kind(), BoxKind::HBox);
}

TEST(MorvelLayoutRadicals, SurdSizes) {
  // An empty radicand is as tall as an x-height one.
  const LayoutBox empty = single(lay("\\sqrt{}"));
  const LayoutBox x = single(lay("\\sqrt{x}"));
  EXPECT_EQ(empty.as<boxes::Radical>().body->height, 0.431);
  // The 1.0 surd is taller than needed: the clearance takes half the excess.
  EXPECT_NEAR(empty.height, 0.431 + (0.05 + 0.96 - 0.431) / 2 + 0.08, kEps);
  EXPECT_EQ(x.as<boxes::Radical>().surd_size, 1.0);
  // A 3.5 em radicand takes the needed size itself, drawn from Size4.
  const LayoutBox tall = single(lay("\\sqrt{\\rule{1em}{3.5em}}"));
  const auto& r = tall.as<boxes::Radical>();
  EXPECT_NEAR(r.surd_size, 3.5 + 0.05 + 0.04, kEps);
  EXPECT_EQ(surd_font(r.surd_size), 17);
  // An index sits in the surd's crook: 5 mu in, the surd 10 mu back from its end.
  const LayoutBox idx = single(lay("\\sqrt[3]{x}"));
  const auto& ri = idx.as<boxes::Radical>();
  EXPECT_NEAR(ri.index_x, 5.0 / 18, kEps);
  EXPECT_NEAR(ri.surd_x, std::max(0.0, 5.0 / 18 + ri.index->width * 0.5 - 10.0 / 18), kEps);
  EXPECT_LT(ri.surd_x, ri.index_x + ri.index->width * 0.5);  // the index overlaps the surd
  // A wide index pushes the surd right by what it has beyond the crook.
  const auto& wide = single(lay("\\sqrt[n+1000]{x}")).as<boxes::Radical>();
  EXPECT_NEAR(wide.surd_x, 5.0 / 18 + wide.index->width * 0.5 - 10.0 / 18, kEps);
  EXPECT_GT(wide.surd_x, 0);
}

TEST(MorvelLayoutScripts, ShiftsAndScale) {
  const LayoutBox sq = single(lay("x^2"));
  const auto& s = sq.as<boxes::SupSub>();
  EXPECT_NEAR(s.sup_scale, 0.7, kEps);
  EXPECT_NEAR(s.sup_shift, 0.363, kEps);  // sup2 beats 0.7 ds + 0.25 xHeight
  EXPECT_NEAR(sq.width, s.base->width + 0.7 * s.sup->width + 0.05, kEps);

  // Both scripts: the gap rule moves the subscript down, then psi moves both.
  const LayoutBox both = single(lay("x_i^2"));
  const auto& b = both.as<boxes::SupSub>();
  const double r = 0.7, ds = b.sup->depth, hb = b.sub->height;
  double u = 0.363, v = 0.247;
  if ((u - r * ds) - (r * hb - v) < 0.16) {
    v = r * hb + 0.16 - (u - r * ds);
    const double psi = 0.8 * 0.431 - (u - r * ds);
    if (psi > 0) u += psi, v -= psi;
  }
  EXPECT_NEAR(b.sup_shift, u, kEps);
  EXPECT_NEAR(b.sub_shift, v, kEps);

  // Script of a script: scale 0.5 / 0.7.
  EXPECT_NEAR(single(lay("x^2", kScriptStyle)).as<boxes::SupSub>().sup_scale, 0.5 / 0.7, kEps);
  // The subscript of f tucks under by the italic correction.
  EXPECT_NEAR(single(lay("f_i")).as<boxes::SupSub>().sub_kern, -char_metrics(9, 'f')->italic, kEps);
  // A non-character base starts from the drops.
  const LayoutBox group = single(lay("{ab}^2"));
  const auto& grp = group.as<boxes::SupSub>();
  EXPECT_GE(grp.sup_shift, grp.base->height - 0.7 * 0.353 - kEps);
}

TEST(MorvelLayoutScripts, LimitsAndBraces) {
  EXPECT_EQ(single(lay("\\sum_{i}^{n}", kDisplayStyle)).kind(), BoxKind::OpLimits);
  EXPECT_EQ(single(lay("\\sum_{i}^{n}")).kind(), BoxKind::SupSub);
  EXPECT_EQ(single(lay("\\lim\\limits_{x}")).kind(), BoxKind::OpLimits);
  // An operator with limits but no scripts is its nucleus alone.
  const LayoutBox bare = layout_limits(parse_ok("\\sum")[0], nullptr, nullptr, options_in(kDisplayStyle));
  EXPECT_EQ(bare.kind(), BoxKind::Glyph);
  const LayoutBox lim = single(lay("\\sum_{i=1}^{n}", kDisplayStyle));
  const auto& ol = lim.as<boxes::OpLimits>();
  const double H = ol.base->height, D = ol.base->depth;
  EXPECT_NEAR(ol.base_shift, (H - D) / 2 - 0.25, kEps);
  EXPECT_NEAR(ol.over_gap, std::max(0.08 + 0.111, 0.08 + 0.2 - 0.7 * ol.over->depth), kEps);
  // Over-brace with a superscript: beyond the brace, centred.
  const LayoutBox br = single(lay("\\overbrace{x}^{k}"));
  const auto& bs = br.as<boxes::SupSub>();
  EXPECT_TRUE(bs.limits);
  EXPECT_NEAR(bs.sup_shift, 0.7 * bs.sup->depth + bs.base->height + 0.2, kEps);
}

TEST(MorvelLayoutOperators, Nuclei) {
  auto glyph_of = [](std::string_view tex, MathStyle s) {
    const LayoutBox b = single(lay(tex, s));
    return b.as<boxes::Glyph>();
  };
  EXPECT_EQ(glyph_of("\\sum", kDisplayStyle).font, 15);
  EXPECT_EQ(glyph_of("\\sum", kTextStyle).font, 14);
  EXPECT_EQ(glyph_of("\\smallint", kDisplayStyle).font, 14);
  auto [integral, italic] = layout_operator("\\int", true, nullptr, options_in(kTextStyle));
  const auto m = *char_metrics(14, 0x222B);
  EXPECT_NEAR(integral.width, m.width + m.italic, kEps);
  EXPECT_NEAR(italic, m.italic, kEps);
  // \lim: three upright glyphs.
  auto [lim, li] = layout_operator("\\lim", false, nullptr, options_in(kTextStyle));
  ASSERT_EQ(lim.as<boxes::HBox>().children.size(), 3u);
  EXPECT_EQ(lim.as<boxes::HBox>().children[0].as<boxes::Glyph>().font, 7);
  // A character Main-Regular lacks: 0.5 x 0.43.
  auto [odd, oi] = layout_operator("\\\u4E2D", false, nullptr, options_in(kTextStyle));
  EXPECT_NEAR(odd.width, 0.5, kEps);
  // \oiint: glyph, back kern, ellipse 0.402 w x 0.3 around the centre.
  auto [ring, ri] = layout_operator("\\oiint", true, nullptr, options_in(kTextStyle));
  const auto& kids = ring.as<boxes::HBox>().children;
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ(kids[0].as<boxes::Glyph>().code_point, 0x222Cu);
  const auto& ellipse = kids[2].as<boxes::Path>().commands;
  ASSERT_EQ(ellipse.size(), 6u);
  EXPECT_NEAR(ellipse[0].v[0], 0.5 * ring.width + 0.402 * ring.width, kEps);
}

TEST(MorvelLayoutNodes, StyleSizeAndSimpleConstructs) {
  // \scriptstyle inside a superscript: factor 1, no Scaled box.
  EXPECT_NE(single(lay("x^{\\scriptstyle a}")).as<boxes::SupSub>().sup->kind(), BoxKind::Scaled);
  const LayoutBox sub = single(lay("x_{\\displaystyle a}"));
  const LayoutBox& scaled = single(*sub.as<boxes::SupSub>().sub);
  ASSERT_EQ(scaled.kind(), BoxKind::Scaled);
  EXPECT_NEAR(scaled.as<boxes::Scaled>().factor, 1 / 0.7, kEps);
  const LayoutBox huge = single(lay("{\\Huge a}", kScriptScriptStyle));
  EXPECT_NEAR(single(huge).as<boxes::Scaled>().factor, 2.488 / 0.5, kEps);
  const LayoutBox large = single(lay("{\\large a}", kScriptStyle));
  EXPECT_NEAR(single(large).as<boxes::Scaled>().factor, 1.2 / 0.7, kEps);

  // A rule inside red colour stays black.
  const LayoutBox rule = single(single(lay("\\color{red}{\\rule{1em}{1em}}")));
  EXPECT_EQ(rule.kind(), BoxKind::Rule);
  EXPECT_EQ(rule.color, kBlack);
  // An unreadable colour keeps the current one.
  LayoutOptions blue = options_in(kTextStyle);
  blue.color = Color{0, 0, 1, 1};
  const LayoutBox nonsense = single(layout_expression(parse_ok("\\color{nonsense}{x}"), blue));
  EXPECT_EQ(single(nonsense).color, blue.color);

  const LayoutBox llap = single(lay("\\llap{x}"));
  EXPECT_EQ(llap.width, 0);
  EXPECT_NEAR(llap.as<boxes::HBox>().children[0].width, -single(lay("\\text{x}")).width, kEps);

  const LayoutBox middle = layout_node(make_node(nodes::Middle{"|"}, Mode::math), options_in(kTextStyle));
  EXPECT_EQ(middle.kind(), BoxKind::Empty);
  EXPECT_GT(middle.width, 0);

  EXPECT_EQ(single(lay("\\big.")).kind(), BoxKind::Kern);
  EXPECT_EQ(single(lay("\\big.")).width, 0);
  const LayoutBox bar = single(lay("\\big|"));
  EXPECT_NEAR(bar.height + bar.depth, 1.2, kEps);
  const LayoutBox paren = single(lay("\\Big("));
  EXPECT_EQ(paren.as<boxes::Glyph>().font, 15);

  for (const char* space : {"\\,", "\\quad", "\\qquad", "\\!", "~"}) EXPECT_EQ(single(lay(space)).kind(), BoxKind::Kern);
  EXPECT_EQ(layout_spacing("\\unknown", kTextStyle).width, 0);
  EXPECT_DOUBLE_EQ(layout_spacing("\\qquad", kScriptStyle).width, 2 * 1.171);
  EXPECT_DOUBLE_EQ(layout_spacing("~", kScriptStyle).width, 0.25);

  // \pmb: two copies 0.02 apart, one copy's size.
  const LayoutBox pmb = single(lay("\\pmb{x}"));
  EXPECT_NEAR(pmb.width, single(lay("x")).width, kEps);
  EXPECT_EQ(pmb.as<boxes::HBox>().children.size(), 4u);

  const LayoutBox over = single(lay("\\overline{x}"));
  EXPECT_NEAR(over.height, single(lay("x")).height + 3 * 0.04, kEps);
  const LayoutBox under = single(lay("\\underline{x}"));
  EXPECT_NEAR(under.depth, 4.5 * 0.04, kEps);

  EXPECT_EQ(layout_node(make_node(nodes::Url{"http://x"}, Mode::math), options_in(kTextStyle)).kind(), BoxKind::Empty);
  EXPECT_EQ(layout_node(make_node(nodes::Raw{"x"}, Mode::math), options_in(kTextStyle)).kind(), BoxKind::Empty);
}

TEST(MorvelLayoutNodes, DeepNestingLaysOutQuickly) {
  std::string tex;
  for (int i = 0; i < 200; ++i) tex += "\\pmb{";
  tex += "x";
  for (int i = 0; i < 200; ++i) tex += "}";
  const LayoutBox box = lay(tex);
  EXPECT_NEAR(box.width, single(lay("x")).width, kEps);
  // Nesting at the parser's limit lays out (and flattens) at once.
  std::string fracs;
  for (int i = 0; i < 100; ++i) fracs += "\\frac{1}{";
  fracs += "x";
  for (int i = 0; i < 100; ++i) fracs += "}";
  EXPECT_GT(testing::display(lay(fracs)).size(), 200u);
  const std::string braces = std::string(500, '{') + "x" + std::string(500, '}');
  EXPECT_EQ(testing::display(lay(braces)).size(), 1u);
}

TEST(MorvelLayoutFonts, ForcedFaces) {
  const LayoutBox bbR = single(single(lay("\\mathbb{R}")));
  EXPECT_EQ(bbR.as<boxes::Glyph>().font, 0);
  // AMS-Regular has no lower-case r: the letter keeps its own face.
  EXPECT_EQ(single(single(lay("\\mathbb{r}"))).as<boxes::Glyph>().font, 9);
  const LayoutBox rmA = single(single(lay("\\mathrm{\U0001D400}")));
  EXPECT_EQ(rmA.as<boxes::Glyph>().code_point, 0x1D400u);
  EXPECT_NEAR(rmA.width, char_metrics(7, 'A')->width + char_metrics(7, 'A')->italic, kEps);
  const LayoutBox bx = single(single(lay("\\boldsymbol{x}")));
  EXPECT_EQ(bx.as<boxes::Glyph>().font, 8);
  EXPECT_NEAR(bx.width, char_metrics(8, 'x')->width + char_metrics(8, 'x')->italic, kEps);
  EXPECT_EQ(font_command_face("\\emph"), 6);
  EXPECT_EQ(font_command_face("emph"), kNoFont);
  // \text: glyph, space kern, glyph without math spacing.
  const LayoutBox text = single(lay("\\text{a b}"));
  const auto& kids = text.as<boxes::HBox>().children;
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ(kids[1].kind(), BoxKind::Kern);
  EXPECT_EQ(kids[0].as<boxes::Glyph>().font, 7);
  std::vector<std::pair<double, double>> spans;
  descender_spans(text, 0, 1, spans);
  EXPECT_TRUE(spans.empty());
  const LayoutBox ga = single(lay("\\text{ga}"));
  descender_spans(ga, 0, 1, spans);
  ASSERT_EQ(spans.size(), 1u);
  const double gw = char_metrics(7, 'g')->width;
  EXPECT_NEAR(spans[0].first, std::min(0.04, gw / 3), kEps);
}

TEST(MorvelLayoutText, OperatorNameVerbLinksAndStyles) {
  const LayoutBox sin = single(lay("\\operatorname{sin}"));
  const auto& letters = sin.as<boxes::HBox>().children;
  ASSERT_EQ(letters.size(), 3u);
  for (const auto& g : letters) EXPECT_EQ(g.as<boxes::Glyph>().font, 7);
  EXPECT_NEAR(letters[1].width, char_metrics(7, 'i')->width, kEps);

  const LayoutBox verb = single(lay("\\verb*|a b|"));
  EXPECT_EQ(verb.as<boxes::HBox>().children[1].as<boxes::Glyph>().code_point, 0x2423u);

  const LayoutBox plain = single(lay("\\href{u}{ab}"));
  EXPECT_EQ(plain.kind(), BoxKind::Underline);
  EXPECT_EQ(plain.color, (Color{0, 0, 1, 1}));
  const LayoutBox tt = single(lay("\\href{u}{\\texttt{a gap b}}"));
  ASSERT_EQ(tt.kind(), BoxKind::Canvas);
  EXPECT_EQ(tt.as<boxes::Canvas>().rules.size(), 3u);  // broken under g and p

  EXPECT_NE(single(lay("\\htmlStyle{font-size: 1em}{x}")).kind(), BoxKind::Scaled);
  EXPECT_EQ(single(lay("\\htmlStyle{font-size: 2em}{x}")).kind(), BoxKind::Scaled);
  EXPECT_EQ(single(lay("\\htmlStyle{text-decoration: underline}{x}")).kind(), BoxKind::Underline);
  // A huge size is held to ten times the surrounding one.
  const LayoutBox x = single(lay("x"));
  EXPECT_NEAR(single(lay("\\htmlStyle{font-size: 1e9em}{x}")).width, 10 * x.width, 1e-6);
  EXPECT_NEAR(single(lay("\\htmlStyle{font-size: 10em}{x}")).width, 10 * x.width, 1e-6);
}

TEST(MorvelLayoutFrames, MarginsAndBorders) {
  const LayoutBox x = single(lay("x"));
  const LayoutBox color = single(lay("\\colorbox{red}{x}"));
  const LayoutBox text_x = single(lay("\\text{x}"));
  const auto& cf = color.as<boxes::Framed>();
  EXPECT_FALSE(cf.has_border);
  EXPECT_NEAR(color.width, text_x.width + 0.6, kEps);
  ASSERT_TRUE(cf.background);
  EXPECT_EQ(*cf.background, (Color{1, 0, 0, 1}));
  const LayoutBox fbox = single(lay("\\fbox{x}"));
  EXPECT_NEAR(fbox.width, single(lay("\\text{x}")).width + 0.68, kEps);
  EXPECT_TRUE(fbox.as<boxes::Framed>().has_border);
  const LayoutBox fc = single(lay("\\fcolorbox{nonsense}{red}{x}"));
  EXPECT_EQ(fc.as<boxes::Framed>().border_color, kBlack);
  // A narrow over-brace is drawn 0.5 wide while the box keeps the base width.
  const LayoutBox brace = single(lay("\\overbrace{.}"));
  EXPECT_NEAR(brace.width, char_metrics(7, '.')->width, kEps);
  EXPECT_NEAR(brace.as<boxes::Accent>().accent->width, 0.5, kEps);
}

}  // namespace
}  // namespace morvel
