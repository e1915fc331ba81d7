// The pull reader's events, raw texts and attribute checks, with the end-tag
// check on (package parts) and off (text markup).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pptd_core/document/xml_reader.hpp"

namespace pptd {
namespace {

// "S:name", "E:name", "M:name" (empty), "T:text", "C:cdata", "R:body", "!" for
// comment/PI/declaration/doctype, "X" for an error.
std::vector<std::string> events(std::string_view text, XmlReaderOptions options = {}) {
  XmlPullReader r(text, options);
  std::vector<std::string> out;
  while (true) {
    switch (r.next()) {
      case XmlEvent::Start: out.push_back("S:" + std::string(r.name())); break;
      case XmlEvent::End: out.push_back("E:" + std::string(r.name())); break;
      case XmlEvent::Empty: out.push_back("M:" + std::string(r.name())); break;
      case XmlEvent::Text: out.push_back("T:" + std::string(r.content())); break;
      case XmlEvent::CData: out.push_back("C:" + std::string(r.content())); break;
      case XmlEvent::Reference: out.push_back("R:" + std::string(r.name())); break;
      case XmlEvent::Eof: return out;
      case XmlEvent::Error: out.push_back("X"); return out;
      default: out.push_back("!"); break;
    }
  }
}

using V = std::vector<std::string>;

TEST(XmlPullReader, EventsKeepRawText) {
  EXPECT_EQ(events("\xEF\xBB\xBF<?xml version=\"1.0\"?><a> x <b/>&amp;&#65;&foo;<![CDATA[<c>]]><!--n--></a>"),
            (V{"!", "S:a", "T: x ", "M:b", "R:amp", "R:#65", "R:foo", "C:<c>", "!", "E:a"}));
  EXPECT_EQ(events("<!DOCTYPE a [<!ENTITY e \"x>\">]><a>&e;</a>"), (V{"!", "S:a", "R:e", "E:a"}));
  EXPECT_EQ(events("<p:sp\n  a='1'\tb=\"2\" ></p:sp >"), (V{"S:p:sp", "E:p:sp"}));
}

TEST(XmlPullReader, MalformedInputIsAnError) {
  for (std::string_view bad : {"<a>x & y</a>", "<a></b>", "</a>", "<a>", "<a><!-- x</a>", "<a x='1></a>",
                               "< a/>", "<a><![CDATA[x</a>", "<a b=\"<\"/><c", "<!BOGUS><a/>"}) {
    V e = events(bad);
    ASSERT_FALSE(e.empty()) << bad;
    EXPECT_EQ(e.back(), "X") << bad;
  }
}

TEST(XmlPullReader, EndTagCheckCanBeTurnedOff) {
  XmlReaderOptions loose;
  loose.check_end_names = false;
  EXPECT_EQ(events("<b>x</i></b>", loose), (V{"S:b", "T:x", "E:i", "E:b"}));
  EXPECT_EQ(events("<b>x", loose), (V{"S:b", "T:x"}));
  EXPECT_EQ(events("</a>", loose), (V{"E:a"}));
}

TEST(XmlPullReader, AttributesRawInOrderWithChecks) {
  XmlPullReader r("<x b=\"&amp;1\" a='2' b=\"3\" c=4 d=\"&lt;\"/>");
  ASSERT_EQ(r.next(), XmlEvent::Empty);
  const auto& a = r.attributes();
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[0].name, "b");
  EXPECT_EQ(a[0].raw_value, "&amp;1");
  EXPECT_TRUE(a[0].accepted);
  EXPECT_EQ(a[1].raw_value, "2");
  EXPECT_FALSE(a[2].accepted);  // repeated name
  EXPECT_FALSE(a[3].accepted);  // unquoted value
  EXPECT_TRUE(a[4].accepted);
  EXPECT_EQ(a[4].raw_value, "&lt;");
}

TEST(XmlPullReader, UnescapingAndReferences) {
  EXPECT_EQ(unescape_xml("a&lt;b&gt;&amp;&apos;&quot;&#x41;&#66;"), "a<b>&'\"AB");
  EXPECT_EQ(unescape_xml("&#x1F600;"), "\xF0\x9F\x98\x80");
  for (std::string_view bad : {"&foo;", "&#xD800;", "&#0;", "&#x110000;", "a & b", "&#x;", "&#12a;"}) {
    EXPECT_FALSE(unescape_xml(bad)) << bad;
  }
  EXPECT_EQ(resolve_xml_reference("quot"), "\"");
  EXPECT_FALSE(resolve_xml_reference("nbsp"));
}

}  // namespace
}  // namespace pptd
