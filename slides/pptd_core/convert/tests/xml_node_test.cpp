// The node tree, its lookups and the writer that turns it back into text.

#include <gtest/gtest.h>

#include "pptd_core/convert/xml_node.hpp"

namespace pptd::convert {
namespace {

TEST(ConvertXmlNode, TreeFromParts) {
  auto a = parse_xml_part("<a/>");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name, "a");
  EXPECT_TRUE(a->attributes.empty() && a->text.empty() && a->children.empty());

  auto spaced = parse_xml_part("<a> <b/> </a>");
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced->text, "  ");
  ASSERT_EQ(spaced->children.size(), 1u);

  EXPECT_EQ(parse_xml_part("<a>x<!--c-->y</a>")->text, "xy");
  auto cdata = parse_xml_part("<a><![CDATA[<b>]]></a>");
  EXPECT_EQ(cdata->text, "<b>");
  EXPECT_TRUE(cdata->children.empty());
  EXPECT_EQ(parse_xml_part("<a>1 &lt; 2 &foo; &#65;</a>")->text, "1 < 2  A");

  for (std::string_view none : {"<a></b>", "</a>", "", "  ", "<a>&</a>", "<a>", "<?xml version='1.0'?>"}) {
    EXPECT_FALSE(parse_xml_part(none)) << none;
  }
  auto two = parse_xml_part("<a/><b/>");
  ASSERT_TRUE(two);
  EXPECT_EQ(two->name, "a");
}

TEST(ConvertXmlNode, AttributesUnescapedSortedAndChecked) {
  auto x = parse_xml_part("<x b:val=\"2\" a:val=\"1\" v=\"1\" v=\"2\" bad=\"&nope;\" e=\"&quot;&amp;\"/>");
  ASSERT_TRUE(x);
  EXPECT_EQ(node_attr(*x, "val"), "1");  // first in key order
  EXPECT_EQ(node_attr(*x, "v"), "1");    // the repeat is left out
  EXPECT_FALSE(node_attr(*x, "bad"));
  EXPECT_EQ(node_attr(*x, "e"), "\"&");
  x->attributes["val"] = "3";
  EXPECT_EQ(node_attr(*x, "val"), "3");
  EXPECT_FALSE(x->attributes.emplace("v", "9").second);  // an added key does not replace one there
  EXPECT_TRUE(x->attributes.emplace("c", "4").second);
  std::string keys;
  for (const auto& [k, v] : x->attributes) keys += k + " ";
  EXPECT_EQ(keys, "a:val b:val c e v val ");
  EXPECT_EQ(node_attr(*parse_xml_part("<r r:embed=\"rId2\"/>"), "embed"), "rId2");
}

TEST(ConvertXmlNode, Lookups) {
  auto r = parse_xml_part("<r><p id='1'><p id='2'/></p><q><p id='3'/></q><a:p id='4'/></r>");
  ASSERT_TRUE(r);
  auto all = find_descendants(*r, "p");
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(node_attr(*all[0], "id"), "1");
  EXPECT_EQ(node_attr(*all[1], "id"), "2");
  EXPECT_EQ(node_attr(*all[2], "id"), "3");
  EXPECT_EQ(find_descendant(*r, "p"), all[0]);
  EXPECT_EQ(find_children(*r, "p").size(), 2u);
  EXPECT_EQ(node_attr(find_child(*r, "q")->children.front(), "id"), "3");
  EXPECT_TRUE(find_descendants(*all[1], "p").empty());
  EXPECT_EQ(local_name("a:b:c"), "c");
  EXPECT_EQ(local_name("Relationship"), "Relationship");
  // Only the part after the last colon counts, whole.
  auto names = parse_xml_part("<r><xp/><p:x/><b:c:p/><a:/><pp/><p/></r>");
  ASSERT_TRUE(names);
  struct Case {
    const char* name;
    std::vector<std::string> found;
  };
  for (const Case& c : std::vector<Case>{{"p", {"b:c:p", "p"}},
                                         {"x", {"p:x"}},
                                         {"c:p", {}},
                                         {"", {"a:"}},
                                         {"pp", {"pp"}}}) {
    std::vector<std::string> found;
    for (const XmlNode* n : find_descendants(*names, c.name)) found.push_back(n->name);
    EXPECT_EQ(found, c.found) << c.name;
    EXPECT_EQ(find_children(*names, c.name).size(), c.found.size()) << c.name;
    const XmlNode* first = find_child(*names, c.name);
    EXPECT_EQ(first ? first->name : "none", c.found.empty() ? "none" : c.found.front()) << c.name;
  }
}

TEST(ConvertXmlNode, DeepNestingIsRefused) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";
  EXPECT_FALSE(parse_xml_part(deep));
}

TEST(ConvertXmlWriter, WritesTheUniformForm) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"<a:off y=\"2\" x=\"1\"/>", "<a:off x=\"1\" y=\"2\"/>"},
      {"<a>x<b/>y</a>", "<a>xy<b/></a>"},
      {"<a></a>", "<a/>"},
      {"<a v='a&lt;b &amp; &quot;c&quot;'>a&lt;b &amp; \"c\"</a>",
       "<a v=\"a&lt;b &amp; &quot;c&quot;\">a&lt;b &amp; \"c\"</a>"},
      {"<p:sld xmlns:p=\"u\" xmlns:a=\"v\"><a:t>'</a:t></p:sld>",
       "<p:sld xmlns:a=\"v\" xmlns:p=\"u\"><a:t>'</a:t></p:sld>"},
  };
  for (const Case& c : cases) {
    auto n = parse_xml_part(c.in);
    ASSERT_TRUE(n) << c.in;
    EXPECT_EQ(write_xml_element(*n), c.out);
    EXPECT_EQ(write_xml_element(*parse_xml_part(write_xml_element(*n))), c.out);
  }
}

}  // namespace
}  // namespace pptd::convert
