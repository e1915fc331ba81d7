// Normalisation, alternate content and the scheme-colour rewrite.

#include <gtest/gtest.h>

#include "pptd_core/convert/part_rewrite.hpp"

namespace pptd::convert {
namespace {

TEST(ConvertPartRewrite, SchemeColoursBecomeRgb) {
  ThemeColors theme{{"accent1", "#4472C4"}, {"accent2", "#ED7D31"}, {"lt1", "#FFFFFF"}, {"dk1", "#000000"}};
  ColorMap usual{{"bg1", "lt1"}, {"tx1", "dk1"}};
  EXPECT_EQ(resolve_scheme_colors_in_xml(
                "<a:solidFill><a:schemeClr val=\"accent1\"><a:lumMod val=\"75000\"/></a:schemeClr></a:solidFill>",
                usual, theme),
            "<a:solidFill><a:srgbClr val=\"4472C4\"><a:lumMod val=\"75000\"/></a:srgbClr></a:solidFill>");
  EXPECT_EQ(resolve_scheme_colors_in_xml("<x><a:schemeClr val=\"bg1\"/><schemeClr val=\"odd\"/></x>", usual, theme),
            "<x><a:srgbClr val=\"FFFFFF\"/><schemeClr val=\"odd\"/></x>");
  ColorMap swapped{{"accent1", "accent2"}};
  EXPECT_EQ(resolve_scheme_colors_in_xml("<x><a:schemeClr val=\"accent1\"/><a:schemeClr val=\"accent2\"/></x>",
                                         swapped, theme),
            "<x><a:srgbClr val=\"ED7D31\"/><a:srgbClr val=\"ED7D31\"/></x>");
  EXPECT_EQ(resolve_scheme_colors_in_xml("<a:schemeClr val=\"accent1\"/>", usual, {}),
            "<a:schemeClr val=\"accent1\"/>");
  // A damaged end tag stops the rewrite for that name.
  EXPECT_EQ(replace_scheme_color("<a:schemeClr val=\"x\">t<a:schemeClr val=\"x\"/>", "x", "1"),
            "<a:srgbClr val=\"1\">t<a:schemeClr val=\"x\"/>");
  // An odd theme value cannot break the markup.
  EXPECT_EQ(replace_scheme_color("<a:schemeClr val=\"x\"/>", "x", "&quot;/&gt;"), "<a:srgbClr val=\"&quot;/&gt;\"/>");
  EXPECT_EQ(resolve_scheme_colors_in_xml("<a:schemeClr val=\"q\"/>", {}, {{"q", "#\"/>"}}),
            "<a:srgbClr val=\"&quot;/&gt;\"/>");
}

TEST(ConvertPartRewrite, AlternateContent) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"<r><mc:AlternateContent><mc:Choice Requires=\"a\"><c/></mc:Choice><mc:Fallback><f/></mc:Fallback>"
       "</mc:AlternateContent></r>",
       "<r><mc:AlternateContent><mc:Choice Requires=\"a\"><c/></mc:Choice></mc:AlternateContent></r>"},
      {"<r><x><mc:AlternateContent><mc:Fallback><f/></mc:Fallback></mc:AlternateContent></x></r>",
       "<r><x><mc:AlternateContent><mc:Fallback><f/></mc:Fallback></mc:AlternateContent></x></r>"},
      {"<r><mc:AlternateContent><mc:Choice><c1/></mc:Choice><mc:Choice><c2/></mc:Choice></mc:AlternateContent></r>",
       "<r><mc:AlternateContent><mc:Choice><c1/></mc:Choice></mc:AlternateContent></r>"},
      // A choice no pass can draw (an extension chart) gives way to a fallback picture.
      {"<r><mc:AlternateContent><mc:Choice Requires=\"cx1\"><p:graphicFrame><a:graphic><a:graphicData "
       "uri=\"http://schemas.microsoft.com/office/drawing/2014/chartex\"><cx:chart r:id=\"rId2\"/></a:graphicData>"
       "</a:graphic></p:graphicFrame></mc:Choice><mc:Fallback><p:sp/></mc:Fallback></mc:AlternateContent></r>",
       "<r><mc:AlternateContent><mc:Fallback><p:sp/></mc:Fallback></mc:AlternateContent></r>"},
      {"<r><mc:AlternateContent><mc:Choice Requires=\"p14\"><p14:contentPart/></mc:Choice><mc:Fallback><p:pic/>"
       "</mc:Fallback></mc:AlternateContent></r>",
       "<r><mc:AlternateContent><mc:Fallback><p:pic/></mc:Fallback></mc:AlternateContent></r>"},
      // A chart or shape the passes read keeps the choice.
      {"<r><mc:AlternateContent><mc:Choice><p:graphicFrame><a:graphicData "
       "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"/></p:graphicFrame></mc:Choice><mc:Fallback>"
       "<p:pic/></mc:Fallback></mc:AlternateContent></r>",
       "<r><mc:AlternateContent><mc:Choice><p:graphicFrame><a:graphicData "
       "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"/></p:graphicFrame></mc:Choice>"
       "</mc:AlternateContent></r>"},
      {"<r><mc:AlternateContent><mc:Choice><p:grpSp><p:sp/></p:grpSp></mc:Choice><mc:Fallback><p:pic/></mc:Fallback>"
       "</mc:AlternateContent></r>",
       "<r><mc:AlternateContent><mc:Choice><p:grpSp><p:sp/></p:grpSp></mc:Choice></mc:AlternateContent></r>"},
      {"<r><mc:AlternateContent><a/><b/></mc:AlternateContent></r>",
       "<r><mc:AlternateContent><a/><b/></mc:AlternateContent></r>"},
      {"<r><p:graphicFrame><mc:AlternateContent><mc:Choice/><mc:Fallback/></mc:AlternateContent></p:graphicFrame></r>",
       "<r><p:graphicFrame><mc:AlternateContent><mc:Choice/><mc:Fallback/></mc:AlternateContent></p:graphicFrame></r>"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_xml_part(c.in), c.out);

  // A choice whose Requires names a namespace the converter does not read is
  // passed over for the next choice or the fallback.
  const std::string mac = " xmlns:ma=\"http://schemas.microsoft.com/office/mac/drawingml/2008/main\"";
  const std::string a14 = " xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\"";
  auto alternate = [](const std::string& declarations, const std::string& branches) {
    return "<r" + declarations + "><mc:AlternateContent>" + branches + "</mc:AlternateContent></r>";
  };
  struct Pick {
    std::string declarations, branches, kept;
  } picks[] = {
      {mac, "<mc:Choice Requires=\"ma\"><p:pic/></mc:Choice><mc:Fallback><p:pic/></mc:Fallback>",
       "<mc:Fallback><p:pic/></mc:Fallback>"},
      // Declared on the choice itself.
      {"", "<mc:Choice" + mac + " Requires=\"ma\"><p:pic/></mc:Choice><mc:Fallback><p:pic/></mc:Fallback>",
       "<mc:Fallback><p:pic/></mc:Fallback>"},
      {a14 + mac,
       "<mc:Choice Requires=\"ma\"><p:pic/></mc:Choice><mc:Choice Requires=\"a14\"><p:sp/></mc:Choice>"
       "<mc:Fallback><p:pic/></mc:Fallback>",
       "<mc:Choice Requires=\"a14\"><p:sp/></mc:Choice>"},
      {a14, "<mc:Choice Requires=\"a14\"><p:sp/></mc:Choice><mc:Fallback><p:pic/></mc:Fallback>",
       "<mc:Choice Requires=\"a14\"><p:sp/></mc:Choice>"},
      {a14 + mac, "<mc:Choice Requires=\"a14 ma\"><p:sp/></mc:Choice><mc:Fallback><p:pic/></mc:Fallback>",
       "<mc:Fallback><p:pic/></mc:Fallback>"},
      // No readable choice and no fallback: the first choice rather than nothing.
      {mac, "<mc:Choice Requires=\"ma\"><p:pic/></mc:Choice>", "<mc:Choice Requires=\"ma\"><p:pic/></mc:Choice>"},
  };
  for (const Pick& p : picks) {
    EXPECT_EQ(normalize_xml_part(alternate(p.declarations, p.branches)), alternate(p.declarations, p.kept))
        << p.branches;
  }
  std::string broken = "<a><b></a> & text";
  EXPECT_EQ(normalize_xml_part(broken), broken);
  EXPECT_EQ(normalize_and_resolve_part("<x><a:schemeClr  val='accent1'/></x>", {}, {{"accent1", "#111111"}}),
            "<x><a:srgbClr val=\"111111\"/></x>");
}

// One parse gives what the text rewrite and a second parse give, including the
// parts where the rewrite must stay textual.
TEST(ConvertPartRewrite, TreeRewriteMatchesTextRewrite) {
  ThemeColors theme{{"accent1", "#4472C4"}, {"accent2", "#ED7D31"}, {"lt1", "#FFFFFF"}, {"dk1", "#000000"},
                    {"odd", "#a&\"<b"}};
  ColorMap map{{"bg1", "lt1"}, {"tx1", "dk1"}, {"accent1", "accent2"}};
  const char* parts[] = {
      "<p:sld xmlns:a=\"a\"><a:solidFill><a:schemeClr val=\"accent1\"><a:lumMod val=\"75000\"/></a:schemeClr>"
      "</a:solidFill><a:schemeClr val=\"tx1\"/><schemeClr val=\"accent2\"/><x:schemeClr val=\"bg1\">t</x:schemeClr>"
      "</p:sld>",
      // val not first in key order, unknown names, odd values and names
      "<r><a:schemeClr lum=\"1\" val=\"accent1\"/><a:schemeClr val=\"nope\"/><a:schemeClr val=\"odd\"/>"
      "<a:schemeClr val=\"a&amp;b\"/><a:schemeClrX val=\"accent1\"/></r>",
      // alternate content settles first
      "<r><mc:AlternateContent><mc:Choice><a:schemeClr val=\"lt1\"/></mc:Choice><mc:Fallback><f/></mc:Fallback>"
      "</mc:AlternateContent></r>",
      // the pattern in character data, nested colours: the text rewrite's own result
      "<r><a:t>schemeClr val=\"accent1\" &amp; more</a:t><a:schemeClr val=\"accent1\"/></r>",
      "<r><a:schemeClr val=\"accent1\"><a:schemeClr val=\"tx1\"/></a:schemeClr><a:schemeClr val=\"accent1\">"
      "<a:lumMod val=\"1\"/></a:schemeClr></r>",
      "<r><a:schemeClr val=\"tx1\"><a:schemeClr val=\"zz\"><b/></a:schemeClr></a:schemeClr></r>",
      // entities, CDATA, comments, empty start-end pairs, single quotes
      "<?xml version=\"1.0\"?><!-- c --><r a='x&quot;y' b=\"&#13;&#x41;\"><![CDATA[<c>]]>&lt;&#10;<e></e></r>",
      // not well-formed: the text rewrite and a failed parse
      "<r><a:schemeClr val=\"accent1\"></r>",
      "",
  };
  for (const char* part : parts) {
    for (const ColorMap& m : {map, ColorMap{}}) {
      std::string text = normalize_and_resolve_part(part, m, theme);
      std::optional<XmlNode> tree = parse_xml_part(text);
      RewrittenPart got = rewrite_part(part, m, theme);
      EXPECT_EQ(got.text ? *got.text : write_xml_element(*got.tree), text) << part;
      EXPECT_EQ(got.tree, tree) << part;
      EXPECT_EQ(rewrite_part_tree(part, m, theme), tree) << part;
      // Searches find in the rewritten tree what they find in the text read again.
      if (tree) {
        for (std::string_view name : {"srgbClr", "schemeClr", "lumMod", "f", "e", "b"}) {
          EXPECT_EQ(find_descendants(*got.tree, name).size(), find_descendants(*tree, name).size())
              << part << " " << name;
        }
      }
    }
  }
}

}  // namespace
}  // namespace pptd::convert
