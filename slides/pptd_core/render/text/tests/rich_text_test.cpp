#include "pptd_core/render/text/rich_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pptd::render {
namespace {

RunStyle base_style() {
  RunStyle s;
  s.font_family = "Inter";
  s.font_size = 20;
  s.color = "#112233";
  return s;
}

// "text" per run, "|" between runs, "/" between paragraphs.
std::string outline(const std::vector<MarkupParagraph>& ps) {
  std::string out;
  for (std::size_t i = 0; i < ps.size(); ++i) {
    if (i) out += "/";
    for (std::size_t r = 0; r < ps[i].runs.size(); ++r) {
      if (r) out += "|";
      out += ps[i].runs[r].text;
    }
  }
  return out;
}

TEST(PptdRichText, ParagraphAndRunStructure) {
  struct Case {
    const char* markup;
    const char* expected;
  } cases[] = {
      {"AT&T", "AT&T"},
      {"a & b", "a & b"},
      {"x&nbsp;y", "xy"},
      {"&#65;&#x42;&lt;&amp;", "AB<&"},
      {"<p>one<p>two", "one/two"},
      {"a</b>c", "ac"},
      {"<b>bold", "bold"},
      {"1 < 2 <3", "1 < 2 <3"},
      {"loose<br>more", "loose/more"},
      {"<p>in<br>side</p>", "in|side"},
      {"<p>in<br/>side</p>", "inside"},  // an empty-element tag keeps the runs merging
      {"a&amp;b", "a&b"},
      {"one<b>two</b>", "one|two"},
      {"<span>a</span><span>b</span>", "a|b"},
      {"\n  \r\n", ""},
      {"<p>x</p>\n<p>y</p>", "x/y"},
      {"<i>a</i> </i> b", "a|  b"},
      {"<div><![CDATA[c<d>\n]]></div>", "c<d>\n"},
      {"text\n", "text"},
      {"<!-- note -->kept", "kept"},
      {"<p>a<x:b>b</x:b></p>", "a|b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outline(parse_rich_text(c.markup, base_style())), c.expected) << c.markup;
  }
}

TEST(PptdRichText, TagRepair) {
  EXPECT_EQ(repair_markup("<b><i>x</b>"), "<b><i>x</i></b>");
  EXPECT_EQ(repair_markup("</i>x<u>"), "x<u></u>");
  EXPECT_EQ(repair_markup("<br>a<img src=x>"), "<br>a<img src=x>");
  EXPECT_EQ(repair_markup("<B>x</B >"), "<B>x</B >");
  EXPECT_EQ(repair_markup("<foo>x</bar>"), "<foo>x</bar>");
  EXPECT_EQ(repair_markup("a<1 b<c"), "a&lt;1 b&lt;c");
  EXPECT_EQ(repair_markup("<span/>&x"), "<span/>&amp;x");
}

TEST(PptdRichText, InlineStyles) {
  auto ps = parse_rich_text(
      "<p>plain <b>bold <i>both</i></b><u>u</u><s>s</s><sup>2</sup><sub>x</sub>"
      "<span style=\"color: red; background-color:#ff0; font-size: 30px; font-family: ' A ', &quot;B&quot;,, ; "
      "font-style: oblique; font-variant: small-caps\">css</span>"
      "<span style=\"font-size: 12pt\">pt</span><span style=\"font-size: 12 px\">gap</span>"
      "<font style=\"color: blue\">font</font></p>",
      base_style());
  ASSERT_EQ(ps.size(), 1u);
  const auto& r = ps[0].runs;
  ASSERT_EQ(r.size(), 11u);
  EXPECT_FALSE(r[0].style.bold);
  EXPECT_TRUE(r[1].style.bold);
  EXPECT_FALSE(r[1].style.italic.has_value());
  EXPECT_TRUE(r[2].style.bold);
  EXPECT_EQ(r[2].style.italic, true);
  EXPECT_TRUE(r[3].style.underline);
  EXPECT_TRUE(r[4].style.strike);
  EXPECT_EQ(r[5].style.vertical_shift, VerticalShift::superscript);
  EXPECT_EQ(r[6].style.vertical_shift, VerticalShift::subscript);
  const RunStyle& css = r[7].style;
  EXPECT_EQ(css.color, "red");
  EXPECT_TRUE(css.color_explicit);
  EXPECT_EQ(css.background, "#ff0");
  EXPECT_EQ(css.font_size, 30);
  EXPECT_EQ(css.font_family, "A, B");
  EXPECT_EQ(css.italic, true);
  EXPECT_TRUE(css.small_caps);
  EXPECT_EQ(r[8].style.font_size, 20);
  EXPECT_EQ(r[9].style.font_size, 20);
  // font takes no inline CSS
  EXPECT_EQ(r[10].style.color, "#112233");
  EXPECT_FALSE(r[10].style.color_explicit);
}

TEST(PptdRichText, LinksKeepSurroundingColour) {
  auto ps = parse_rich_text(
      "<a href=\"https://x.test/?a=1&amp;b=2\">link</a> <span style=\"color:#f00\"><a href=\"y\">red</a></span>"
      "<a>no href</a>",
      base_style());
  ASSERT_EQ(ps.size(), 1u);
  const auto& r = ps[0].runs;
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].style.href, "https://x.test/?a=1&b=2");
  EXPECT_TRUE(r[0].style.underline);
  EXPECT_EQ(r[0].style.color, "#112233");
  EXPECT_EQ(r[2].style.color, "#f00");
  EXPECT_TRUE(r[2].style.color_explicit);
  EXPECT_FALSE(r[3].style.underline);
  EXPECT_FALSE(r[3].style.href.has_value());
}

TEST(PptdRichText, BreakInsideBoldDoesNotLeakBold) {
  auto ps = parse_rich_text("<b>x<br>y</b>z", base_style());
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_TRUE(ps[1].runs[0].style.bold);
  ASSERT_EQ(ps[1].runs.size(), 2u);
  EXPECT_EQ(ps[1].runs[1].text, "z");
  EXPECT_FALSE(ps[1].runs[1].style.bold);
}

TEST(PptdRichText, ListsAndParagraphCss) {
  auto ps = parse_rich_text(
      "<ol><li>one</li><li style=\"text-align: Center; LETTER-SPACING: 2px\">two<ul><li>in</li></ul></li></ol>"
      "<li>loose</li>",
      base_style());
  ASSERT_EQ(ps.size(), 4u);
  EXPECT_EQ(ps[0].list_kind, ListKind::ol);
  EXPECT_EQ(ps[1].list_kind, ListKind::ol);
  EXPECT_EQ(ps[1].css.at("text-align"), "Center");
  EXPECT_EQ(ps[1].runs[0].style.letter_spacing, 2.0);
  EXPECT_EQ(ps[2].list_kind, ListKind::ul);
  EXPECT_EQ(ps[3].list_kind, ListKind::none);
  EXPECT_FALSE(ps[3].runs[0].style.letter_spacing.has_value());
}

TEST(PptdRichText, MalformedMarkupFallsBackOrKeeps) {
  // A stray closing tag of an unknown name before the end: plain text of the input as received.
  auto ps = parse_rich_text("<b>a</x></x>tail &nbsp; <i\n", base_style());
  ASSERT_EQ(ps.size(), 1u);
  ASSERT_EQ(ps[0].runs.size(), 1u);
  EXPECT_EQ(ps[0].runs[0].text, "atail &nbsp; <i");
  EXPECT_EQ(ps[0].runs[0].style, base_style());
  // The same at the very end keeps what was read.
  ps = parse_rich_text("<b>a</b>b</x>", base_style());
  EXPECT_EQ(outline(ps), "a|b");
  EXPECT_TRUE(ps[0].runs[0].style.bold);
  // A "<" inside a tag breaks the reader.
  EXPECT_EQ(outline(parse_rich_text("<b <i>x</i>", base_style())), "x");
  EXPECT_TRUE(parse_rich_text("</q></q></q>", base_style()).empty());
}

TEST(PptdRichText, HostileMarkupIsRepairedWhole) {
  // Nested bold tags closed by as many italic closings, and as many "<b" without any
  // ">": the closings are dropped, the bolds closed, every "<" written as "&lt;". (Its
  // cost, linear in the tags, is in bench_text_engine.)
  constexpr std::size_t n = 3000;
  std::string nested, unclosed;
  for (std::size_t i = 0; i < n; ++i) nested += "<b>";
  nested += "x";
  for (std::size_t i = 0; i < n; ++i) nested += "</i>";
  for (std::size_t i = 0; i < n; ++i) unclosed += "<b";
  const std::string repaired = repair_markup(nested);
  std::string closed;
  for (std::size_t i = 0; i < n; ++i) closed += "</b>";
  EXPECT_EQ(repaired, nested.substr(0, 3 * n + 1) + closed);
  auto ps = parse_rich_text(nested, base_style());
  ASSERT_EQ(ps.size(), 1u);
  ASSERT_EQ(ps[0].runs.size(), 1u);
  EXPECT_EQ(ps[0].runs[0].text, "x");
  EXPECT_TRUE(ps[0].runs[0].style.bold);
  EXPECT_FALSE(ps[0].runs[0].style.italic);
  std::string escaped;
  for (std::size_t i = 0; i < n; ++i) escaped += "&lt;b";
  EXPECT_EQ(repair_markup(unclosed), escaped);
}

TEST(PptdRichText, HelpersAndCss) {
  EXPECT_EQ(strip_markup_tags("a<b>c</b>d<e"), "acd");
  auto css = parse_css_declarations(" Color : Red ;nocolon; color:blue; B:x:y");
  ASSERT_EQ(css.size(), 2u);
  EXPECT_EQ(css.at("color"), "blue");
  EXPECT_EQ(css.at("b"), "x:y");
  MarkupParagraph p;
  append_run_text(p, "", base_style(), false);
  EXPECT_TRUE(p.runs.empty());
  append_run_text(p, "a", base_style(), false);
  append_run_text(p, "b", base_style(), true);
  append_run_text(p, "c", base_style(), false);
  ASSERT_EQ(p.runs.size(), 2u);
  EXPECT_EQ(p.runs[0].text, "ab");
}

}  // namespace
}  // namespace pptd::render
