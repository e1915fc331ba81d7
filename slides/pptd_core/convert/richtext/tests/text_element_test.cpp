#include <gtest/gtest.h>

#include "pptd_core/convert/richtext/text_element.hpp"

namespace pptd::convert::richtext {
namespace {

XmlNode parse(const std::string& xml) {
  auto n = parse_xml_part(xml);
  EXPECT_TRUE(n) << xml;
  return n ? *n : XmlNode{};
}

// A text element from a shape holding the given body properties, list style
// and paragraphs.
struct Body {
  std::string paragraphs;
  std::string body_pr = "<a:bodyPr/>";
  std::string list_style;
  bool placeholder = false;
  std::optional<std::uint64_t> slide_number;
  TextInheritance inheritance;
  ThemeColors colors = {{"dk1", "#000000"}, {"accent1", "#4472C4"}};
  std::string shape_style;  // the shape's p:style
};

YamlValue element_of(const Body& b) {
  XmlNode shape = parse("<p:sp>" + b.shape_style + "<p:txBody>" + b.body_pr + (b.list_style.empty() ? "" : "<a:lstStyle>" + b.list_style + "</a:lstStyle>") +
                        b.paragraphs + "</p:txBody></p:sp>");
  const XmlNode* body = find_child(shape, "txBody");
  std::vector<const XmlNode*> paragraphs;
  for (const XmlNode& c : body->children) paragraphs.push_back(&c);
  LinkTargets links = {{"rId2", "page?a=1&b=2"}};
  TextElementInput in{"t1", {10.04, 20.05, 100, 50.25}, shape, paragraphs, links, b.colors, b.inheritance,
                      b.placeholder, b.slide_number, std::nullopt};
  return build_text_element(in);
}

std::string markup_of(const Body& b) {
  YamlValue e = element_of(b);
  return e.find("content")->find("text")->as_string();
}

std::string p(const std::string& inner, const std::string& ppr = "") { return "<a:p>" + ppr + inner + "</a:p>"; }
std::string r(const std::string& text, const std::string& rpr = "") { return "<a:r>" + rpr + "<a:t>" + text + "</a:t></a:r>"; }

TEST(PptdRichtextTextElement, ParagraphMarkupGoldens) {
  struct Case {
    const char* what;
    Body body;
    std::string markup;
  } cases[] = {
      {"styled run and an escaped link",
       {p(r("Hello", "<a:rPr b=\"1\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:rPr>") +
          r("world", "<a:rPr><a:hlinkClick r:id=\"rId2\"/></a:rPr>"))},
       "<p><span style=\"color: #FF0000;\"><strong>Hello</strong></span><a href=\"page?a=1&amp;b=2\">world</a></p>"},
      {"every break ends a line: two leave an empty line between, of the element's size without one of its own",
       {p(r("a") + "<a:br/><a:br/>" + r("b"))}, "<p>a</p><p>\u00A0</p><p>b</p>"},
      {"a leading break leaves an empty first line", {p("<a:br/>" + r("a"))}, "<p>\u00A0</p><p>a</p>"},
      {"an empty line is one line of its size (small size)",
       {p("<a:endParaRPr sz=\"2400\"/>")},
       "<p style=\"line-height: 28.8px;\"><span style=\"font-size: 1px;\">\u00A0</span></p>"},
      {"an empty line is one line of its size (large size)",
       {p("<a:endParaRPr sz=\"4000\" b=\"1\"/>")},
       "<p style=\"line-height: 48px;\"><span style=\"font-size: 1px;\"><strong>\u00A0</strong></span></p>"},
      {"an empty line follows its paragraph's line spacing",
       {p("<a:endParaRPr sz=\"2000\"/>", "<a:pPr><a:lnSpc><a:spcPct val=\"90000\"/></a:lnSpc></a:pPr>")},
       "<p style=\"line-height: 21.6px;\"><span style=\"font-size: 1px;\">\u00A0</span></p>"},
      {"a run without text is an empty line, not a paragraph the renderer drops",
       {p(r("", "<a:rPr sz=\"2400\"/>"), "<a:pPr><a:defRPr sz=\"2400\"/></a:pPr>")},
       "<p style=\"line-height: 28.8px;\"><span style=\"font-size: 1px;\">\u00A0</span></p>"},
      {"the paragraph mark's italic leaves the runs alone",
       {p(r("Italic", "<a:rPr i=\"1\"/>") + r(" then plain") + "<a:endParaRPr i=\"1\"/>")},
       "<p><em>Italic</em> then plain</p>"},
      {"the paragraph mark's colour and size leave the runs alone",
       {p(r("Title") + "<a:endParaRPr sz=\"4000\"><a:solidFill><a:srgbClr val=\"008080\"/></a:solidFill></a:endParaRPr>") +
        p(r("x", "<a:rPr sz=\"1200\"/>"))},
       "<p>Title</p><p><span style=\"font-size: 12px;\">x</span></p>"},
      {"single line spacing writes nothing", {p(r("a"), "<a:pPr><a:lnSpc><a:spcPct val=\"100000\"/></a:lnSpc></a:pPr>")}, "<p>a</p>"},
      {"a percentage is of the single line, 1.2 times the size",
       {p(r("a"), "<a:pPr><a:lnSpc><a:spcPct val=\"150000\"/></a:lnSpc></a:pPr>") +
        p(r("b"), "<a:pPr><a:lnSpc><a:spcPct val=\"90000\"/></a:lnSpc></a:pPr>")},
       "<p style=\"line-height: 1.8;\">a</p><p style=\"line-height: 1.08;\">b</p>"},
      {"declarations in their fixed order",
       {p(r("a"), "<a:pPr algn=\"r\" marL=\"12700\" marR=\"0\"><a:lnSpc><a:spcPts val=\"1800\"/></a:lnSpc>"
                  "<a:spcBef><a:spcPts val=\"600\"/></a:spcBef><a:buChar char=\"\u2013\"/></a:pPr>")},
       "<ul><li style=\"text-align: right; line-height: 18px; margin-top: 6px; margin-left: 1px; margin-right: 0px; "
       "list-style-type: '\u2013 '; list-style-position: inside;\">a</li></ul>"},
      {"space before 0.1pt writes nothing", {p(r("a"), "<a:pPr><a:spcBef><a:spcPts val=\"10\"/></a:spcBef></a:pPr>")}, "<p>a</p>"},
      {"anchorCtr centres every paragraph",
       {p(r("a")) + p(r("b"), "<a:pPr algn=\"r\"/>"), "<a:bodyPr anchorCtr=\"1\"/>"},
       "<p style=\"text-align: center;\">a</p><p style=\"text-align: center;\">b</p>"},
      {"slide number field", {p("<a:fld type=\"slidenum\"><a:t>&lt;#&gt;</a:t></a:fld>"), "<a:bodyPr/>", "", false, 7}, "<p>7</p>"},
      {"slide number field without a number keeps its text",
       {p("<a:fld type=\"slidenum\"><a:t>&lt;#&gt;</a:t></a:fld>")}, "<p>&lt;#&gt;</p>"},
      {"tabs become four spaces", {p(r("a\tb"))}, "<p>a    b</p>"},
      {"inline math is bare and escaped for the reader",
       {p("<a14:m><m:oMath><m:f><m:num><m:r><m:t>a</m:t></m:r></m:num><m:den><m:r><m:t>b</m:t></m:r></m:den></m:f></m:oMath></a14:m>") +
        p("<a14:m><m:oMath><m:r><m:t>x &lt; y &amp; z</m:t></m:r></m:oMath></a14:m>")},
       "<p>\\(\\frac{a}{b}\\)</p><p>\\(x&lt;y&amp;z\\)</p>"},
      {"math inside run text with styled pieces",
       {p(r("a \\(x^2 + y\\) b", "<a:rPr b=\"1\"/>") + r("c"))},
       "<p><strong>a </strong>\\(x^{2}+y\\)<strong> b</strong>c</p>"},
      {"unclosed math is escaped and unstyled",
       {p(r("cost \\( 5 &lt;", "<a:rPr i=\"1\"/>") + r("z"))}, "<p><em>cost </em>\\( 5 &lt;z</p>"},
      {"equal neighbours merge", {p(r("ab", "<a:rPr sz=\"1200\"/>") + r("cd", "<a:rPr sz=\"1200\"/>") + r("e", "<a:rPr sz=\"1400\"/>"))},
       "<p><span style=\"font-size: 12px;\">abcd</span><span style=\"font-size: 14px;\">e</span></p>"},
      {"tags wrap innermost first",
       {p(r("x", "<a:rPr b=\"1\" i=\"1\" u=\"sng\" strike=\"sngStrike\" baseline=\"30000\"/>") + r("y", "<a:rPr baseline=\"-25000\"/>") +
          r("z", "<a:rPr baseline=\"10000\" u=\"none\" strike=\"noStrike\"/>"))},
       "<p><sup><s><u><em><strong>x</strong></em></u></s></sup><sub>y</sub>z</p>"},
      {"caps, highlight, families",
       {p(r("\u00e9a&lt;", "<a:rPr cap=\"all\"><a:highlight><a:srgbClr val=\"FFFF00\"/></a:highlight></a:rPr>") +
          r("b", "<a:rPr cap=\"small\"><a:latin typeface=\"Inter\"/><a:ea typeface=\"Noto\"/></a:rPr>"))},
       "<p><span style=\"background-color: #FFFF00;\">\u00c9A&lt;</span><span style=\"font-variant: small-caps; "
       "font-family: Inter, Noto;\">b</span></p>"},
      {"theme colour written as a reference inside spans",
       {p(r("a", "<a:rPr><a:solidFill><a:srgbClr val=\"4472C4\"/></a:solidFill></a:rPr>") + r("b"))},
       "<p><span style=\"color: $accent1;\">a</span>b</p>"},
      {"a run's own not-bold wins over its list style's bold",
       {p(r("a", "<a:rPr b=\"0\"/>") + r("b")), "<a:bodyPr/>", "<a:lvl1pPr><a:defRPr b=\"1\"/></a:lvl1pPr>"},
       "<p>a<strong>b</strong></p>"},
      {"underline none leaves an inherited underline on",
       {p(r("a", "<a:rPr u=\"none\" strike=\"noStrike\"/>"), "<a:pPr><a:defRPr u=\"sng\" strike=\"sngStrike\"/></a:pPr>")},
       "<p><s><u>a</u></s></p>"},
      {"black run colour dropped under no default colour",
       {p(r("a", "<a:rPr><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:rPr>") + r("b", "<a:rPr sz=\"900\"/>"))},
       "<p>a<span style=\"font-size: 9px;\">b</span></p>"},
      {"black run colour kept over a coloured default",
       {p(r("a", "<a:rPr><a:solidFill><a:schemeClr val=\"dk1\"/></a:solidFill></a:rPr>") + r("b"),
          "<a:pPr><a:defRPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:defRPr></a:pPr>")},
       "<p><span style=\"color: $dk1;\">a</span><span style=\"color: #FF0000;\">b</span></p>"},
  };
  for (const auto& c : cases) EXPECT_EQ(markup_of(c.body), c.markup) << c.what;
}

TEST(PptdRichtextTextElement, ListsNestAndBulletsEscape) {
  auto item = [](const std::string& text, int level, const std::string& bullet) {
    return p(r(text), "<a:pPr lvl=\"" + std::to_string(level) + "\">" + bullet + "</a:pPr>");
  };
  const std::string bu = "<a:buChar char=\"\u2022\"/>";
  auto lvl = [&](const std::string& text, const std::string& level) {
    return p(r(text), "<a:pPr lvl=\"" + level + "\">" + bu + "</a:pPr>");
  };
  const std::string num = "<a:buAutoNum type=\"arabicPeriod\"/>";
  struct Case {
    const char* what;
    Body body;
    std::string markup;
  } cases[] = {
      {"levels 0 1 1 0", {item("a", 0, bu) + item("b", 1, bu) + item("c", 1, bu) + item("d", 0, bu)},
       "<ul><li>a<ul><li style=\"margin-left: 36px;\">b</li><li style=\"margin-left: 36px;\">c</li></ul></li><li>d</li></ul>"},
      {"bullet then number", {item("a", 0, bu) + item("b", 0, num)},
       "<ul><li>a</li></ul><ol><li style=\"list-style-type: '1. ';\">b</li></ol>"},
      {"a paragraph splits two lists", {item("a", 0, bu) + p(r("b")) + item("c", 0, bu)},
       "<ul><li>a</li></ul><p>b</p><ul><li>c</li></ul>"},
      {"a deep step opens one list", {item("a", 0, bu) + item("b", 2, num)},
       "<ul><li>a<ol><li style=\"margin-left: 72px; list-style-type: '1. ';\">b</li></ol></li></ul>"},
      {"quote and backslash in a bullet", {item("a", 0, "<a:buChar char=\"'\"/>") + item("b", 0, "<a:buChar char=\"\\\"/>")},
       "<ul><li style=\"list-style-type: '\\&#39; ';\">a</li><li style=\"list-style-type: '\\\\ ';\">b</li></ul>"},
      {"a double quote cannot end the attribute", {item("a", 0, "<a:buChar char=\"&quot;\"/>")},
       "<ul><li style=\"list-style-type: '&quot; ';\">a</li></ul>"},
      {"lvl junk is level 0", {p(r("a"), "<a:pPr lvl=\"-1\"><a:buChar char=\"-\"/></a:pPr>")},
       "<ul><li style=\"list-style-type: '- ';\">a</li></ul>"},
      {"any unsigned decimal is a level, however deep",
       {item("a", 0, bu) + lvl("b", "+1") + lvl("c", "20000000") + lvl("d", "99999999999999999999999") + lvl("e", "1")},
       "<ul><li>a<ul><li style=\"margin-left: 36px;\">b<ul><li style=\"margin-left: 288px;\">c<ul><li style=\"margin-left: "
       "288px;\">d</li></ul></li></ul></li><li style=\"margin-left: 36px;\">e</li></ul></li></ul>"},
      {"a sign alone or a minus is level 0", {lvl("a", "1") + lvl("b", "+") + lvl("c", "1") + lvl("d", "-2")},
       "<ul><li style=\"margin-left: 36px;\">a</li></ul><ul><li>b<ul><li style=\"margin-left: 36px;\">c</li></ul></li><li>d</li></ul>"},
      {"symbol-font bullets show their pictures, in letter or private-use form",
       {item("a", 0, "<a:buFont typeface=\"Wingdings\"/><a:buChar char=\"n\"/>") +
        item("b", 0, "<a:buFont typeface=\"Wingdings\" pitchFamily=\"2\"/><a:buChar char=\"\u00D8\"/>") +
        item("c", 0, "<a:buFont typeface=\"Wingdings\"/><a:buChar char=\"\uF0A7\"/>") +
        item("d", 0, "<a:buFont typeface=\"Wingdings 2\"/><a:buChar char=\"P\"/>") +
        item("e", 0, "<a:buFont typeface=\"Symbol\"/><a:buChar char=\"\u00AE\"/>")},
       "<ul><li style=\"list-style-type: '\u25A0 ';\">a</li><li style=\"list-style-type: '\u27A2 ';\">b</li>"
       "<li style=\"list-style-type: '\u25AA ';\">c</li><li style=\"list-style-type: '\u2714 ';\">d</li>"
       "<li style=\"list-style-type: '\u2192 ';\">e</li></ul>"},
      {"Wingdings 3 and Webdings triangles, and private-use symbols whose font is not named",
       {item("a", 0, "<a:buFont typeface=\"Wingdings 3\"/><a:buChar char=\"u\"/>") +
        item("b", 0, "<a:buFont typeface=\"Webdings\"/><a:buChar char=\"4\"/>") +
        item("c", 0, "<a:buFont typeface=\"Wingdings\"/><a:buChar char=\"p\"/>") +
        item("d", 0, "<a:buFont typeface=\"Arial\"/><a:buChar char=\"\uF0A7\"/>") +
        item("e", 0, "<a:buChar char=\"\uF0B7\"/>")},
       "<ul><li style=\"list-style-type: '\u25B6 ';\">a</li><li style=\"list-style-type: '\u25B8 ';\">b</li>"
       "<li style=\"list-style-type: '\u25FB ';\">c</li><li style=\"list-style-type: '\u25AA ';\">d</li><li>e</li></ul>"},
      {"a symbol font's unknown picture and its own bullet are the plain disc; other fonts keep the letter",
       {item("a", 0, "<a:buFont typeface=\"Webdings\"/><a:buChar char=\"~\"/>") +
        item("b", 0, "<a:buFont typeface=\"Symbol\"/><a:buChar char=\"\u00B7\"/>") +
        item("c", 0, "<a:buFont typeface=\"Arial\"/><a:buChar char=\"n\"/>") +
        item("d", 0, "<a:buFontTx/><a:buChar char=\"o\"/>")},
       "<ul><li>a</li><li>b</li><li style=\"list-style-type: 'n ';\">c</li><li style=\"list-style-type: 'o ';\">d</li></ul>"},
  };
  // Markers hang left of the text here, as a master's list styles have them.
  for (const auto& c : cases) {
    Body b = c.body;
    b.list_style = "<a:lvl1pPr indent=\"-228600\"/>";
    EXPECT_EQ(markup_of(b), c.markup) << c.what;
  }
}

TEST(PptdRichtextTextElement, ListKindAndBulletComeThroughTheSourceChain) {
  XmlNode tx_styles = parse(
      "<p:txStyles><p:bodyStyle><a:lvl1pPr indent=\"-228600\"><a:buChar char=\"\u2022\"/><a:defRPr sz=\"2800\"/></a:lvl1pPr>"
      "<a:lvl2pPr indent=\"-228600\"><a:buChar char=\"\u2013\"/></a:lvl2pPr>"
      "<a:lvl3pPr indent=\"-228600\"><a:buFont typeface=\"Wingdings 2\"/><a:buChar char=\"\uF09B\"/></a:lvl3pPr></p:bodyStyle>"
      "<p:titleStyle><a:lvl1pPr><a:buNone/><a:defRPr sz=\"4400\" b=\"1\"/></a:lvl1pPr></p:titleStyle></p:txStyles>");
  XmlNode layout = parse("<p:sp><p:txBody><a:lstStyle><a:lvl1pPr><a:buChar/></a:lvl1pPr></a:lstStyle></p:txBody></p:sp>");
  Body body{p(r("a")) + p(r("b"), "<a:pPr><a:buNone/></a:pPr>") + p(r("c"), "<a:pPr lvl=\"1\"/>") +
            p(r("d"), "<a:pPr lvl=\"2\"><a:buFont typeface=\"Arial\"/><a:buChar char=\"\u2022\"/></a:pPr>")};
  body.inheritance.placeholder_type = "body";
  body.inheritance.master_text_styles = &tx_styles;
  body.inheritance.layout_placeholder = &layout;
  body.placeholder = true;
  // "•" never shows; the level-2 dash reaches its item; buNone ends the walk; an item's own
  // "•" is its disc, not the master's symbol for that level.
  EXPECT_EQ(markup_of(body), "<ul><li><span style=\"font-size: 28px;\">a</span></li></ul>"
                             "<p><span style=\"font-size: 28px;\">b</span></p><ul><li style=\"margin-left: 36px; list-style-type: "
                             "'\u2013 ';\">c<ul><li style=\"margin-left: 72px;\">d</li></ul></li></ul>");
  YamlValue e = element_of(body);
  const YamlValue& content = *e.find("content");
  EXPECT_EQ(content.find("fontSize"), nullptr);  // the level-2 item has no size
  EXPECT_FALSE(content.find("italic")->as_bool());  // placeholder rule

  Body title{p(r("T"))};
  title.inheritance.placeholder_type = "ctrTitle";
  title.inheritance.master_text_styles = &tx_styles;
  YamlValue t = element_of(title);
  EXPECT_EQ(t.find("content")->find("text")->as_string(), "<p>T</p>");
  EXPECT_EQ(t.find("content")->find("fontSize")->as_number().as_f64(), 44);
  EXPECT_TRUE(t.find("content")->find("bold")->as_bool());
  EXPECT_EQ(t.find("content")->find("italic"), nullptr);  // not a placeholder
}

TEST(PptdRichtextTextElement, PlaceholderTypeChoosesTheMasterTextStyle) {
  XmlNode tx_styles = parse(
      "<p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz=\"4400\"/></a:lvl1pPr></p:titleStyle>"
      "<p:bodyStyle><a:lvl1pPr><a:defRPr sz=\"3200\"/></a:lvl1pPr></p:bodyStyle>"
      "<p:otherStyle><a:lvl1pPr><a:defRPr sz=\"1800\"/></a:lvl1pPr></p:otherStyle></p:txStyles>");
  struct Case {
    const char* type;
    double size;
  } cases[] = {{"title", 44}, {"ctrTitle", 44}, {"subTitle", 32}, {"body", 32}, {"obj", 32}, {"dt", 18}};
  for (const auto& c : cases) {
    Body body{p(r("a"))};
    body.inheritance.placeholder_type = c.type;
    body.inheritance.master_text_styles = &tx_styles;
    YamlValue e = element_of(body);
    EXPECT_EQ(e.find("content")->find("fontSize")->as_number().as_f64(), c.size) << c.type;
  }
}

TEST(PptdRichtextTextElement, TheShapeStylesFontColourWinsOverTheMastersTextStyle) {
  // A title whose style says lt1 on a blue banner: the master's dark title
  // colour is everyone's default, the style reference is this shape's own.
  XmlNode tx_styles = parse(
      "<p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz=\"4400\"><a:solidFill><a:schemeClr val=\"tx1\"/>"
      "</a:solidFill></a:defRPr></a:lvl1pPr></p:titleStyle></p:txStyles>");
  Body body{p(r("a"))};
  body.colors = {{"dk1", "#000000"}, {"lt1", "#FFFFFF"}};
  body.inheritance.placeholder_type = "title";
  body.inheritance.master_text_styles = &tx_styles;
  body.shape_style = "<p:style><a:fontRef idx=\"minor\"><a:schemeClr val=\"lt1\"/></a:fontRef></p:style>";
  YamlValue e = element_of(body);
  EXPECT_EQ(e.find("content")->find("color")->as_string(), "$lt1");
  EXPECT_EQ(e.find("content")->find("fontSize")->as_number().as_f64(), 44);
  // The shape's own list style still wins over its style reference.
  body.list_style = "<a:lvl1pPr><a:defRPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:defRPr></a:lvl1pPr>";
  EXPECT_EQ(element_of(body).find("content")->find("color")->as_string(), "#FF0000");
}

TEST(PptdRichtextTextElement, LeftMarginAndPercentageSpaceBeforeComeThroughTheSourceChain) {
  XmlNode tx_styles = parse(
      "<p:txStyles><p:bodyStyle><a:lvl1pPr marL=\"342900\" indent=\"-342900\"><a:spcBef><a:spcPct val=\"20000\"/></a:spcBef>"
      "<a:buChar char=\"\u2022\"/><a:defRPr sz=\"3200\"/></a:lvl1pPr>"
      "<a:lvl2pPr marL=\"742950\" indent=\"-285750\"><a:spcBef><a:spcPts val=\"600\"/></a:spcBef><a:buChar char=\"\u2022\"/></a:lvl2pPr></p:bodyStyle></p:txStyles>");
  XmlNode layout = parse("<p:sp><p:txBody><a:lstStyle><a:lvl1pPr marL=\"228600\"/></a:lstStyle></p:txBody></p:sp>");
  XmlNode zero_layout = parse("<p:sp><p:txBody><a:lstStyle><a:lvl1pPr marL=\"0\"/></a:lstStyle></p:txBody></p:sp>");
  // Each case follows a plain first paragraph: above a body's first line a
  // percentage gives no space.
  const std::string lead = p(r("x", "<a:rPr sz=\"3200\"/>"), "<a:pPr marL=\"0\"><a:buNone/></a:pPr>");
  const std::string shared = "<p style=\"margin-left: 0px;\">x</p>";
  const std::string own_size = "<p style=\"margin-left: 0px;\"><span style=\"font-size: 32px;\">x</span></p>";
  struct Case {
    const char* what;
    std::string paragraphs;
    const XmlNode* layout;
    std::string markup;
  } cases[] = {
      {"margin and percentage space from the master body style (20% of 32pt lines)", p(r("a")), nullptr,
       shared + "<ul><li style=\"margin-top: 7.68px; margin-left: 27px;\">a</li></ul>"},
      {"the layout placeholder's margin wins over the master's", p(r("a")), &layout,
       shared + "<ul><li style=\"margin-top: 7.68px; margin-left: 18px;\">a</li></ul>"},
      {"an inherited zero is no margin", p(r("a")), &zero_layout,
       shared + "<ul><li style=\"margin-top: 7.68px;\">a</li></ul>"},
      {"the paragraph's own margin and points win",
       p(r("a"), "<a:pPr marL=\"0\"><a:spcBef><a:spcPts val=\"300\"/></a:spcBef></a:pPr>"), &layout,
       shared + "<ul><li style=\"margin-top: 3px; margin-left: 0px;\">a</li></ul>"},
      {"a level-2 item takes its level's margin and points", p(r("a"), "<a:pPr lvl=\"1\"/>"), nullptr,
       own_size + "<ul><li style=\"margin-top: 6px; margin-left: 58.5px;\">a</li></ul>"},
      {"a paragraph without a marker starts its first line at the margin plus the indent",
       p(r("a"), "<a:pPr lvl=\"1\"><a:buNone/></a:pPr>"), nullptr,
       own_size + "<p style=\"margin-top: 6px; margin-left: 36px;\">a</p>"},
      {"an inherited hanging indent back to zero writes nothing", p(r("a"), "<a:pPr><a:buNone/></a:pPr>"), nullptr,
       shared + "<p style=\"margin-top: 7.68px;\">a</p>"},
      {"the paragraph's own margin with the inherited indent",
       p(r("a"), "<a:pPr marL=\"457200\"><a:buNone/></a:pPr>"), nullptr,
       shared + "<p style=\"margin-top: 7.68px; margin-left: 9px;\">a</p>"},
      {"a first-line indent leaves the margin to the other lines",
       p(r("a"), "<a:pPr marL=\"114300\" indent=\"457200\"><a:buNone/></a:pPr>"), nullptr,
       shared + "<p style=\"margin-top: 7.68px; margin-left: 9px;\">a</p>"},
      {"the percentage follows the largest run size",
       p(r("a", "<a:rPr sz=\"1000\"/>") + r("b", "<a:rPr sz=\"4000\"/>"),
         "<a:pPr><a:spcBef><a:spcPct val=\"50000\"/></a:spcBef></a:pPr>"),
       nullptr,
       own_size + "<ul><li style=\"margin-top: 24px; margin-left: 27px;\"><span style=\"font-size: 10px;\">a</span>"
                  "<span style=\"font-size: 40px;\">b</span></li></ul>"},
      {"a percentage of 0 stops the walk and writes nothing",
       p(r("a"), "<a:pPr><a:spcBef><a:spcPct val=\"0\"/></a:spcBef></a:pPr>"), nullptr,
       shared + "<ul><li style=\"margin-left: 27px;\">a</li></ul>"},
  };
  for (const auto& c : cases) {
    Body body{lead + c.paragraphs};
    body.inheritance.placeholder_type = "body";
    body.inheritance.master_text_styles = &tx_styles;
    body.inheritance.layout_placeholder = c.layout;
    EXPECT_EQ(markup_of(body), c.markup) << c.what;
  }

  // A text box with a percentage but no size anywhere: the space stays unknown.
  EXPECT_EQ(markup_of(Body{p(r("z")) + p(r("a"), "<a:pPr><a:spcBef><a:spcPct val=\"50000\"/></a:spcBef></a:pPr>")}),
            "<p>z</p><p>a</p>");
  // Code lines of 60% with half a line before each: the first line has none,
  // an empty line keeps the space of its end-of-paragraph size.
  const std::string code_ppr = "<a:pPr><a:lnSpc><a:spcPct val=\"60000\"/></a:lnSpc><a:spcBef><a:spcPct val=\"50000\"/></a:spcBef></a:pPr>";
  Body code{p(r("x", "<a:rPr sz=\"1200\"/>"), code_ppr) + p("<a:endParaRPr sz=\"1200\"/>", code_ppr) +
            p(r("y", "<a:rPr sz=\"1200\"/>"), code_ppr)};
  YamlValue e = element_of(code);
  EXPECT_EQ(e.find("content")->find("text")->as_string(),
            "<p style=\"line-height: 0.72;\">x</p>"
            "<p style=\"line-height: 8.64px; margin-top: 7.2px;\"><span style=\"font-size: 1px;\">\u00A0</span></p>"
            "<p style=\"line-height: 0.72; margin-top: 7.2px;\">y</p>");
  EXPECT_EQ(e.find("content")->find("marginTop"), nullptr);
}

TEST(PptdRichtextTextElement, SharedValuesMoveIntoContent) {
  Body body{p(r("one", "<a:rPr sz=\"1800\" spc=\"150\" b=\"1\"><a:solidFill><a:srgbClr val=\"1F4E79\"><a:alpha val=\"50000\"/></a:srgbClr></a:solidFill><a:latin typeface=\"+mn-lt\"/><a:ea typeface=\"+mn-ea\"/></a:rPr>") +
                r(" ", "<a:rPr sz=\"900\"/>")) +
                p(r("two", "<a:rPr sz=\"1800\" spc=\"150\" b=\"1\"><a:solidFill><a:srgbClr val=\"1F4E79\"><a:alpha val=\"50000\"/></a:srgbClr></a:solidFill><a:latin typeface=\"+mn-lt\"/><a:ea typeface=\"+mn-ea\"/></a:rPr>"),
                  "<a:pPr><a:lnSpc><a:spcPct val=\"90000\"/></a:lnSpc><a:spcBef><a:spcPts val=\"1200\"/></a:spcBef></a:pPr>"),
            "<a:bodyPr wrap=\"square\" anchor=\"b\" vert=\"vert270\"/>"};
  body.inheritance.theme_fonts.minor_latin = "Calibri";
  YamlValue e = element_of(body);
  const YamlValue& c = *e.find("content");
  EXPECT_EQ(c.find("text")->as_string(),
            "<p>one<span style=\"font-size: 9px;\"> </span></p><p style=\"line-height: 1.08; margin-top: 12px;\">two</p>");
  EXPECT_EQ(c.find("color")->as_string(), "#1F4E79");
  EXPECT_EQ(c.find("fontSize")->as_number().as_f64(), 18);
  EXPECT_TRUE(c.find("bold")->as_bool());
  EXPECT_EQ(c.find("fontFamily")->as_string(), "Calibri, Calibri");
  EXPECT_EQ(c.find("letterSpacing")->as_number().as_f64(), 1.5);
  EXPECT_EQ(c.find("lineHeight"), nullptr);  // the first paragraph has none
  EXPECT_EQ(c.find("marginTop"), nullptr);
  EXPECT_TRUE(c.find("wrap")->as_bool());
  EXPECT_EQ(c.find("textDirection")->as_string(), "vertical270");
  EXPECT_EQ(c.find("align")->items()[0].as_string(), "left");
  EXPECT_EQ(c.find("align")->items()[1].as_string(), "bottom");
  EXPECT_EQ(e.find("opacity")->as_number().as_f64(), 0.5);
  EXPECT_EQ(e.find("bounds")->items()[0].as_number().as_f64(), 10);
  EXPECT_EQ(e.find("bounds")->items()[1].as_number().as_f64(), 20.1);
}

TEST(PptdRichtextTextElement, LetterSpacingThatDiffersIsDroppedAndSixDigitColoursKeepTheirDigits) {
  // Alpha 0.5 is "80"; a six-digit colour ending in 80 is a colour, not alpha digits.
  Body body{p(r("a", "<a:rPr spc=\"100\"><a:solidFill><a:srgbClr val=\"123480\"><a:alpha val=\"50000\"/></a:srgbClr></a:solidFill></a:rPr>") +
              r("b", "<a:rPr spc=\"200\"><a:solidFill><a:srgbClr val=\"ABCDEF\"><a:alpha val=\"50000\"/></a:srgbClr></a:solidFill></a:rPr>"))};
  YamlValue e = element_of(body);
  EXPECT_EQ(e.find("content")->find("text")->as_string(),
            "<p><span style=\"color: #123480;\">a</span><span style=\"color: #ABCDEF;\">b</span></p>");
  EXPECT_EQ(e.find("opacity")->as_number().as_f64(), 0.5);
}

TEST(PptdRichtextTextElement, ElementAlignmentComesFromTextThatShows) {
  const std::string just = "<a:pPr algn=\"just\"/>", ctr = "<a:pPr algn=\"ctr\"/>";
  const std::string filler = p("<a:endParaRPr sz=\"1800\"/>", just);
  struct Case {
    const char* what;
    std::string paragraphs;
    const char* horizontal;
  } cases[] = {
      {"a justified filler line before plain text", filler + p(r("a")), nullptr},
      {"a justified blank run before centred text", p(r(" "), just) + p(r("a"), ctr), "center"},
      {"the first text that has one decides", p(r("a")) + p(r("b"), ctr) + p(r("c"), just), "center"},
      {"only blank lines: the first that has one", p(r(" ")) + filler, "justify"},
  };
  for (const auto& c : cases) {
    YamlValue e = element_of(Body{c.paragraphs});
    const YamlValue* align = e.find("content")->find("align");
    if (!c.horizontal) {
      EXPECT_EQ(align, nullptr) << c.what;  // drawn left, as office programs do
      continue;
    }
    ASSERT_NE(align, nullptr) << c.what;
    EXPECT_EQ(align->items()[0].as_string(), c.horizontal) << c.what;
  }
  // A line without alignment of its own is left, not the element's centre;
  // a blank line keeps saying nothing.
  EXPECT_EQ(markup_of(Body{p(r("a"), ctr) + p(r("b")) + p(r(" "))}),
            "<p style=\"text-align: center;\">a</p><p style=\"text-align: left;\">b</p><p> </p>");
}

TEST(PptdRichtextTextElement, LinksTakeTheThemeLinkColourUnlessTheirRunNamesOne) {
  const std::string link = "<a:hlinkClick r:id=\"rId2\"/>";
  const std::string red = "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>";
  const std::string href = "<a href=\"page?a=1&amp;b=2\">";
  struct Case {
    const char* what;
    std::string paragraph;
    std::string markup;
  } cases[] = {
      {"inherited text colour gives way", p(r("a") + r("b", "<a:rPr>" + link + "</a:rPr>"), "<a:pPr><a:defRPr>" + red + "</a:defRPr></a:pPr>"),
       "<p><span style=\"color: #FF0000;\">a</span><span style=\"color: $hlink;\">" + href + "b</a></span></p>"},
      {"the run's own colour stays", p(r("a") + r("b", "<a:rPr>" + red + link + "</a:rPr>")),
       "<p>a<span style=\"color: #FF0000;\">" + href + "b</a></span></p>"},
      {"a run without a link keeps the text colour", p(r("a", "<a:rPr/>"), "<a:pPr><a:defRPr>" + red + "</a:defRPr></a:pPr>"),
       "<p>a</p>"},
  };
  for (const auto& c : cases) {
    Body body{c.paragraph};
    body.colors["hlink"] = "#0563C1";
    EXPECT_EQ(markup_of(body), c.markup) << c.what;
  }
  // Without a theme link colour the link keeps the text colour.
  EXPECT_EQ(markup_of(Body{p(r("b", "<a:rPr>" + link + "</a:rPr>"))}), "<p>" + href + "b</a></p>");
}

TEST(PptdRichtextTextElement, EmptyAndBlankBodies) {
  YamlValue empty = element_of(Body{""});
  EXPECT_EQ(empty.find("content")->find("text")->as_string(), "");
  EXPECT_EQ(empty.find("content")->pairs().size(), 1u);
  Body blank{p(r(" ", "<a:rPr b=\"1\" sz=\"1000\"/>"))};
  blank.placeholder = true;
  YamlValue b = element_of(blank);
  EXPECT_EQ(b.find("content")->find("bold"), nullptr);
  EXPECT_EQ(b.find("content")->find("italic"), nullptr);
  EXPECT_EQ(b.find("content")->find("fontSize")->as_number().as_f64(), 10);
}

TEST(PptdRichtextTextElement, AutofitAppliesTheBodysOwnScale) {
  Body body{p(r("a", "<a:rPr sz=\"3200\"/>")) + p("<a:endParaRPr sz=\"3200\"/>") +
                p(r("b", "<a:rPr sz=\"2000\"/>"), "<a:pPr><a:lnSpc><a:spcPct val=\"90000\"/></a:lnSpc></a:pPr>") +
                p(r("c", "<a:rPr sz=\"2000\"/>"), "<a:pPr><a:lnSpc><a:spcPts val=\"2400\"/></a:lnSpc></a:pPr>"),
            "<a:bodyPr><a:normAutofit fontScale=\"62500\" lnSpcReduction=\"20000\"/></a:bodyPr>"};
  // 62.5% of the sizes; 20% off each percentage spacing (single is 100%), none off points.
  EXPECT_EQ(markup_of(body),
            "<p style=\"line-height: 0.96;\"><span style=\"font-size: 20px;\">a</span></p>"
            "<p style=\"line-height: 19.2px;\"><span style=\"font-size: 1px;\">\u00A0</span></p>"
            "<p style=\"line-height: 0.84;\"><span style=\"font-size: 12.5px;\">b</span></p>"
            "<p style=\"line-height: 24px;\"><span style=\"font-size: 12.5px;\">c</span></p>");
  // Autofit without a scale, and a scale on the layout's body only, change nothing.
  body.body_pr = "<a:bodyPr><a:normAutofit/></a:bodyPr>";
  EXPECT_EQ(element_of(Body{p(r("a", "<a:rPr sz=\"3200\"/>")), body.body_pr}).find("content")->find("fontSize")->as_number().as_f64(), 32);
  XmlNode layout = parse("<p:sp><p:txBody><a:bodyPr><a:normAutofit fontScale=\"50000\"/></a:bodyPr></p:txBody></p:sp>");
  Body placeholder{p(r("a", "<a:rPr sz=\"3200\"/>"))};
  placeholder.inheritance.layout_placeholder = &layout;
  EXPECT_EQ(element_of(placeholder).find("content")->find("fontSize")->as_number().as_f64(), 32);
}

TEST(PptdRichtextTextElement, BreaksAreLinesOfTheirParagraph) {
  const std::string bullet = "<a:pPr marL=\"228600\" indent=\"-228600\"><a:buChar char=\"-\"/></a:pPr>";
  const std::string br12 = "<a:br><a:rPr sz=\"1200\"/></a:br>";
  struct Case {
    const char* what;
    std::string paragraphs;
    std::string markup;
  } cases[] = {
      {"a break in an item goes on without a bullet, at the text's margin",
       p(r("a") + "<a:br/>" + r("b"), bullet),
       "<ul><li style=\"margin-left: 18px; list-style-type: '- ';\">a</li></ul><p style=\"margin-left: 18px;\">b</p>"},
      {"consecutive and trailing breaks each leave an empty line, sized by what ends it",
       p(r("a") + br12 + br12 + r("b") + br12 + "<a:endParaRPr sz=\"2000\"/>"),
       "<p>a</p><p style=\"line-height: 14.4px;\"><span style=\"font-size: 1px;\">\u00A0</span></p><p>b</p>"
       "<p style=\"line-height: 24px;\"><span style=\"font-size: 1px;\">\u00A0</span></p>"},
      {"after a break a hanging first line's paragraph goes on at its margin",
       p(r("a") + "<a:br/>" + r("b"), "<a:pPr marL=\"457200\" indent=\"-228600\"/>"),
       "<p style=\"margin-left: 18px;\">a</p><p style=\"margin-left: 36px;\">b</p>"},
      {"space before goes above the paragraph's first line only",
       p(r("a") + "<a:br/>" + r("b"), "<a:pPr><a:spcBef><a:spcPts val=\"600\"/></a:spcBef></a:pPr>") +
           p(r("c"), "<a:pPr><a:spcBef><a:spcPts val=\"600\"/></a:spcBef></a:pPr>"),
       "<p style=\"margin-top: 6px;\">a</p><p>b</p><p style=\"margin-top: 6px;\">c</p>"},
  };
  for (const auto& c : cases) EXPECT_EQ(markup_of(Body{c.paragraphs}), c.markup) << c.what;
}

TEST(PptdRichtextTextElement, NumbersAndMarkersAsTheListShowsThem) {
  const std::string hang = "<a:lvl1pPr marL=\"342900\" indent=\"-342900\"/><a:lvl2pPr marL=\"685800\" indent=\"-342900\"/>";
  auto num = [](const std::string& text, int level, const std::string& extra = "") {
    return p(text.empty() ? "<a:endParaRPr sz=\"1800\"/>" : r(text),
             "<a:pPr lvl=\"" + std::to_string(level) + "\"><a:buAutoNum type=\"arabicPeriod\"" + extra + "/></a:pPr>");
  };
  auto marker = [](const std::string& m) { return "list-style-type: '" + m + " ';"; };
  struct Case {
    const char* what;
    std::string paragraphs;
    std::string markup;
  } cases[] = {
      {"empty paragraphs are not counted and show no number",
       num("a", 0) + num("", 0) + num("b", 0),
       "<ol><li style=\"margin-left: 27px; " + marker("1.") + "\">a</li></ol>"
       "<p style=\"line-height: 21.6px; margin-left: 27px;\"><span style=\"font-size: 1px;\">\u00A0</span></p>"
       "<ol><li style=\"margin-left: 27px; " + marker("2.") + "\">b</li></ol>"},
      {"startAt, and a deeper level counts on its own",
       num("a", 0, " startAt=\"3\"") + num("x", 1) + num("y", 1) + num("b", 0, " startAt=\"3\"") + num("z", 1),
       "<ol><li style=\"margin-left: 27px; " + marker("3.") + "\">a<ol><li style=\"margin-left: 54px; " + marker("1.") +
           "\">x</li><li style=\"margin-left: 54px; " + marker("2.") + "\">y</li></ol></li><li style=\"margin-left: 27px; " +
           marker("4.") + "\">b<ol><li style=\"margin-left: 54px; " + marker("1.") + "\">z</li></ol></li></ol>"},
      {"a paragraph of the level that is not numbered starts the count again",
       num("a", 0) + p(r("t"), "<a:pPr><a:buNone/></a:pPr>") + num("b", 0),
       "<ol><li style=\"margin-left: 27px; " + marker("1.") + "\">a</li></ol><p style=\"margin-left: 0px;\">t</p>"
       "<ol><li style=\"margin-left: 27px; " + marker("1.") + "\">b</li></ol>"},
  };
  for (const auto& c : cases) {
    Body body{c.paragraphs};
    body.list_style = hang;
    EXPECT_EQ(markup_of(body), c.markup) << c.what;
  }
  // A bullet with no hanging indent stands where the text starts, and the text follows it.
  EXPECT_EQ(markup_of(Body{p(r("a"), "<a:pPr marL=\"0\" indent=\"0\"><a:buChar char=\"-\"/></a:pPr>")}),
            "<ul><li style=\"margin-left: 0px; list-style-type: '- '; list-style-position: inside;\">a</li></ul>");
}

// Vertical text says which way it turns; columns carry their count and gap.
TEST(PptdRichtextTextElement, TextDirectionAndColumns) {
  struct Case {
    std::string body_pr;
    const char* direction;  // null: none
    std::optional<double> columns, gap;
  } cases[] = {
      {"<a:bodyPr vert=\"vert\"/>", "vertical", {}, {}},
      {"<a:bodyPr vert=\"vert270\"/>", "vertical270", {}, {}},
      {"<a:bodyPr vert=\"eaVert\"/>", "verticalStacked", {}, {}},
      {"<a:bodyPr vert=\"wordArtVert\"/>", "verticalStacked", {}, {}},
      {"<a:bodyPr vert=\"horz\" numCol=\"3\" spcCol=\"91440\"/>", nullptr, 3, 7.2},
      {"<a:bodyPr numCol=\"2\"/>", nullptr, 2, {}},
      {"<a:bodyPr numCol=\"1\" spcCol=\"91440\"/>", nullptr, {}, {}},
  };
  for (const auto& c : cases) {
    Body b{p(r("a"))};
    b.body_pr = c.body_pr;
    YamlValue e = element_of(b);
    const YamlValue& content = *e.find("content");
    const YamlValue* dir = content.find("textDirection");
    if (c.direction) {
      ASSERT_NE(dir, nullptr) << c.body_pr;
      EXPECT_EQ(dir->as_string(), c.direction);
    } else {
      EXPECT_EQ(dir, nullptr) << c.body_pr;
    }
    const YamlValue* cols = content.find("columns");
    const YamlValue* gap = content.find("columnGap");
    EXPECT_EQ(cols ? std::optional<double>(cols->as_number().as_f64()) : std::nullopt, c.columns) << c.body_pr;
    EXPECT_EQ(gap ? std::optional<double>(gap->as_number().as_f64()) : std::nullopt, c.gap) << c.body_pr;
  }
}

// Each numbering scheme is written as the deck gives it, and a list restarts when its
// scheme changes.
TEST(PptdRichtextTextElement, NumberingSchemesAsTheDeckWritesThem) {
  auto num = [](const std::string& text, const std::string& scheme, const std::string& extra = "", int level = 0) {
    return p(r(text), "<a:pPr marL=\"0\" indent=\"0\" lvl=\"" + std::to_string(level) + "\"><a:buAutoNum type=\"" +
                          scheme + "\"" + extra + "/></a:pPr>");
  };
  auto markers = [](const std::string& markup) {
    std::vector<std::string> out;
    for (std::size_t at = markup.find("list-style-type: '"); at != std::string::npos;
         at = markup.find("list-style-type: '", at + 1)) {
      const std::size_t from = at + 18;
      out.push_back(markup.substr(from, markup.find(" '", from) - from));
    }
    return out;
  };
  using M = std::vector<std::string>;
  struct Case {
    const char* what;
    std::string paragraphs;
    M expected;
  } cases[] = {
      {"startAt in letters with a parenthesis, then a new scheme starts again",
       num("a", "alphaLcParenR", " startAt=\"3\"") + num("b", "alphaLcParenR") + num("c", "romanUcPeriod") +
           num("d", "romanUcPeriod"),
       M{"c)", "d)", "I.", "II."}},
      {"both parentheses, capitals, plain and arabic",
       num("a", "alphaUcParenBoth") + num("b", "alphaUcParenBoth") + num("c", "arabicPlain") + num("d", "arabicParenR", " startAt=\"9\"") +
           num("e", "arabicParenR"),
       M{"(A)", "(B)", "1", "9)", "10)"}},
      {"roman numbers and letters past z",
       num("a", "romanLcParenBoth", " startAt=\"14\"") + num("b", "romanUcPeriod", " startAt=\"1994\"") +
           num("c", "alphaLcPeriod", " startAt=\"27\"") + num("d", "alphaLcPeriod"),
       M{"(xiv)", "MCMXCIV.", "aa.", "bb."}},
      {"a deeper list counts in its own scheme and the outer one runs on",
       num("a", "romanUcPeriod") + num("x", "alphaLcParenR", "", 1) + num("y", "alphaLcParenR", "", 1) + num("b", "romanUcPeriod"),
       M{"I.", "a)", "b)", "II."}},
      {"no scheme is arabic with a full stop; an unknown one keeps its punctuation",
       p(r("a"), "<a:pPr><a:buAutoNum/></a:pPr>") + num("b", "thaiAlphaParenR", " startAt=\"2\"") +
           num("c", "circleNumDbPlain", " startAt=\"3\""),
       M{"1.", "2)", "\u2462"}},
  };
  for (const auto& c : cases) EXPECT_EQ(markers(markup_of(Body{c.paragraphs})), c.expected) << c.what;
}

// Space after a paragraph, the bullet's colour and the margins of lower levels.
TEST(PptdRichtextTextElement, SpaceAfterBulletColoursAndLevelMargins) {
  struct Case {
    const char* what;
    std::string paragraphs;
    std::string markup;
  } cases[] = {
      {"space after adds to the next paragraph's space before; the last one's goes nowhere",
       p(r("a"), "<a:pPr><a:spcAft><a:spcPts val=\"1200\"/></a:spcAft></a:pPr>") +
           p(r("b"), "<a:pPr><a:spcBef><a:spcPts val=\"600\"/></a:spcBef><a:spcAft><a:spcPts val=\"1200\"/></a:spcAft></a:pPr>") +
           p(r("c")),
       "<p>a</p><p style=\"margin-top: 18px;\">b</p><p style=\"margin-top: 12px;\">c</p>"},
      {"a percentage is of the paragraph's single line; a break's lines keep it for the last",
       p(r("a", "<a:rPr sz=\"2000\"/>") + "<a:br/>" + r("b", "<a:rPr sz=\"2000\"/>"),
         "<a:pPr><a:spcAft><a:spcPct val=\"50000\"/></a:spcAft></a:pPr>") +
           p(r("c", "<a:rPr sz=\"2000\"/>")),
       "<p>a</p><p>b</p><p style=\"margin-top: 12px;\">c</p>"},
      {"the bullet's own colour, and a theme colour through the chain",
       p(r("a"), "<a:pPr><a:buClr><a:srgbClr val=\"FF0000\"/></a:buClr><a:buChar char=\"-\"/></a:pPr>") +
           p(r("b"), "<a:pPr><a:buClr><a:schemeClr val=\"accent1\"/></a:buClr><a:buChar char=\"-\"/></a:pPr>"),
       "<ul><li style=\"list-style-type: '- '; list-style-position: inside; list-style-color: #FF0000;\">a</li>"
       "<li style=\"list-style-type: '- '; list-style-position: inside; list-style-color: $accent1;\">b</li></ul>"},
      {"without one the marker follows its text's colour where the text is not the element's",
       p(r("a", "<a:rPr><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:rPr>"), "<a:pPr><a:buChar char=\"-\"/></a:pPr>") +
           p(r("b"), "<a:pPr><a:buClrTx/><a:buChar char=\"-\"/></a:pPr>"),
       "<ul><li style=\"list-style-type: '- '; list-style-position: inside; list-style-color: #00FF00;\"><span style=\"color: "
       "#00FF00;\">a</span></li><li style=\"list-style-type: '- '; list-style-position: inside;\">b</li></ul>"},
      {"levels no source gives a margin stand half an inch in per level",
       p(r("a"), "<a:pPr><a:buChar char=\"-\"/></a:pPr>") + p(r("b"), "<a:pPr lvl=\"1\"><a:buChar char=\"-\"/></a:pPr>") +
           p(r("c"), "<a:pPr lvl=\"2\" marL=\"12700\"><a:buChar char=\"-\"/></a:pPr>"),
       "<ul><li style=\"list-style-type: '- '; list-style-position: inside;\">a<ul><li style=\"margin-left: 36px; "
       "list-style-type: '- '; list-style-position: inside;\">b<ul><li style=\"margin-left: 1px; list-style-type: '- '; "
       "list-style-position: inside;\">c</li></ul></li></ul></li></ul>"},
  };
  for (const auto& c : cases) EXPECT_EQ(markup_of(Body{c.paragraphs}), c.markup) << c.what;
}

// The deck's own paragraph defaults: alignment, direction, margins and spacing, under
// every other source.
TEST(PptdRichtextTextElement, TheDecksParagraphDefaultsAreTheLastSource) {
  XmlNode deck = parse(
      "<p:defaultTextStyle><a:lvl1pPr algn=\"r\" rtl=\"1\"><a:lnSpc><a:spcPct val=\"150000\"/></a:lnSpc>"
      "<a:spcBef><a:spcPts val=\"600\"/></a:spcBef></a:lvl1pPr><a:lvl2pPr marL=\"914400\" algn=\"ctr\"/>"
      "</p:defaultTextStyle>");
  auto markup = [&](const std::string& paragraphs) {
    Body b{paragraphs};
    b.inheritance.presentation_defaults = &deck;
    return markup_of(b);
  };
  EXPECT_EQ(markup(p(r("a"))), "<p style=\"text-align: right; line-height: 1.8; margin-top: 6px; direction: rtl;\">a</p>");
  EXPECT_EQ(markup(p(r("a"), "<a:pPr algn=\"l\" rtl=\"0\"/>")), "<p style=\"text-align: left; line-height: 1.8; margin-top: 6px;\">a</p>");
  EXPECT_EQ(markup(p(r("a"), "<a:pPr lvl=\"1\"/>")), "<p style=\"text-align: center; margin-left: 72px;\">a</p>");
}

TEST(PptdRichtextTextElement, ThePresentationsDefaultTextStyleIsTheLastSource) {
  XmlNode defaults = parse(
      "<p:defaultTextStyle><a:lvl1pPr><a:defRPr sz=\"1800\"><a:latin typeface=\"+mn-lt\"/></a:defRPr></a:lvl1pPr>"
      "<a:lvl2pPr><a:defRPr sz=\"1600\"><a:latin typeface=\"+mn-lt\"/></a:defRPr></a:lvl2pPr></p:defaultTextStyle>");
  XmlNode tx_styles = parse("<p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz=\"4400\"><a:latin typeface=\"+mj-lt\"/>"
                            "</a:defRPr></a:lvl1pPr></p:titleStyle></p:txStyles>");
  auto content_of = [&](Body b) {
    b.inheritance.presentation_defaults = &defaults;
    b.inheritance.theme_fonts.minor_latin = "Calibri";
    b.inheritance.theme_fonts.major_latin = "Cambria";
    return *element_of(b).find("content");
  };
  YamlValue plain = content_of(Body{p(r("a"))});
  EXPECT_EQ(plain.find("fontFamily")->as_string(), "Calibri");
  EXPECT_EQ(plain.find("fontSize")->as_number().as_f64(), 18);
  EXPECT_EQ(content_of(Body{p(r("a"), "<a:pPr lvl=\"1\"/>")}).find("fontSize")->as_number().as_f64(), 16);
  YamlValue own = content_of(Body{p(r("a", "<a:rPr sz=\"1000\"><a:latin typeface=\"Arial\"/></a:rPr>"))});
  EXPECT_EQ(own.find("fontFamily")->as_string(), "Arial");
  EXPECT_EQ(own.find("fontSize")->as_number().as_f64(), 10);
  Body title{p(r("T"))};
  title.inheritance.placeholder_type = "title";
  title.inheritance.master_text_styles = &tx_styles;
  YamlValue t = content_of(title);
  EXPECT_EQ(t.find("fontFamily")->as_string(), "Cambria");
  EXPECT_EQ(t.find("fontSize")->as_number().as_f64(), 44);
}

// A right-to-left paragraph is drawn from the right: its marker and margins are on that
// side, and it starts there unless some source aligns it (an alignment names a side).
TEST(PptdRichtextTextElement, RightToLeftParagraphsMirrorTheirListAndMargins) {
  XmlNode tx_styles = parse(
      "<p:txStyles><p:bodyStyle><a:lvl1pPr marL=\"342900\" indent=\"-342900\" algn=\"l\" rtl=\"0\"><a:buChar char=\"-\"/>"
      "</a:lvl1pPr></p:bodyStyle></p:txStyles>");
  XmlNode rtl_master = parse("<p:sp><p:txBody><a:lstStyle><a:lvl1pPr rtl=\"1\"/></a:lstStyle></p:txBody></p:sp>");
  XmlNode deck_left = parse("<p:defaultTextStyle><a:lvl1pPr algn=\"l\" rtl=\"0\"/></p:defaultTextStyle>");
  const std::string bullet = "<a:buChar char=\"-\"/>";
  const std::string item = "list-style-type: '- ';";
  struct Case {
    const char* what;
    std::string paragraphs;
    bool body = false;                        // a body placeholder under the master style above
    const XmlNode* master = nullptr;          // its master placeholder
    const XmlNode* deck_defaults = nullptr;
    std::string markup;
  } cases[] = {
      {"a bulleted item: margin on the right, marker beside it, aligned to its start",
       p(r("a"), "<a:pPr marL=\"342900\" indent=\"-342900\" rtl=\"1\">" + bullet + "</a:pPr>"), false, nullptr, nullptr,
       "<ul><li style=\"text-align: right; margin-right: 27px; " + item + " direction: rtl;\">a</li></ul>"},
      {"its own right margin goes to the left",
       p(r("a"), "<a:pPr marL=\"12700\" marR=\"25400\" algn=\"ctr\" rtl=\"1\"/>"), false, nullptr, nullptr,
       "<p style=\"text-align: center; margin-left: 2px; margin-right: 1px; direction: rtl;\">a</p>"},
      {"a hanging first line without a marker, and its line after a break",
       p(r("a") + "<a:br/>" + r("b"), "<a:pPr marL=\"457200\" indent=\"-228600\" rtl=\"1\"/>"), false, nullptr, nullptr,
       "<p style=\"text-align: right; margin-right: 18px; direction: rtl;\">a</p>"
       "<p style=\"text-align: right; margin-right: 36px; direction: rtl;\">b</p>"},
      {"the master's left alignment, written for left-to-right text, still names the left",
       p(r("a"), "<a:pPr rtl=\"1\"/>"), true, nullptr, nullptr,
       "<ul><li style=\"text-align: left; margin-right: 27px; " + item + " direction: rtl;\">a</li></ul>"},
      {"the direction comes through the chain; the paragraph's own says left to right",
       p(r("a"), "<a:pPr algn=\"r\"/>") + p(r("b"), "<a:pPr rtl=\"0\"/>"), true, &rtl_master, nullptr,
       "<ul><li style=\"text-align: right; margin-right: 27px; " + item + " direction: rtl;\">a</li>"
       "<li style=\"text-align: left; margin-left: 27px; " + item + "\">b</li></ul>"},
      {"the deck's default alignment is a source too", p(r("a"), "<a:pPr rtl=\"1\"/>"), false, nullptr, &deck_left,
       "<p style=\"text-align: left; direction: rtl;\">a</p>"},
      {"rtl=\"0\" is left to right", p(r("a"), "<a:pPr marL=\"12700\" rtl=\"0\"/>"), false, nullptr, nullptr,
       "<p style=\"margin-left: 1px;\">a</p>"},
  };
  for (const auto& c : cases) {
    Body body{c.paragraphs};
    if (c.body) {
      body.inheritance.placeholder_type = "body";
      body.inheritance.master_text_styles = &tx_styles;
    }
    body.inheritance.master_placeholder = c.master;
    body.inheritance.presentation_defaults = c.deck_defaults;
    EXPECT_EQ(markup_of(body), c.markup) << c.what;
  }
}

}  // namespace
}  // namespace pptd::convert::richtext
