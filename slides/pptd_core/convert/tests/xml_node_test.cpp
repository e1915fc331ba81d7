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
  x->attributes.set("val", "3");
  EXPECT_EQ(node_attr(*x, "val"), "3");
  EXPECT_FALSE(x->attributes.emplace("v", "9").second);  // an added key does not replace one there
  EXPECT_TRUE(x->attributes.emplace("c", "4").second);
  std::string keys;
  for (const auto& [k, v] : x->attributes) keys.append(k) += " ";
  EXPECT_EQ(keys, "a:val b:val c e v val ");
  EXPECT_EQ(node_attr(*parse_xml_part("<r r:embed=\"rId2\"/>"), "embed"), "rId2");
  // Short and long lists, backwards, with repeats: key order, the first of a repeat.
  for (int n : {3, 16, 17, 40}) {
    std::string tag = "<x";
    for (int i = n; i-- > 0;) tag += " k" + std::to_string(100 + i) + "='" + std::to_string(i) + "'";
    tag += " k100='again' k" + std::to_string(99 + n) + "='again'/>";
    auto e = parse_xml_part(tag);
    ASSERT_TRUE(e) << n;
    ASSERT_EQ(e->attributes.size(), static_cast<std::size_t>(n)) << n;
    int i = 0;
    for (const auto& [k, v] : e->attributes) {
      EXPECT_EQ(k, "k" + std::to_string(100 + i)) << n;
      EXPECT_EQ(v, std::to_string(i)) << n;
      ++i;
    }
  }
}

// Names and texts sit in place up to fifteen bytes and on the heap past them;
// every edit across that line, and from a view of the string itself, keeps the bytes.
TEST(ConvertXmlNode, StringsKeepTheirBytesAcrossTheInlineLimit) {
  const std::string long_text(100, 'x');
  for (std::string_view start : {std::string_view(), std::string_view("a:t"), std::string_view("fifteen-bytes!!"),
                                 std::string_view("sixteen-bytes!!!"), std::string_view(long_text)}) {
    XmlString s(start);
    std::string want(start);
    EXPECT_EQ(s, want);
    for (std::string_view piece : {"1", "&", "a longer piece of text"}) {
      s += piece;
      want += piece;
      ASSERT_EQ(s, want) << start;
    }
    s += s.view();  // doubling from its own bytes
    want += want;
    EXPECT_EQ(s, want) << start;
    XmlString copy = s, moved = std::move(copy);
    EXPECT_EQ(moved, want);
    EXPECT_TRUE(copy.empty());
    moved = moved.substr(1, 3);  // from a view into its own storage
    EXPECT_EQ(moved, want.substr(1, 3));
    moved = long_text;
    EXPECT_EQ(moved, long_text);
  }
  XmlString name("p:schemeClr");
  name.replace(name.size() - 9, 9, "srgbClr");
  EXPECT_EQ(name, "p:srgbClr");
  // A text made of many pieces (runs between references) is read whole.
  std::string part = "<a:t>";
  for (int i = 0; i < 2000; ++i) part += "x&amp;";
  auto t = parse_xml_part(part + "</a:t>");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->text.size(), 4000u);
  EXPECT_EQ(t->text.substr(0, 4), "x&x&");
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
    for (const XmlNode* n : find_descendants(*names, c.name)) found.emplace_back(n->name);
    EXPECT_EQ(found, c.found) << c.name;
    EXPECT_EQ(find_children(*names, c.name).size(), c.found.size()) << c.name;
    const XmlNode* first = find_child(*names, c.name);
    EXPECT_EQ(first ? first->name : "none", c.found.empty() ? "none" : c.found.front()) << c.name;
  }
}

// Every element below node named name, by a plain walk of the whole tree.
void walk_all(const XmlNode& node, std::string_view name, std::vector<const XmlNode*>& out) {
  for (const XmlNode& c : node.children) {
    if (local_name(c.name) == name && name.find(':') == std::string_view::npos) out.push_back(&c);
    walk_all(c, name, out);
  }
}

TEST(ConvertXmlNode, SearchesSkipOnlyBranchesWithoutTheName) {
  // Searched names with a mark of their own, names sharing marks, names under
  // branches that hold other names, and an element added by hand to a parsed tree.
  auto r = parse_xml_part(
      "<p:sld><p:spTree><p:sp><p:nvSpPr><p:cNvPr id='1'/><p:nvPr><p:ph type='title'/></p:nvPr></p:nvSpPr>"
      "<p:txBody><a:p><a:r><a:t>x</a:t></a:r></a:p></p:txBody></p:sp><p:grpSp><p:sp><p:spPr><a:custGeom>"
      "<a:pathLst><a:path><a:lnTo><a:pt x='1'/></a:lnTo></a:path></a:pathLst></a:custGeom></p:spPr></p:sp>"
      "</p:grpSp><p:sp><p:extLst><p:ext><q:odd><q:ph/><q:zz/></q:odd></p:ext></p:extLst></p:sp></p:spTree></p:sld>");
  ASSERT_TRUE(r);
  XmlNode added;
  added.name = "q:late";
  added.children.resize(1);
  added.children[0].name = "q:ph";
  r->children[0].children.push_back(added);  // its own marks: all set, searched throughout
  for (XmlNode* above : {&*r, &r->children[0]}) above->names_below |= xml_name_mark("late");
  for (std::string_view name : {"sp", "ph", "t", "pt", "lnTo", "zz", "odd", "late", "cNvPr", "custGeom", "none",
                                "p:sp", "", "spTree", "sld"}) {
    std::vector<const XmlNode*> want;
    walk_all(*r, name, want);
    EXPECT_EQ(find_descendants(*r, name), want) << name;
    EXPECT_EQ(find_descendant(*r, name), want.empty() ? nullptr : want.front()) << name;
    for (const XmlNode* sp : find_descendants(*r, "sp")) {
      std::vector<const XmlNode*> inside;
      walk_all(*sp, name, inside);
      EXPECT_EQ(find_descendants(*sp, name), inside) << name;
    }
  }
  EXPECT_EQ(find_descendants(*r, "ph").size(), 3u);
}

TEST(ConvertXmlNode, BadUtf8IsLeftOutOrReplaced) {
  // A bad byte anywhere in a part: values and text holding one are left out,
  // names are repaired; the rest of the part reads as it would without it.
  auto r = parse_xml_part("<r a='\xC3\xA9' b='x\xFFy' c='&#233;'><n\xFF/><t>ok</t><u>\xC3</u></r>");
  ASSERT_TRUE(r);
  EXPECT_EQ(node_attr(*r, "a"), "\xC3\xA9");
  EXPECT_FALSE(node_attr(*r, "b"));
  EXPECT_EQ(node_attr(*r, "c"), "\xC3\xA9");
  ASSERT_EQ(r->children.size(), 3u);
  EXPECT_EQ(r->children[0].name, "n\xEF\xBF\xBD");
  EXPECT_EQ(r->children[1].text, "ok");
  EXPECT_EQ(r->children[2].text, "");
  // The same part without the bad bytes.
  auto good = parse_xml_part("<r a='\xC3\xA9' c='&#233;'><n/><t>ok</t><u>&#233;</u></r>");
  ASSERT_TRUE(good);
  EXPECT_EQ(node_attr(*good, "a"), "\xC3\xA9");
  EXPECT_EQ(node_attr(*good, "c"), "\xC3\xA9");
  EXPECT_EQ(good->children[2].text, "\xC3\xA9");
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
