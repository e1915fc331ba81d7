// Edge cases of run attributes, element layout, inline formulas, line boxes
// and painting, on fonts made from DejaVu Sans with chosen metrics.
#include <gtest/gtest.h>

#include <functional>
#include <pthread.h>

#include "base/testing/scoped_env.hpp"
#include "pptd_core/fonts/font_registry.hpp"
#include "pptd_core/render/text/glyph_painting.hpp"
#include "pptd_core/render/text/inline_math.hpp"
#include "pptd_core/render/text/line_boxes.hpp"
#include "pptd_core/render/text/run_attrs.hpp"
#include "pptd_core/render/text/text_element.hpp"
#include "pptd_core/render/text/text_layout.hpp"
#include "pptd_core/render/text/table_cell_text.hpp"
#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/log/log.hpp"
#include "pptd_core/render/text/tests/test_fonts.hpp"
#include "pptd_core/render/tests/render_fixture.hpp"
#include "sfnt_builder.hpp"

namespace pptd::render {
namespace {

using base::testing::ScopedEnv;
namespace fb = fontdb_testing;

fb::Sfnt named_face(const std::string& family, std::uint16_t weight, std::uint16_t fs_selection = 0x40) {
  std::u16string name(family.begin(), family.end());
  return fb::make_face({{3, 1, 0x409, 1, name}, {3, 1, 0x409, 2, u"Regular"}}, weight, 5, fs_selection);
}

// "Metric Sans": ascender 0.88 em, descender -0.27 em (hhea; 2048 units).
fb::Bytes metric_face() {
  fb::Sfnt f = named_face("Metric Sans", 400);
  fb::set_u16(*f.table("hhea"), 4, 1802);
  fb::set_u16(*f.table("hhea"), 6, std::uint16_t(-553));
  return fb::write_sfnt(f);
}

// "Typo Sans": hhea as DejaVu, OS/2 typo metrics 0.75 / -0.25 with USE_TYPO_METRICS.
fb::Bytes typo_face() {
  fb::Sfnt f = named_face("Typo Sans", 400, 0x40 | 0x80);
  fb::set_u16(*f.table("OS/2"), 68, 1536);
  fb::set_u16(*f.table("OS/2"), 70, std::uint16_t(-512));
  return fb::write_sfnt(f);
}

FontContext font_context() {
  FontContext fonts;
  fonts.database = *testing::test_database();
  (void)fonts.database.load_memory(metric_face());
  (void)fonts.database.load_memory(typo_face());
  (void)fonts.database.load_memory(fb::write_sfnt(named_face("Light Mix", 300)));
  (void)fonts.database.load_memory(fb::write_sfnt(named_face("Light Mix", 500)));
  testing::list_loaded_families(fonts);
  fonts.loaded_families["misans"] = "Metric Sans";
  return fonts;
}

class PptdTextParts : public ::testing::Test {
 protected:
  PptdTextParts() : ctx_(make_render_context(nullptr, ".", font_context(), 2)) {}
  RenderContext ctx_;

  TextLayoutParams params(const std::string& markup, float width = 400) {
    TextLayoutParams p;
    p.base.font_family = "Metric Sans";
    p.base.color = "#333333";
    p.box_width = width;
    p.paragraphs = text_paragraphs(markup, p.base);
    return p;
  }
  std::vector<TextGroup> layout(const std::string& markup, float width = 400) {
    return layout_text_element(ctx_, params(markup, width));
  }
};

TEST_F(PptdTextParts, FamilyListsScriptsAndWeights) {
  EXPECT_EQ(split_family_list("Arial, 微软雅黑"), (std::pair<std::string, std::optional<std::string>>{"Arial", "微软雅黑"}));
  EXPECT_EQ(split_family_list("A, ,A"), (std::pair<std::string, std::optional<std::string>>{"A", std::nullopt}));
  EXPECT_EQ(split_family_list(" , "), (std::pair<std::string, std::optional<std::string>>{"MiSans", std::nullopt}));
  const auto runs = split_cjk_runs("ab漢字cd");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_TRUE(runs[1].cjk);
  EXPECT_EQ(runs[1].text, "漢字");
  EXPECT_EQ(family_default_weight(ctx_.fonts.database, "Light Mix"), 300);  // 300 and 500 tie: the first stays
  EXPECT_EQ(family_default_weight(ctx_.fonts.database, "Nothing"), 400);
  const YamlValue mapping = [] {
    YamlValue m = YamlValue::mapping();
    m.set("ea", YamlValue::string("Noto Sans CJK SC"));
    return m;
  }();
  EXPECT_EQ(primary_font_family(&mapping), "Noto Sans CJK SC");
  EXPECT_EQ(primary_font_family(nullptr), "MiSans");
}

TEST_F(PptdTextParts, RunAttributes) {
  LineHeightRule rule;
  rule.factor = 1.2;
  RunStyle s;
  s.font_size = 20;
  s.color = "#FF000080";
  s.vertical_shift = VerticalShift::superscript;
  RunAttrs a = make_run_attrs(ctx_, s, rule, "dejavu sans");
  EXPECT_EQ(a.family, "DejaVu Sans");
  EXPECT_FLOAT_EQ(a.font_size, 15);
  EXPECT_FLOAT_EQ(a.line_height, 0);
  EXPECT_EQ(a.metadata, kMetaSuperscript);
  EXPECT_EQ(a.color, 0x80FF0000u);
  s.vertical_shift = VerticalShift::none;
  s.bold = true;
  s.italic = true;
  s.letter_spacing = 2;
  a = make_run_attrs(ctx_, s, rule, "DejaVu Sans");
  EXPECT_EQ(a.weight, 700);
  EXPECT_FALSE(a.italic);  // no slanted DejaVu Sans face in the test set
  EXPECT_EQ(a.metadata, kMetaSyntheticItalic);
  EXPECT_FLOAT_EQ(*a.letter_spacing, 0.1f);
  EXPECT_FLOAT_EQ(a.line_height, 24);
  a = make_run_attrs(ctx_, s, rule, "Metric Sans");
  EXPECT_EQ(a.weight, 400);
  EXPECT_EQ(a.metadata, kMetaSyntheticBold | kMetaSyntheticItalic);
  rule.css_multiplier = 2;
  EXPECT_FLOAT_EQ(rule.at(10), 20);
  rule.css_px = 30;
  EXPECT_FLOAT_EQ(rule.at(10), 30);

  // What a family's faces give is read again once a face is added to the run.
  RunStyle bold;
  bold.font_size = 10;
  bold.bold = true;
  a = make_run_attrs(ctx_, bold, rule, "Light Mix");
  EXPECT_EQ(a.weight, 300);
  EXPECT_EQ(a.metadata, kMetaSyntheticBold);
  (void)ctx_.fonts.database.load_memory(fb::write_sfnt(named_face("Light Mix", 700)));
  a = make_run_attrs(ctx_, bold, rule, "Light Mix");
  EXPECT_EQ(a.weight, 700);
  EXPECT_EQ(a.metadata, 0u);
}

// Bold and italic are synthesised only over a face that lacks them: a family that is not
// here is drawn with the engine's fallback family, and its real bold face is used; a
// fallback face of one glyph without a bold weight gets the synthetic bold.
TEST_F(PptdTextParts, SyntheticStyleFollowsTheFaceDrawn) {
  FontContext fonts;
  fonts.database = *testing::test_database();
  testing::list_loaded_families(fonts);
  RenderContext ctx = make_render_context(nullptr, ".", std::move(fonts), 1);
  LineHeightRule rule;
  RunStyle s;
  s.bold = true;
  const RunAttrs a = make_run_attrs(ctx, s, rule, "No Such Face");
  EXPECT_EQ(a.weight, 700);
  EXPECT_EQ(a.metadata & kMetaSyntheticBold, 0u);
  TextLayoutParams p;
  p.base.font_family = "No Such Face";
  p.base.bold = true;
  p.base.italic = true;
  p.box_width = 400;
  p.paragraphs = text_paragraphs("A\xE6\xBC\xA2", p.base);
  const std::vector<TextGroup> groups = layout_text_element(ctx, p);
  ASSERT_EQ(groups.size(), 1u);
  std::vector<std::pair<std::uint16_t, std::uint32_t>> seen;  // (face weight, synthetic bits)
  for (const LayoutLine& line : groups[0].buffer->layout_lines()) {
    for (const LayoutGlyph& g : line.glyphs) {
      if (g.end - g.start == 3 && groups[0].buffer->line_text(line.line_index).substr(g.start, 3) == "\xE2\x80\x8E")
        continue;  // the paragraph's direction mark
      const auto* face = ctx.fonts.database.face(g.face);
      ASSERT_NE(face, nullptr);
      seen.emplace_back(face->weight >= 650 ? 700 : 400, line.style(g).metadata & (kMetaSyntheticBold | kMetaSyntheticItalic));
    }
  }
  const std::vector<std::pair<std::uint16_t, std::uint32_t>> want = {
      {700, kMetaSyntheticItalic}, {400, kMetaSyntheticBold | kMetaSyntheticItalic}};
  EXPECT_EQ(seen, want);
}

TEST_F(PptdTextParts, MetricsFromHheaOrTypoWhenAsked) {
  FontSystem& fonts = text_font_system(ctx_);
  const auto typo = fonts.metrics(*fonts.query("Typo Sans", 400, false));
  EXPECT_FLOAT_EQ(typo->ascender, 1536);
  EXPECT_FLOAT_EQ(typo->descender, -512);
  const auto hhea = fonts.metrics(*fonts.query("Metric Sans", 400, false));
  EXPECT_FLOAT_EQ(hhea->ascender, 1802);
  // 16 px, line height 19.2 (19.1875 after truncation to 1/64): a = 14, d = 4.
  const BoxSides s = line_box_sides(fonts, *fonts.query("Metric Sans", 400, false), 16, 19.2f);
  EXPECT_FLOAT_EQ(s.ascent, 14);
  EXPECT_FLOAT_EQ(s.descent, 5.1875f);
}

TEST_F(PptdTextParts, ParagraphsGroupsListsAndEmptyLines) {
  auto groups = layout("<p>a</p><p style=\"margin-left:24px\">b</p><p style=\"margin-left:24.005px\">c</p><p>d</p>");
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[1].paragraph_count, 2u);
  groups = layout("<ol><li>a</li><li>b</li></ol><p>x</p><ol><li>c</li><li>d</li></ol>"
                  "<ul><li style=\"list-style-type:'\xE2\x80\x93'\">e</li><li style=\"list-style-type:square\">f</li></ul>");
  std::vector<std::string> markers;
  for (const ListMarker& m : groups[0].list_markers) markers.push_back(m.text);
  EXPECT_EQ(markers, (std::vector<std::string>{"1.", "2.", "3.", "4.", "\xE2\x80\x93", "\xE2\x80\xA2"}));
  EXPECT_FLOAT_EQ(groups[0].list_markers[0].x_offset, -3.6f);
  // A no-break space alone under a 30 px CSS line height: one line 30 high, drawn at 0.01.
  groups = layout("<p style=\"line-height:30px\">\xC2\xA0</p>");
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_FLOAT_EQ(groups[0].height, 30);
  EXPECT_FLOAT_EQ(groups[0].spans.back().attrs.font_size, 0.01f);
  // Without fontSize the largest run sets the paragraph size.
  TextLayoutParams p = params("<p><span style=\"font-size:12px\">a</span><span style=\"font-size:24px\">b</span></p>");
  groups = layout_text_element(ctx_, p);
  EXPECT_FLOAT_EQ(groups[0].spans[0].attrs.font_size, 24);
  p.font_size_given = true;
  groups = layout_text_element(ctx_, p);
  EXPECT_FLOAT_EQ(groups[0].spans[0].attrs.font_size, 16);
}

TEST_F(PptdTextParts, SmallCapsAndEastAsianFamilies) {
  TextLayoutParams p = params("<p><span style=\"font-variant:small-caps\">Word</span></p>");
  auto groups = layout_text_element(ctx_, p);
  ASSERT_EQ(groups[0].spans.size(), 3u);
  EXPECT_EQ(groups[0].spans[1].text, "W");
  EXPECT_EQ(groups[0].spans[2].text, "ORD");
  EXPECT_FLOAT_EQ(groups[0].spans[2].attrs.font_size, 16 * 0.7f);
  p = params("<p>ab漢字</p>");
  p.ea_family = "Noto Sans CJK SC";
  groups = layout_text_element(ctx_, p);
  ASSERT_EQ(groups[0].spans.size(), 3u);
  EXPECT_EQ(groups[0].spans[2].attrs.family, "Noto Sans CJK SC");
  EXPECT_EQ(groups[0].spans[1].attrs.family, "Metric Sans");
}

TEST_F(PptdTextParts, InlineFormulaSegmentsAndPlaceholders) {
  using S = MathSegment;
  EXPECT_EQ(split_math_segments("a \\(x\\) b"), (std::vector<S>{{"a ", false}, {"x", true}, {" b", false}}));
  EXPECT_EQ(split_math_segments("\\(\\)"), (std::vector<S>{{"", true}}));
  EXPECT_EQ(split_math_segments("a \\(x"), (std::vector<S>{{"a ", false}, {"\\(x", false}}));
  auto groups = layout("<p>a \\(x\\) \\($x$\\) \\(\\) \\(\\frac{1}\\)</p>");
  const TextGroup& g = groups[0];
  ASSERT_EQ(g.math_runs.size(), 2u);
  EXPECT_EQ(g.math_runs[0].items.size(), g.math_runs[1].items.size());  // dollars dropped
  std::string text;
  for (const TextSpan& s : g.spans) text += s.text;
  EXPECT_NE(text.find("\\(\\)"), std::string::npos);
  EXPECT_NE(text.find("\\(\\frac{1}\\)"), std::string::npos);
  // The placeholder's advance is the formula's width plus 8 px.
  const LayoutLine& first = g.buffer->layout_lines()[0];
  for (const LayoutGlyph& glyph : first.glyphs) {
    const GlyphStyle& style = first.style(glyph);
    if (!(style.metadata & kMetaMathPlaceholder)) continue;
    EXPECT_NEAR(glyph.w, g.math_runs[*style.math_index].width_px + 8, 1e-3);
  }
  // A fraction does not fit a 16 px line: the placeholder grows.
  groups = layout("<p>\\(\\frac{a}{b}\\)</p>");
  const MathRun& frac = groups[0].math_runs.at(0);
  const auto& ph = groups[0].spans[1].attrs;
  EXPECT_TRUE(frac.tall);
  EXPECT_NEAR(ph.font_size, (frac.ascent_px + frac.depth_px + 22.4) / 1.15, 0.05);
  // A formula much taller than deep gets its whole height above the baseline: the
  // face's ascent share (0.88 em) of the grown placeholder covers it and its 2 px.
  for (const char* tall_top : {"\\hat{\\hat{\\hat A}}", "x^{2^{2^{2}}}"}) {
    groups = layout(std::string("<p>\\(") + tall_top + "\\)</p>");
    const MathRun& run = groups[0].math_runs.at(0);
    EXPECT_GE(groups[0].spans[1].attrs.font_size * 0.88, run.ascent_px + 2 - 0.01) << tall_top;
  }
}

// Formulas that would flatten into millions of items, or ask for millions of
// columns, are refused like a formula that does not parse: the source stays
// in the line, and the rest of the text is laid out.
TEST_F(PptdTextParts, OversizedFormulasKeepTheirSource) {
  std::string bold = "x";
  for (int i = 0; i < 24; ++i) bold = "\\pmb{" + bold + "}";
  const std::string columns = "\\begin{alignat}{77777777}\\end{alignat}";
  auto& logger = testing::CollectingLogger::install();
  logger.take();
  auto groups = layout("<p>a \\(" + bold + "\\) \\(" + columns + "\\) \\(y\\)</p>");
  const TextGroup& g = groups[0];
  ASSERT_EQ(g.math_runs.size(), 1u);
  std::string text;
  for (const TextSpan& s : g.spans) text += s.text;
  EXPECT_NE(text.find("\\(" + bold + "\\)"), std::string::npos);
  EXPECT_NE(text.find("\\(" + columns + "\\)"), std::string::npos);
  // The oversized one is not dropped quietly.
  const auto warnings = logger.take();
  EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                          [](const std::string& w) { return w.find("公式过于复杂") != std::string::npos; }),
            1)
      << ::testing::PrintToString(warnings);
}

// A formula that does not parse keeps its source and says so, once however often
// it is laid out, quoting only the start of a long one; one nested to the parser's
// limit is laid out on a 1 MB stack, also when escaped braces sit among its groups.
TEST_F(PptdTextParts, FailedAndDeeplyNestedFormulas) {
  auto& logger = testing::CollectingLogger::install();
  logger.take();
  const std::string broken = "\\frac{x}\\right) + q_{7}";
  layout("<p>\\(" + broken + "\\) \\(" + broken + "\\)</p>");
  layout("<p>\\(" + broken + "\\)</p>");
  auto warnings = logger.take();
  EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                          [&](const std::string& w) {
                            return w.find("公式无法解析") != std::string::npos && w.find(broken) != std::string::npos;
                          }),
            1)
      << ::testing::PrintToString(warnings);
  const std::string long_broken = "\\right)" + std::string(100000, 'x');
  layout("<p>\\(" + long_broken + "\\)</p>");
  warnings = logger.take();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_LT(warnings[0].size(), 1000u);
  EXPECT_NE(warnings[0].find("\\right)xxx"), std::string::npos);

  std::string matrices = "x", roots = "x";
  for (int i = 0; i < 510; ++i) matrices = "\\begin{pmatrix}" + matrices + "\\end{pmatrix}";
  for (int i = 0; i < 500; ++i) roots = "\\sqrt{\\}" + roots + "}";
  for (const std::string& nested : {matrices, roots}) {
    std::size_t formulas = 0;
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, std::size_t{1} << 20), 0);
    std::function<void()> job = [&] { formulas = layout("<p>\\(" + nested + "\\)</p>", 4000)[0].math_runs.size(); };
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* arg) -> void* {
                    (*static_cast<std::function<void()>*>(arg))();
                    return nullptr;
                  },
                  &job),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(formulas, 1u) << nested.substr(0, 40);
  }
}

TEST_F(PptdTextParts, LineBoxHeuristicAndSwitches) {
  auto count = [&](const std::string& markup, bool middle = false) {
    TextLayoutParams p = params(markup, 1000);
    p.valign_middle = middle;
    return layout_text_element(ctx_, p)[0].line_boxes.size();
  };
  EXPECT_EQ(count("<p>one</p>"), 1u);
  EXPECT_EQ(count("<p>one</p>", true), 0u);
  EXPECT_EQ(count("<p>a</p><p>b</p><p>c</p>"), 0u);
  EXPECT_EQ(count("<p>a <span style=\"font-size:20px\">big</span></p><p>b</p><p>c</p>"), 3u);  // mixed sizes
  {
    ScopedEnv on("PPTD_BLINK_DY_HEURISTIC_OFF", "");  // empty counts as set
    EXPECT_EQ(count("<p>a</p><p>b</p><p>c</p>"), 3u);
  }
  {
    ScopedEnv off("PPTD_BLINK_OFF", "1");
    EXPECT_EQ(count("<p>a <span style=\"font-size:20px\">big</span></p>"), 0u);
  }
  ScopedEnv debug("PPTD_BLINK_DEBUG", "");
  ::testing::internal::CaptureStderr();
  count("<p>one</p>");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "  blink line=0 degenerate=true strut=Some((16.0, 19.2, 400)) boxes=[(16.0, 19.2, 400)]\n"
            "  blink line=0 dy=-0.48 top=0.00 h=19.19\n");
}

TEST_F(PptdTextParts, TextDebugLines) {
  ScopedEnv debug("PPTD_TEXT_DEBUG", "");
  ::testing::internal::CaptureStderr();
  TextLayoutParams p = params("<p style=\"margin-top:10px\">x</p>");
  p.element_id = "t1";
  layout_text_element(ctx_, p);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("run_attrs: family=Metric Sans resolved_weight=400 bold=false has_bold=false italic=None\n"),
            std::string::npos);
  EXPECT_NE(err.find("  element=t1 grp ml=0 extras=[(0, 10.0)]\n  grp ml=0 line=0 top=0.0 h=19.2 w=9.5\n"),
            std::string::npos)
      << err;
}

TEST_F(PptdTextParts, TableCellTexts) {
  const YamlValue theme = *parse_yaml("textStyles: {head: {fontSize: 30, bold: true}}");
  ctx_.theme = &theme;
  const YamlValue element = *parse_yaml(
      "columnWidths: [0.035, 0.05, 0.915]\n"
      "rows: [[{text: a}, {text: b}, {text: '<p>c</p>', textStyle: $head, fontSize: 20}]]\n");
  auto table = prepare_table(element, 400, 40, nullptr);
  ASSERT_TRUE(table);
  const CellTexts texts = layout_cell_texts(ctx_, *table);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_FALSE(texts[0]);  // 14 units: no room inside the 7.2-unit insets
  ASSERT_TRUE(texts[1]);
  ASSERT_TRUE(texts[2]);
  const RunAttrs& c = (*texts[2])[0].spans.back().attrs;
  EXPECT_FLOAT_EQ(c.font_size, 20);             // the cell's own key over its text style
  EXPECT_EQ(c.metadata, kMetaSyntheticBold);    // bold from the style; Metric Sans has no bold face
  EXPECT_EQ((*texts[2])[0].paragraph_aligns[0].second, kAlignCenter);
  const YamlValue merged = resolve_cell_text_style(*table->cell_mappings[2], &theme);
  EXPECT_EQ(merged.pairs().front().key.as_string(), "fontSize");  // the style's key order first
}

TEST_F(PptdTextParts, ListMarkersOfTheirOwnOrInsideTheText) {
  auto groups = layout("<ol><li style=\"list-style-type: '3. '\">a</li><li>b</li></ol>"
                       "<ul><li style=\"list-style-position: inside\">c</li>"
                       "<li style=\"list-style-type: '- '; list-style-position: inside\">d</li></ul>");
  ASSERT_EQ(groups.size(), 1u);
  std::vector<std::string> markers;
  for (const ListMarker& m : groups[0].list_markers) markers.push_back(m.text);
  // A numbered item's own marker text wins over the count.
  EXPECT_EQ(markers, (std::vector<std::string>{"3. ", "2."}));
  // An inside marker starts its line as text: the item's text follows it.
  std::vector<std::string> texts;
  for (const TextSpan& sp : groups[0].spans) texts.push_back(sp.text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "\xE2\x80\xA2 "), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "- "), texts.end());
  // Right to left: the paragraph opens with its direction mark; its own marker hangs at
  // most 3.6 past the box's right edge, and a number inside the text is isolated.
  groups = layout("<ol><li style=\"direction: rtl; margin-right: 20px\">a</li></ol>"
                  "<ol><li style=\"direction: rtl; list-style-position: inside; list-style-type: '1. '\">b</li></ol>");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].spans.front().text, "\u200F");
  ASSERT_EQ(groups[0].list_markers.size(), 1u);
  EXPECT_TRUE(groups[0].list_markers[0].rtl);
  EXPECT_FLOAT_EQ(groups[0].list_markers[0].x_offset, 400 + 3.6f);
  ASSERT_GE(groups[1].spans.size(), 2u);
  EXPECT_EQ(groups[1].spans[1].text, "\u20661.\u2069 ");
}

TEST_F(PptdTextParts, RowsBelowWhatShowsKeepTheirLeastHeight) {
  // Row 1's first cell spans rows 1 to 3 with twenty lines; every other cell is one line.
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += "<p>line</p>";
  std::string rows = "rows: [[{text: x}, {text: x}], [{text: '" + lines + "', rowSpan: 3}, {text: x}]";
  for (int r = 2; r < 8; ++r) rows += r < 4 ? ", [{text: x}]" : ", [{text: x}, {text: x}]";
  const YamlValue element = *parse_yaml("columnWidths: [0.5, 0.5]\n" + rows + "]\n");
  auto all = prepare_table(element, 400, 8, nullptr);
  auto seen = prepare_table(element, 400, 8, nullptr);
  ASSERT_TRUE(all && seen);
  fit_rows_to_text(ctx_, *all);
  // Only row 0 and the top of row 1 can show.
  fit_rows_to_text(ctx_, *seen, 30);
  const auto& full = all->row_edges;
  const auto& cut = seen->row_edges;
  ASSERT_GT(full[1], 20);
  ASSERT_GT(full[4] - full[1], 20 * 16 * 1.12f);
  // Rows that can show, and the rows their cells span, are as tall as with every row fitted.
  for (std::size_t r = 0; r <= 4; ++r) EXPECT_EQ(cut[r], full[r]) << r;
  // The rows after them were not laid out: they keep the one point each they were given.
  for (std::size_t r = 4; r < 8; ++r) {
    EXPECT_GT(full[r + 1] - full[r], 20) << r;
    EXPECT_NEAR(cut[r + 1] - cut[r], 1, 1e-3) << r;
  }
}

TEST_F(PptdTextParts, TableRowsGrowToTheirTextWithinTheCellsMargins) {
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += "<p>line</p>";
  const YamlValue element = *parse_yaml("columnWidths: [0.5, 0.5]\nrowHeights: [0.5, 0.5, 0, 0.00001]\n"
                                        "rows: [[{text: head}, {text: head}], [{text: '" + lines +
                                        "', fontSize: 12}, {text: x}], [{}, {}], [{text: low}, {}]]\n");
  auto table = prepare_table(element, 400, 40, nullptr);
  ASSERT_TRUE(table);
  fit_rows_to_text(ctx_, *table);
  const auto& e = table->row_edges;
  // One line of 16 with its 3.6 margins; twenty lines of 12; a row without text keeps its height.
  EXPECT_GE(e[1], 16 * 1.12f + 7.2f - 0.5f);
  EXPECT_GE(e[2] - e[1], 20 * 12 * 1.12f);
  EXPECT_NEAR(e[3] - e[2], 40 * 0.25f / 1.25f, 0.01);  // a height of 0 counts as an even share (1/4), as before
  EXPECT_GE(e[4] - e[3], 16 * 1.12f + 7.2f - 0.5f);  // a row all but 0 high holds its line

  // A cell too narrow for its filler still is one line when it shows nothing.
  const YamlValue narrow_blank = *parse_yaml("columnWidths: [1]\nrowHeights: [1]\n"
                                             "rows: [[{text: \"<p>\u00A0</p>\", padding: [0, 1, 0, 1]}]]\n");
  auto blank = prepare_table(narrow_blank, 4, 10, nullptr);
  fit_rows_to_text(ctx_, *blank);
  EXPECT_LT(blank->row_edges[1], 16 * 1.12f * 1.5f);

  // Thin margins leave the width to the text: a word that fits between them is one line.
  const YamlValue probe = *parse_yaml("columnWidths: [1]\nrows: [[{text: Captivate, padding: [0, 0.19, 0, 0.19]}]]\n");
  auto wide = prepare_table(probe, 1000, 20, nullptr);
  const float word = (*layout_cell_text(ctx_, *wide, 0))[0].buffer->widest_line();
  ASSERT_GT(word, 20);
  auto count_lines = [&](const std::string& padding) {
    const YamlValue narrow = *parse_yaml("columnWidths: [1]\nrows: [[{text: Captivate" + padding + "}]]\n");
    auto t = prepare_table(narrow, word + 2, 20, nullptr);
    return (*layout_cell_text(ctx_, *t, 0))[0].buffer->layout_lines().size();
  };
  EXPECT_EQ(count_lines(", padding: [0, 0.19, 0, 0.19]"), 1u);
  EXPECT_GT(count_lines(""), 1u);  // the default 7.2 at each side
}

}  // namespace
}  // namespace pptd::render

namespace pptd::render {
namespace {

// A text far longer than any page shows is cut to what can be laid out, at a
// character's edge, with a warning naming its element: 50 MB of text took
// minutes and gigabytes to lay out.
TEST(TextParts, TextPastWhatAPageShowsIsCut) {
  RunStyle base;
  const std::string long_run(kMaxLaidOutTextBytes - 1, 'a');
  const struct {
    std::string markup;
    std::size_t paragraphs;
    std::string last_run_tail;
  } cases[] = {
      {"<p>" + long_run + "\xE6\xBC\xA2</p><p>gone</p>", 1, "a"},                 // a 3-byte character is not split
      {"<p>" + long_run + "</p><p>b\xE6\xBC\xA2</p>", 2, "b"},                    // into the next paragraph
      {std::string(kMaxLaidOutTextBytes * 3, 'z'), 1, "z"},                        // plain text
  };
  for (const auto& c : cases) {
    std::vector<HeldRecord> held;
    std::vector<MarkupParagraph> paragraphs;
    {
      LogHold hold(held);
      paragraphs = text_paragraphs(c.markup, base, "Body 1");
    }
    std::size_t bytes = 0;
    for (const auto& p : paragraphs)
      for (const auto& r : p.runs) bytes += r.text.size();
    EXPECT_LE(bytes, kMaxLaidOutTextBytes);
    EXPECT_GE(bytes, kMaxLaidOutTextBytes - 3);
    ASSERT_EQ(paragraphs.size(), c.paragraphs);
    EXPECT_EQ(paragraphs.back().runs.back().text.substr(paragraphs.back().runs.back().text.size() - 1), c.last_run_tail);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].message, "文本 Body 1 超过 262144 字节，其后部分未绘制（页面显示不下）");
  }
  // Up to the bound nothing is cut or said.
  std::vector<HeldRecord> held;
  {
    LogHold hold(held);
    EXPECT_EQ(text_paragraphs("<p>" + long_run + "a</p>", base, "Body 1")[0].runs[0].text.size(), kMaxLaidOutTextBytes);
  }
  EXPECT_TRUE(held.empty());
}

}  // namespace
}  // namespace pptd::render
