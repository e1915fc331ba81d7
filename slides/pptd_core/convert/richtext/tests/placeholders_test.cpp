#include <gtest/gtest.h>

#include "pptd_core/convert/richtext/placeholders.hpp"

namespace pptd::convert::richtext {
namespace {

XmlNode parse(const std::string& xml) {
  auto n = parse_xml_part(xml);
  EXPECT_TRUE(n) << xml;
  return n ? *n : XmlNode{};
}

std::string sp(const std::string& name, const std::string& ph, const std::string& body = "") {
  return "<p:sp><p:nvSpPr><p:cNvPr name=\"" + name + "\"/><p:nvPr>" + ph + "</p:nvPr></p:nvSpPr><p:txBody>" + body +
         "</p:txBody></p:sp>";
}

std::string name_of(const XmlNode* shape) {
  if (!shape) return "none";
  const XmlNode* c = find_descendant(*shape, "cNvPr");
  return c ? std::string(*node_attr(*c, "name")) : "?";
}

TEST(PptdRichtextPlaceholders, IndexDecidesBeforeTypeAndTheLastCandidateWins) {
  XmlNode layout = parse("<p:spTree>" + sp("t1", "<p:ph type=\"title\"/>") + sp("t2", "<p:ph type=\"title\"/>") +
                         sp("obj", "<p:ph type=\"obj\" idx=\"1\"/>") + sp("body", "<p:ph type=\"body\"/>") + "</p:spTree>");
  struct Case {
    std::string shape, found;
  } cases[] = {
      {sp("s", "<p:ph type=\"title\"/>"), "t2"},
      {sp("s", "<p:ph type=\"body\" idx=\"1\"/>"), "obj"},
      {sp("s", "<p:ph type=\"body\" idx=\"10\"/>"), "body"},
      {sp("s", ""), "none"},
      {sp("s", "<p:ph/>"), "none"},
      // Without a shape of their own type, centred titles and subtitles take
      // the title and the body placeholder.
      {sp("s", "<p:ph type=\"ctrTitle\"/>"), "t2"},
      {sp("s", "<p:ph type=\"subTitle\"/>"), "body"},
      {sp("s", "<p:ph type=\"subTitle\" idx=\"1\"/>"), "obj"},
  };
  for (const auto& c : cases) EXPECT_EQ(name_of(find_placeholder_shape(parse(c.shape), layout)), c.found) << c.shape;
  XmlNode centred = parse("<p:spTree>" + sp("t", "<p:ph type=\"title\"/>") + sp("c", "<p:ph type=\"ctrTitle\"/>") + "</p:spTree>");
  EXPECT_EQ(name_of(find_placeholder_shape(parse(sp("s", "<p:ph type=\"ctrTitle\"/>")), centred)), "c");
  // A layout's caption body numbered 2 is not the master's date numbered 2:
  // an index shared with a placeholder of another kind is no match.
  XmlNode master = parse("<p:spTree>" + sp("body", "<p:ph type=\"body\" idx=\"1\"/>") +
                         sp("date", "<p:ph type=\"dt\" idx=\"2\"/>") + "</p:spTree>");
  EXPECT_EQ(name_of(find_placeholder_shape(parse(sp("s", "<p:ph type=\"body\" idx=\"2\"/>")), master)), "body");
  EXPECT_EQ(name_of(find_placeholder_shape(parse(sp("s", "<p:ph type=\"ftr\" idx=\"2\"/>")), master)), "none");
}

TEST(PptdRichtextPlaceholders, AnUntypedPlaceholderIsAContentPlaceholder) {
  // A placeholder without a type is a content placeholder: the date of the same
  // index is not its match, a master's body is, and a layout's picture or
  // table placeholder of its index is.
  XmlNode master = parse("<p:spTree>" + sp("date", "<p:ph type=\"dt\" idx=\"2\"/>") + "</p:spTree>");
  XmlNode full_master = parse("<p:sldMaster><p:cSld><p:spTree>" + sp("title", "<p:ph type=\"title\"/>") +
                              sp("body", "<p:ph type=\"body\" idx=\"1\"/>") +
                              sp("date", "<p:ph type=\"dt\" sz=\"half\" idx=\"2\"/>") + "</p:spTree></p:cSld></p:sldMaster>");
  XmlNode layout = parse("<p:spTree>" + sp("pic", "<p:ph type=\"pic\" idx=\"3\"/>") +
                         sp("num", "<p:ph type=\"sldNum\" idx=\"4\"/>") + "</p:spTree>");
  struct Case {
    std::string ph;
    const XmlNode& root;
    std::string found;
  } cases[] = {
      {"<p:ph sz=\"half\" idx=\"2\"/>", master, "none"},
      {"<p:ph sz=\"half\" idx=\"2\"/>", full_master, "body"},
      {"<p:ph type=\"obj\" idx=\"2\"/>", full_master, "body"},
      {"<p:ph idx=\"1\"/>", full_master, "body"},
      {"<p:ph type=\"dt\" idx=\"2\"/>", full_master, "date"},
      {"<p:ph idx=\"3\"/>", layout, "pic"},
      {"<p:ph idx=\"4\"/>", layout, "none"},
      {"<p:ph type=\"sldNum\" idx=\"3\"/>", layout, "num"},
  };
  for (const auto& c : cases) EXPECT_EQ(name_of(find_placeholder_shape(parse(sp("s", c.ph)), c.root)), c.found) << c.ph;
}

TEST(PptdRichtextPlaceholders, BodyPropertyFallsThroughLayoutAndMaster) {
  XmlNode slide = parse(sp("s", "<p:ph idx=\"1\"/>", "<a:bodyPr wrap=\"none\"/>"));
  XmlNode layout = parse(sp("l", "<p:ph idx=\"1\"/>", "<a:bodyPr anchor=\"ctr\"/>"));
  XmlNode master = parse(sp("m", "<p:ph idx=\"1\"/>", "<a:bodyPr anchor=\"t\" vert=\"\"/>"));
  EXPECT_EQ(body_property(slide, &layout, &master, "anchor"), "ctr");
  EXPECT_EQ(body_property(slide, &layout, &master, "wrap"), "none");
  EXPECT_EQ(body_property(slide, &layout, &master, "vert"), "");
  EXPECT_EQ(body_property(slide, nullptr, nullptr, "anchor"), std::nullopt);
  XmlNode bare = parse("<p:sp/>");
  EXPECT_EQ(body_property(bare, nullptr, nullptr, "anchor"), std::nullopt);
}

}  // namespace
}  // namespace pptd::convert::richtext
