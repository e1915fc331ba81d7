// The shape, picture and order passes over small slide trees.

#include <gtest/gtest.h>

#include "pptd_core/convert/element_passes.hpp"
#include "pptd_core/convert/shapes/shape_passes.hpp"
#include "pptd_core/convert/yaml_emit.hpp"

namespace pptd::convert {
namespace {

const ThemeColors kColors{{"dk1", "#000000"}, {"accent1", "#4472C4"}};

std::string base64url(std::string_view bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned buf = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    buf = (buf << 8) | c;
    bits += 8;
    while (bits >= 6) out += a[(buf >> (bits -= 6)) & 63];
  }
  if (bits) out += a[(buf << (6 - bits)) & 63];
  return out;
}

std::string sp(std::string_view name, std::string_view inner, std::string_view xfrm = "<a:off x=\"127000\" y=\"254000\"/><a:ext cx=\"1270000\" cy=\"635000\"/>") {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"1\" name=\"" + std::string(name) + "\"/></p:nvSpPr><p:spPr><a:xfrm>" +
         std::string(xfrm) + "</a:xfrm>" + std::string(inner) + "</p:spPr></p:sp>";
}

std::string slide(std::string_view tree) {
  return "<p:sld xmlns:p=\"p\" xmlns:a=\"a\" xmlns:r=\"r\"><p:cSld><p:spTree>" + std::string(tree) +
         "</p:spTree></p:cSld></p:sld>";
}

struct Converted {
  std::vector<YamlValue> elements;
  std::string yaml;
  MediaStore media;
};

// Every element as one line of flow YAML, in list order.
std::string dump(const std::vector<YamlValue>& elements) {
  std::string out;
  for (const YamlValue& e : elements) {
    YamlValue doc = YamlValue::mapping();
    doc.set("e", e);
    std::string one;
    emit_yaml_document(doc, one);
    out += one + "---\n";
  }
  return out;
}

std::vector<YamlValue> convert(const std::string& text, MediaStore& media, const RelationshipMap& rels = {},
                               const XmlNode* layout = nullptr, const XmlNode* master = nullptr,
                               const ThemeFormats& formats = {}) {
  XmlNode tree = parse_xml_part(text).value_or(XmlNode{});
  ThemeFonts fonts;
  ShapeInput in{text, tree, "", kColors, rels, "ppt/slides/slide1.xml", media, layout, master, nullptr, fonts,
                formats, 1};
  std::vector<YamlValue> elements = convert_shapes(in);
  merge_picture_elements(tree, elements, convert_slide_pictures(tree, rels, "ppt/slides/slide1.xml", media, kColors),
                         kColors);
  order_elements_by_document(elements, tree);
  make_element_ids_unique(elements);
  return elements;
}

const YamlValue& at(const YamlValue& e, std::string_view key) {
  static const YamlValue kNone;
  const YamlValue* v = e.untagged().find(key);
  return v ? v->untagged() : kNone;
}
std::string str(const YamlValue& e, std::string_view key) {
  const YamlValue& v = at(e, key);
  return v.is_string() ? v.as_string() : "<none>";
}
std::string flow(const YamlValue& v) {
  if (v.is_sequence()) {
    std::string out = "[";
    for (const YamlValue& i : v.items()) out += (out.size() > 1 ? ", " : "") + flow(i.untagged());
    return out + "]";
  }
  if (v.is_null()) return v.kind() == YamlValue::Kind::Null ? "null" : "";
  return format_yaml_scalar(v);
}

TEST(ConvertShapes, PrimaryElementsFromTheScan) {
  MediaStore media;
  auto els = convert(slide(
      sp("R", "<a:prstGeom prst=\"rect\"/>") +
      // An extension list after the transform keeps the shape's size.
      sp("E", "<a:extLst><a:ext uri=\"{X}\"><b:x xmlns:b=\"b\"/></a:ext></a:extLst>") +
      "<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"3\" name=\"C\"/></p:nvCxnSpPr><p:spPr><a:xfrm flipH=\"1\">"
      "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"12700\" cy=\"0\"/></a:xfrm><a:prstGeom prst=\"line\"/>"
      "<a:ln w=\"19050\"><a:tailEnd type=\"triangle\"/></a:ln></p:spPr></p:cxnSp>"), media);
  ASSERT_EQ(els.size(), 3u);
  EXPECT_EQ(str(els[0], "shapeName"), "rect");
  EXPECT_EQ(flow(at(els[0], "bounds")), "[10, 20, 100, 50]");
  EXPECT_EQ(str(els[1], "elementId"), "E");
  EXPECT_EQ(flow(at(els[1], "bounds")), "[10, 20, 100, 50]");
  // A connector of zero height is a line as thick as its stroke, centred on it.
  EXPECT_EQ(str(els[2], "elementType"), "line");
  EXPECT_EQ(str(els[2], "points"), "0,0.75 1,0.75");
  EXPECT_EQ(flow(at(els[2], "viewBox")), "[1, 1.5]");
  EXPECT_EQ(flow(at(els[2], "bounds")), "[0, -0.8, 1, 1.5]");
  EXPECT_EQ(at(els[2], "shapeName").kind(), YamlValue::Kind::Null);
  // The tail end stays the path's end; the flip, not the arrow list, puts it on the left.
  EXPECT_EQ(flow(at(els[2], "arrow")), "[null, arrow]");
  EXPECT_EQ(flow(at(els[2], "flip")), "[true, false]");
  EXPECT_EQ(flow(at(at(els[2], "border"), "width")), "1.5");
}

TEST(ConvertShapes, LineShapesKeepTheirArrowheads) {
  // A plain shape drawn as a line carries its ends as a connector does; other
  // presets ignore ends they cannot show.
  MediaStore media;
  const std::string ends = "<a:ln w=\"12700\"><a:headEnd type=\"oval\"/><a:tailEnd type=\"triangle\"/></a:ln>";
  auto els = convert(slide(sp("L", "<a:prstGeom prst=\"line\"/>" + ends) +
                           sp("B", "<a:prstGeom prst=\"bentConnector3\"/>" + ends) +
                           sp("R", "<a:prstGeom prst=\"rect\"/>" + ends)),
                     media);
  ASSERT_EQ(els.size(), 3u) << dump(els);
  EXPECT_EQ(str(els[0], "shapeName"), "straightConnector1");
  EXPECT_EQ(flow(at(els[0], "arrow")), "[oval, arrow]");
  EXPECT_EQ(flow(at(els[1], "arrow")), "[oval, arrow]");
  EXPECT_EQ(at(els[2], "arrow").kind(), YamlValue::Kind::Null) << dump(els);
}

TEST(ConvertShapes, TextPairsWithItsShapeByOccurrenceAndUnescapedName) {
  MediaStore media;
  std::string text_body = "<p:txBody><a:bodyPr/><a:p><a:r><a:t>a&lt;b</a:t></a:r></a:p></p:txBody>";
  auto with_text = [&](std::string_view name, std::string_view x) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"1\" name=\"" + std::string(name) +
           "\"/><p:cNvSpPr txBox=\"1\"/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"" + std::string(x) +
           "\" y=\"0\"/><a:ext cx=\"3657600\" cy=\"914400\"/></a:xfrm></p:spPr>" + text_body + "</p:sp>";
  };
  auto els = convert(slide(sp("T", "") + with_text("T", "1270000") + with_text("A &amp; B", "0")), media);
  ASSERT_EQ(els.size(), 3u) << dump(els);
  // The first T has no text: it stays a shape; the second one's text lands on the second element.
  EXPECT_EQ(str(els[0], "elementType"), "shape");
  EXPECT_EQ(str(els[1], "elementType"), "text");
  EXPECT_EQ(flow(at(els[1], "bounds")), "[107.2, 3.6, 273.6, 64.8]");
  EXPECT_EQ(str(at(els[1], "content"), "text"), "<p>a&lt;b</p>");
  EXPECT_EQ(str(els[1], "elementId"), "T-2");
  EXPECT_EQ(str(els[2], "elementId"), "A & B");
  EXPECT_EQ(str(els[2], "elementType"), "text");
}

// A filled box's fill covers the whole shape, however small, while its text keeps the
// insets; an unfilled text box stays one text element.
TEST(ConvertShapes, AFilledTextBoxIsFilledToItsEdges) {
  MediaStore media;
  auto box = [](std::string_view name, std::string_view fill, std::string_view cx, std::string_view cy) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"1\" name=\"" + std::string(name) +
           "\"/><p:cNvSpPr txBox=\"1\"/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" +
           std::string(cx) + "\" cy=\"" + std::string(cy) + "\"/></a:xfrm><a:prstGeom prst=\"rect\"/>" + std::string(fill) +
           "</p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:t>R</a:t></a:r></a:p></p:txBody></p:sp>";
  };
  const std::string pink = "<a:solidFill><a:srgbClr val=\"FF99CC\"/></a:solidFill>";
  // 7.65 x 7.45 points: the default insets leave the text a box 0.25 high.
  auto els = convert(slide(box("Tiny", pink, "97156", "94615") + box("Plain", "", "1270000", "635000")), media);
  std::string got;
  for (const YamlValue& e : els) {
    std::string color = str(at(e, "fill"), "color");
    if (color == "<none>") color = str(at(e, "content"), "backgroundColor");
    got += str(e, "elementId") + "/" + str(e, "elementType") + "/" + flow(at(e, "bounds")) + "/" + color + "\n";
  }
  EXPECT_EQ(got,
            "Tiny-shape/shape/[0, 0, 7.7, 7.5]/#FF99CC\n"
            "Tiny-text/text/[0, 3.6, 7.7, 0.3]/<none>\n"
            "Plain/text/[7.2, 3.6, 85.6, 42.8]/<none>\n")
      << dump(els);
}

// Each shape of a repeated name keeps its own geometry and paint, whichever of
// them has text.
TEST(ConvertShapes, SameNamedShapesKeepTheirOwnProperties) {
  MediaStore media;
  std::string text = "<p:txBody><a:bodyPr/><a:p><a:r><a:t>Hi</a:t></a:r></a:p></p:txBody>";
  auto shape = [&](std::string_view geometry, std::string_view color, bool with_text) {
    std::string s = sp("Dup", "<a:prstGeom prst=\"" + std::string(geometry) + "\"/><a:solidFill><a:srgbClr val=\"" +
                                  std::string(color) + "\"/></a:solidFill>");
    if (with_text) s.insert(s.size() - std::string("</p:sp>").size(), text);
    return s;
  };
  struct Case {
    bool first_text, second_text;
    const char* want;  // elementId/elementType/shapeName/colour of each element
  } cases[] = {
      {false, true, "Dup/shape/ellipse/#FF0000 | Dup-shape/shape/rect/#0000FF | Dup-text/text/-/-"},
      {true, false, "Dup-shape/shape/ellipse/#FF0000 | Dup-text/text/-/- | Dup/shape/rect/#0000FF"},
      {true, true, "Dup-shape/shape/ellipse/#FF0000 | Dup-text/text/-/- | Dup-shape-2/shape/rect/#0000FF | Dup-text-2/text/-/-"},
  };
  for (const Case& c : cases) {
    auto els = convert(slide(shape("ellipse", "FF0000", c.first_text) + shape("rect", "0000FF", c.second_text)), media);
    std::string got;
    for (const YamlValue& e : els) {
      std::string color = str(at(e, "fill"), "color");
      if (color == "<none>") color = str(at(e, "content"), "backgroundColor");
      std::string shape_name = str(e, "shapeName");
      got += std::string(got.empty() ? "" : " | ") + str(e, "elementId") + "/" + str(e, "elementType") + "/" +
             (shape_name == "<none>" ? "-" : shape_name) + "/" + (color == "<none>" ? "-" : color);
    }
    EXPECT_EQ(got, c.want) << dump(els);
  }
}

// A title placeholder without a transform takes its box and insets from the
// layout and its run style from the master's text styles; a table frame lands
// at its place in the tree.
TEST(ConvertShapes, RichTextThroughPlaceholdersAndTables) {
  MediaStore media;
  auto master = parse_xml_part(
      "<p:sldMaster xmlns:p=\"p\" xmlns:a=\"a\"><p:cSld><p:spTree><p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"MT\"/>"
      "<p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr anchor=\"b\"/></p:txBody>"
      "</p:sp></p:spTree></p:cSld><p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz=\"4400\" b=\"1\"/></a:lvl1pPr>"
      "</p:titleStyle></p:txStyles></p:sldMaster>");
  auto layout = parse_xml_part(
      "<p:sldLayout xmlns:p=\"p\" xmlns:a=\"a\"><p:cSld><p:spTree><p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"LT\"/>"
      "<p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"914400\" y=\"457200\"/>"
      "<a:ext cx=\"1828800\" cy=\"914400\"/></a:xfrm></p:spPr><p:txBody><a:bodyPr lIns=\"0\" anchor=\"ctr\"/>"
      "</p:txBody></p:sp></p:spTree></p:cSld></p:sldLayout>");
  ASSERT_TRUE(master && layout);
  std::string title =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Title\"/><p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr><p:spPr/>"
      "<p:txBody><a:bodyPr/><a:p><a:r><a:rPr lang=\"en\"><a:hlinkClick r:id=\"rId5\"/></a:rPr><a:t>Go</a:t></a:r>"
      "<a:r><a:rPr sz=\"2000\" i=\"1\"/><a:t> x&lt;y</a:t></a:r></a:p></p:txBody></p:sp>";
  std::string cell = "<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>c</a:t></a:r></a:p></a:txBody><a:tcPr anchor=\"ctr\"/></a:tc>";
  std::string table =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"Tbl\"/></p:nvGraphicFramePr><p:xfrm>"
      "<a:off x=\"914400\" y=\"457200\"/><a:ext cx=\"1828800\" cy=\"914400\"/></p:xfrm><a:graphic><a:graphicData>"
      "<a:tbl><a:tblGrid><a:gridCol w=\"3048000\"/><a:gridCol w=\"1524000\"/></a:tblGrid><a:tr h=\"10\">" + cell +
      cell + "</a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  RelationshipMap rels{{"rId5", "https://example.com/"}};
  auto els = convert(slide(sp("A", "") + title + table + sp("B", "")), media, rels, &*layout, &*master);
  ASSERT_EQ(els.size(), 4u) << dump(els);
  EXPECT_EQ(str(els[1], "elementId"), "Title");
  EXPECT_EQ(flow(at(els[1], "bounds")), "[72, 39.6, 136.8, 64.8]");
  const YamlValue& content = at(els[1], "content");
  EXPECT_EQ(str(content, "text"),
            "<p><span style=\"font-size: 44px;\"><a href=\"https://example.com/\">Go</a></span>"
            "<span style=\"font-size: 20px;\"><em> x&lt;y</em></span></p>")
      << dump(els);
  EXPECT_EQ(flow(at(content, "bold")), "true");
  EXPECT_EQ(flow(at(content, "align")), "[left, middle]");
  EXPECT_EQ(str(els[2], "elementType"), "table");
  EXPECT_EQ(flow(at(els[2], "bounds")), "[72, 36, 144, 72]");
  EXPECT_EQ(flow(at(els[2], "columnWidths")), "[0.6666666666666666, 0.3333333333333333]");
  EXPECT_EQ(flow(at(at(els[2], "rows").items()[0].items()[1], "align")), "[left, middle]");
  EXPECT_EQ(str(els[3], "elementId"), "B");
}

// A title placeholder without a box of its own gives no scanned element; a text
// box of the same name after it takes that text, and its own still reaches the page.
TEST(ConvertShapes, SameNamedTextBoxAfterABoxlessPlaceholderKeepsItsText) {
  MediaStore media;
  auto layout = parse_xml_part(
      "<p:sldLayout xmlns:p=\"p\" xmlns:a=\"a\"><p:cSld><p:spTree><p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"LT\"/>"
      "<p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
      "<a:ext cx=\"1828800\" cy=\"914400\"/></a:xfrm></p:spPr></p:sp></p:spTree></p:cSld></p:sldLayout>");
  ASSERT_TRUE(layout);
  auto body = [](std::string_view words) {
    return "<p:txBody><a:bodyPr/><a:p><a:r><a:t>" + std::string(words) + "</a:t></a:r></a:p></p:txBody>";
  };
  std::string title = "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title 1\"/><p:nvPr><p:ph type=\"title\"/></p:nvPr>"
                      "</p:nvSpPr><p:spPr/>" + body("Progress") + "</p:sp>";
  std::string box = "<p:sp><p:nvSpPr><p:cNvPr id=\"12\" name=\"Title 1\"/><p:cNvSpPr txBox=\"1\"/></p:nvSpPr><p:spPr>"
                    "<a:xfrm><a:off x=\"0\" y=\"3657600\"/><a:ext cx=\"3657600\" cy=\"914400\"/></a:xfrm>"
                    "<a:prstGeom prst=\"rect\"/></p:spPr>" + body("Rapid improvement") + "</p:sp>";
  auto els = convert(slide(title + box), media, {}, &*layout);
  std::string texts;
  for (const YamlValue& e : els) texts += str(at(e, "content"), "text") + " ";
  EXPECT_NE(texts.find("<p>Progress</p>"), std::string::npos) << dump(els);
  EXPECT_NE(texts.find("<p>Rapid improvement</p>"), std::string::npos) << dump(els);
  EXPECT_EQ(els.size(), 2u) << dump(els);
}

// A rectangle whose fill and outline come only from its style splits like an outlined
// one, so the shape element can take the style's paint; a text box whose style
// references index 0 stays a single text element.
TEST(ConvertShapes, StylePaintedRectanglesKeepTheirShape) {
  MediaStore media;
  auto styled = [](std::string_view name, std::string_view fill_idx, std::string_view line_idx) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"1\" name=\"" + std::string(name) + "\"/></p:nvSpPr><p:spPr><a:xfrm>"
           "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"3657600\" cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\"/>"
           "<a:ln w=\"76200\"/></p:spPr><p:style><a:lnRef idx=\"" + std::string(line_idx) +
           "\"><a:schemeClr val=\"accent1\"/></a:lnRef><a:fillRef idx=\"" + std::string(fill_idx) +
           "\"><a:schemeClr val=\"accent1\"/></a:fillRef></p:style><p:txBody><a:bodyPr/><a:p><a:r><a:t>Hi</a:t></a:r>"
           "</a:p></p:txBody></p:sp>";
  };
  auto els = convert(slide(styled("Box", "1", "0") + styled("Plain", "0", "0")), media);
  ASSERT_EQ(els.size(), 3u) << dump(els);
  EXPECT_EQ(str(els[0], "elementId"), "Box-shape");
  EXPECT_EQ(str(at(els[0], "fill"), "color"), "$accent1") << dump(els);
  EXPECT_EQ(str(els[1], "elementId"), "Box-text");
  EXPECT_EQ(str(els[2], "elementId"), "Plain");
  EXPECT_EQ(str(els[2], "elementType"), "text");
}

// No element leaves the shape pass with a zero width or height: a text box
// whose insets eat its size spans the shape, a vertical connector becomes a
// line as wide as its stroke, and a connector of zero length is dropped.
TEST(ConvertShapes, ZeroExtentsNeverReachThePage) {
  MediaStore media;
  std::string tiny =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"1\" name=\"Tiny\"/><p:cNvSpPr txBox=\"1\"/></p:nvSpPr><p:spPr><a:xfrm>"
      "<a:off x=\"127000\" y=\"127000\"/><a:ext cx=\"127000\" cy=\"63500\"/></a:xfrm></p:spPr><p:txBody><a:bodyPr/>"
      "<a:p><a:r><a:t>R</a:t></a:r></a:p></p:txBody></p:sp>";
  auto connector = [](std::string_view name, std::string_view ext) {
    return "<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"3\" name=\"" + std::string(name) +
           "\"/></p:nvCxnSpPr><p:spPr><a:xfrm flipV=\"1\"><a:off x=\"254000\" y=\"127000\"/>" + std::string(ext) +
           "</a:xfrm><a:prstGeom prst=\"bentConnector3\"/><a:ln w=\"38100\"><a:tailEnd type=\"triangle\"/></a:ln>"
           "</p:spPr></p:cxnSp>";
  };
  auto els = convert(slide(tiny + connector("V", "<a:ext cx=\"0\" cy=\"1270000\"/>") +
                           connector("Dot", "<a:ext cx=\"0\" cy=\"0\"/>")),
                     media);
  ASSERT_EQ(els.size(), 2u) << dump(els);
  EXPECT_EQ(str(els[0], "elementType"), "text");
  EXPECT_EQ(flow(at(els[0], "bounds")), "[10, 10, 10, 5]");
  EXPECT_EQ(str(els[1], "elementType"), "line");
  EXPECT_EQ(flow(at(els[1], "bounds")), "[18.5, 10, 3, 100]");
  EXPECT_EQ(flow(at(els[1], "viewBox")), "[3, 100]");
  EXPECT_EQ(str(els[1], "points"), "1.5,0 1.5,100");
  EXPECT_EQ(flow(at(els[1], "flip")), "[false, true]");
  EXPECT_EQ(at(els[1], "adjustments").kind(), YamlValue::Kind::Null);
}

TEST(ConvertShapes, SplitShapesNestedGroupsAndCustomGeometry) {
  MediaStore media;
  std::string group_open =
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"9\" name=\"G\"/></p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
      "<a:ext cx=\"2000000\" cy=\"1000000\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"1000000\" cy=\"1000000\"/>"
      "</a:xfrm></p:grpSpPr>";
  std::string ellipse =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"O\"/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"127000\" y=\"0\"/>"
      "<a:ext cx=\"127000\" cy=\"127000\"/></a:xfrm><a:prstGeom prst=\"ellipse\"/></p:spPr>"
      "<p:txBody><a:bodyPr/><a:p><a:r><a:t>Hi</a:t></a:r></a:p></p:txBody></p:sp>";
  std::string anchored = ellipse;
  anchored.replace(anchored.find("name=\"O\""), 8, "name=\"B\"");
  anchored.replace(anchored.find("<a:bodyPr/>"), 11, "<a:bodyPr anchor=\"b\"/>");
  auto path = [](std::string_view cmds) {
    return "<a:custGeom><a:pathLst><a:path w=\"100\" h=\"0\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>"
           "<a:lnTo><a:pt x=\"100\" y=\"0\"/></a:lnTo>" +
           std::string(cmds) + "</a:path></a:pathLst></a:custGeom>";
  };
  std::string box = "<a:off x=\"127000\" y=\"254000\"/><a:ext cx=\"1270000\" cy=\"0\"/>";
  auto els = convert(slide(group_open + group_open + ellipse + "</p:grpSp></p:grpSp>" + sp("L", path(""), box) +
                           sp("Z", path("<a:close/>"), box) + anchored),
                     media);
  ASSERT_EQ(els.size(), 6u) << dump(els);
  EXPECT_EQ(str(els[0], "elementId"), "O-shape");
  EXPECT_EQ(str(els[0], "shapeName"), "ellipse");
  EXPECT_EQ(flow(at(els[0], "bounds")), "[40, 0, 40, 10]");  // x and width doubled twice
  EXPECT_EQ(str(els[1], "elementId"), "O-text");
  // A split shape's text keeps its body's anchoring: none named is top left.
  EXPECT_EQ(flow(at(at(els[1], "content"), "align")), "null");
  EXPECT_EQ(str(els[5], "elementId"), "B-text");
  EXPECT_EQ(flow(at(at(els[5], "content"), "align")), "[left, bottom]");
  EXPECT_EQ(str(els[2], "elementType"), "line");
  EXPECT_EQ(flow(at(els[2], "viewBox")), "[100, 1]");
  EXPECT_EQ(str(els[2], "points"), "0,0.5 100,0.5");
  EXPECT_EQ(flow(at(els[2], "bounds")), "[10, 19.5, 100, 1]");
  EXPECT_EQ(str(els[3], "shapeName"), "custom");
  EXPECT_EQ(str(els[3], "path"), "M0,0 L100,0 Z");

  // A mirrored open path keeps its tail end last; the element's flip mirrors the head with the line.
  std::string mirrored = "<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"F\"/></p:nvSpPr><p:spPr><a:xfrm flipH=\"1\">" + box +
                         "</a:xfrm>" + path("") + "<a:ln><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
                         "<a:tailEnd type=\"triangle\"/></a:ln></p:spPr></p:sp>";
  els = convert(slide(mirrored), media);
  ASSERT_EQ(els.size(), 1u) << dump(els);
  EXPECT_EQ(str(els[0], "elementType"), "line");
  EXPECT_EQ(flow(at(els[0], "flip")), "[true, false]");
  EXPECT_EQ(flow(at(els[0], "arrow")), "[null, arrow]") << dump(els);

  // A split shape's text takes its flips with its rotation: turned half round and flipped
  // upright, the box is a mirror and the renderer keeps its text upright.
  std::string turned = ellipse;
  turned.replace(turned.find("<a:xfrm>"), 8, "<a:xfrm rot=\"10800000\" flipV=\"1\">");
  els = convert(slide(turned), media);
  ASSERT_EQ(els.size(), 2u) << dump(els);
  EXPECT_EQ(str(els[1], "elementId"), "O-text");
  EXPECT_EQ(flow(at(els[1], "rotation")), "180");
  EXPECT_EQ(flow(at(els[1], "flip")), "[false, true]");
}

TEST(ConvertShapes, ElementMetadataNeverChangesALinesKind) {
  MediaStore media;
  auto holder = [](std::string_view kind, std::string_view json, std::string_view pad = "") {
    return "<a:extLst><a:ext uri=\"u\"><v:" + std::string(kind) + " xmlns:v=\"v\">\n " + base64url(json) +
           std::string(pad) + " \n</v:" + std::string(kind) + "></a:ext></a:extLst>";
  };
  auto els = convert(slide(sp("I", holder("icon", R"({"iconName":"fas:star"})")) +
                           sp("J", holder("icon", R"({"iconName":"fas:star"})", "=")) +
                           sp("K", holder("line", R"({"curve":"sharp","elementType":"image","points":"0,0 100,0","src":"file:///etc/passwd"})"))),
                     media);
  ASSERT_EQ(els.size(), 3u) << dump(els);
  EXPECT_EQ(str(els[0], "iconName"), "fas:star");
  EXPECT_EQ(str(els[1], "iconName"), "unknown");
  EXPECT_EQ(str(els[2], "elementType"), "line");
  EXPECT_EQ(str(els[2], "points"), "0,0 100,0");
  EXPECT_EQ(at(els[2], "src").kind(), YamlValue::Kind::Null);
  EXPECT_EQ(flow(at(els[2], "bounds")), "[10, 20, 100, 50]");
}

TEST(ConvertShapes, StylesOpacityAndAlphaFolding) {
  MediaStore media;
  std::string translucent =
      "<a:solidFill><a:srgbClr val=\"FF0000\"><a:alpha val=\"50000\"/></a:srgbClr></a:solidFill>"
      "<a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"4472C4\"><a:alpha val=\"50000\"/></a:srgbClr></a:solidFill></a:ln>";
  std::string only_fill = "<a:solidFill><a:srgbClr val=\"FF0000\"><a:alpha val=\"50000\"/></a:srgbClr></a:solidFill>";
  std::string styled = sp("S", "<a:noFill/>");
  styled.insert(styled.find("</p:sp>"),
                "<p:style><a:lnRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:lnRef>"
                "<a:fillRef idx=\"3\"><a:schemeClr val=\"accent1\"/></a:fillRef></p:style>");
  auto els = convert(slide(sp("A", translucent) + sp("B", only_fill) + sp("N", "<a:noFill/>") + styled), media);
  ASSERT_EQ(els.size(), 4u) << dump(els);
  EXPECT_EQ(flow(at(els[0], "opacity")), "0.5");
  EXPECT_EQ(str(at(els[0], "fill"), "color"), "#FF0000");
  EXPECT_EQ(str(at(els[0], "border"), "color"), "$accent1");
  EXPECT_EQ(at(els[1], "opacity").kind(), YamlValue::Kind::Null);
  EXPECT_EQ(str(at(els[1], "fill"), "color"), "#FF000080");
  EXPECT_EQ(at(els[2], "fill").kind(), YamlValue::Kind::Null);
  // An explicit "no fill" wins over the style's fill reference.
  EXPECT_EQ(at(els[3], "fill").kind(), YamlValue::Kind::Null) << dump(els);
}

TEST(ConvertShapes, OutlinesWithoutPaintTakeTheStyleLine) {
  MediaStore media;
  ThemeFormats formats;
  formats.line_styles = {ThemeLineStyle{"solid", "$phClr", 0.75}, ThemeLineStyle{"dash", std::nullopt, 2}};
  auto styled = [](std::string_view name, std::string_view ln) {
    std::string s = sp(name, std::string(ln));
    s.insert(s.find("</p:sp>"), "<p:style><a:lnRef idx=\"2\"><a:schemeClr val=\"accent1\"/></a:lnRef></p:style>");
    return s;
  };
  auto els = convert(slide(styled("Ends", "<a:ln><a:tailEnd type=\"arrow\"/></a:ln>") +
                           styled("Wide", "<a:ln w=\"38100\"/>") + styled("None", "<a:ln><a:noFill/></a:ln>") +
                           styled("Own", "<a:ln><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:ln>") +
                           styled("Bare", "")),
                     media, {}, nullptr, nullptr, formats);
  ASSERT_EQ(els.size(), 5u) << dump(els);
  for (int i : {0, 4}) {  // ends only: as if there were no outline
    EXPECT_EQ(str(at(els[i], "border"), "color"), "$accent1");
    EXPECT_EQ(str(at(els[i], "border"), "style"), "dash");
  }
  EXPECT_EQ(flow(at(at(els[1], "border"), "width")), "3");
  EXPECT_EQ(at(els[2], "border").kind(), YamlValue::Kind::Null);
  EXPECT_EQ(str(at(els[3], "border"), "color"), "#FF0000");

  std::string connector =
      "<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"7\" name=\"Arrow\"/></p:nvCxnSpPr><p:spPr><a:xfrm>"
      "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"straightConnector1\"/>"
      "<a:ln w=\"19050\"><a:tailEnd type=\"arrow\"/></a:ln></p:spPr><p:style><a:lnRef idx=\"1\">"
      "<a:schemeClr val=\"accent2\"/></a:lnRef><a:fillRef idx=\"0\"><a:schemeClr val=\"accent2\"/></a:fillRef></p:style></p:cxnSp>";
  els = convert(slide(connector), media, {}, nullptr, nullptr, formats);
  ASSERT_EQ(els.size(), 1u) << dump(els);
  EXPECT_EQ(str(at(els[0], "border"), "color"), "$accent2") << dump(els);
  EXPECT_EQ(flow(at(at(els[0], "border"), "width")), "1.5");
  EXPECT_EQ(at(els[0], "fill").kind(), YamlValue::Kind::Null);
  EXPECT_EQ(str(at(els[0], "border"), "style"), "solid");

  // A dash of the shape's own outline wins over the style's, as its width does.
  std::string dashed = connector;
  dashed.replace(dashed.find("<a:tailEnd"), 0, "<a:prstDash val=\"sysDash\"/>");
  els = convert(slide(dashed), media, {}, nullptr, nullptr, formats);
  ASSERT_EQ(els.size(), 1u) << dump(els);
  EXPECT_EQ(str(at(els[0], "border"), "style"), "dash") << dump(els);
  EXPECT_EQ(flow(at(at(els[0], "border"), "width")), "1.5");
}

TEST(ConvertShapes, PicturesBordersOrderAndIds) {
  MediaStore media;
  RelationshipMap rels{{"rId2", "../media/image1.png"}};
  std::string pic =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"Photo\"/></p:nvPicPr><p:blipFill><a:blip r:embed=\"rId2\"/>"
      "<a:stretch/></p:blipFill><p:spPr><a:xfrm rot=\"5400000\" flipH=\"1\"><a:off x=\"914400\" y=\"457200\"/>"
      "<a:ext cx=\"1828800\" cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"ellipse\"><a:avLst><a:gd name=\"adj\" "
      "fmla=\"val 20000\"/></a:avLst></a:prstGeom></p:spPr></p:pic>";
  auto els = convert(slide(sp("A", "") + pic + sp("Photo-border", "<a:ln w=\"25400\"><a:solidFill><a:srgbClr "
                                                                  "val=\"00FF00\"/></a:solidFill></a:ln>") +
                           sp("A", "") + sp("A-2", "") + sp("", "")),
                     media, rels);
  ASSERT_EQ(els.size(), 5u) << dump(els);
  EXPECT_EQ(str(els[0], "elementId"), "A");
  EXPECT_EQ(str(els[1], "elementType"), "image");
  EXPECT_EQ(flow(at(els[1], "bounds")), "[72, 36, 144, 72]");
  EXPECT_EQ(flow(at(els[1], "rotation")), "90");
  EXPECT_EQ(flow(at(els[1], "flip")), "[true, false]");
  EXPECT_EQ(flow(at(at(els[1], "cropShape"), "adjustments")), "[20000]");
  EXPECT_EQ(str(els[1], "src"), "media/image-1.png");
  EXPECT_EQ(str(at(els[1], "border"), "color"), "#00FF00");
  EXPECT_EQ(str(els[2], "elementId"), "A-2");
  EXPECT_EQ(str(els[3], "elementId"), "A-2-2");
  EXPECT_EQ(str(els[4], "elementId"), "element");
}

TEST(ConvertShapes, NestingPastTheBoundNeitherCrashesNorLosesTheScan) {
  MediaStore media;
  std::string open, close;
  for (int i = 0; i < 100000; ++i) {
    open += "<p:grpSp>";
    close += "</p:grpSp>";
  }
  std::string text = slide(open + sp("Deep", "") + close);
  ASSERT_FALSE(parse_xml_part(text));  // the tree refuses it; the tree passes see an empty part
  auto els = convert(text, media);
  ASSERT_EQ(els.size(), 1u);
  EXPECT_EQ(str(els[0], "elementId"), "Deep");
}

TEST(ConvertShapes, CustomGeometryGuidesAndArcsBecomeNumbers) {
  MediaStore media;
  // A half-round tab: adjustment, a guide over it, built-in guides and an arc.
  std::string geometry =
      "<a:custGeom><a:avLst><a:gd name=\"adj\" fmla=\"val 50000\"/></a:avLst>"
      "<a:gdLst><a:gd name=\"f1\" fmla=\"*/ w adj 100000\"/></a:gdLst>"
      "<a:pathLst><a:path w=\"1270000\" h=\"635000\"><a:moveTo><a:pt x=\"l\" y=\"t\"/></a:moveTo>"
      "<a:lnTo><a:pt x=\"f1\" y=\"t\"/></a:lnTo>"
      "<a:arcTo wR=\"hd2\" hR=\"hd2\" stAng=\"-5400000\" swAng=\"10800000\"/>"
      "<a:lnTo><a:pt x=\"l\" y=\"b\"/></a:lnTo><a:close/></a:path></a:pathLst></a:custGeom>"
      "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>";
  auto els = convert(slide(sp("G", geometry)), media);
  ASSERT_EQ(els.size(), 1u);
  EXPECT_EQ(str(els[0], "shapeName"), "custom");
  EXPECT_EQ(str(els[0], "path"), "M0,0 L635000,0 A317500,317500 0 0 1 635000,635000 L0,635000 Z");
  EXPECT_EQ(flow(at(els[0], "viewBox")), "[1270000, 635000]");
  // A name no guide defines drops its command only; literal numbers stay as written.
  auto unknown = convert(slide(sp("U", "<a:custGeom><a:pathLst><a:path w=\"10\" h=\"10\"><a:moveTo><a:pt x=\"1e1\" "
                                       "y=\"0\"/></a:moveTo><a:lnTo><a:pt x=\"nope\" y=\"0\"/></a:lnTo><a:lnTo>"
                                       "<a:pt x=\"0\" y=\"10\"/></a:lnTo><a:close/></a:path></a:pathLst></a:custGeom>"
                                       "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>")),
                         media);
  EXPECT_EQ(str(unknown[0], "path"), "M1e1,0 L0,10 Z");
  // A path without a size of its own is drawn in the shape's extent.
  auto unsized = convert(slide(sp("N", "<a:custGeom><a:gdLst><a:gd name=\"mid\" fmla=\"*/ w 1 2\"/></a:gdLst>"
                                       "<a:pathLst><a:path><a:moveTo><a:pt x=\"l\" y=\"b\"/></a:moveTo>"
                                       "<a:lnTo><a:pt x=\"mid\" y=\"t\"/></a:lnTo><a:lnTo><a:pt x=\"r\" y=\"b\"/>"
                                       "</a:lnTo><a:close/></a:path></a:pathLst></a:custGeom>"
                                       "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>")),
                         media);
  ASSERT_EQ(unsized.size(), 1u) << dump(unsized);
  EXPECT_EQ(str(unsized[0], "shapeName"), "custom");
  EXPECT_EQ(str(unsized[0], "path"), "M0,635000 L635000,0 L1270000,635000 Z");
  EXPECT_EQ(flow(at(unsized[0], "viewBox")), "[1270000, 635000]");
  // An unfilled open arc is no polyline: it stays a custom shape.
  auto open_arc = convert(slide(sp("A", "<a:custGeom><a:pathLst><a:path w=\"20\" h=\"10\"><a:moveTo><a:pt x=\"0\" "
                                        "y=\"10\"/></a:moveTo><a:arcTo wR=\"10\" hR=\"10\" stAng=\"10800000\" "
                                        "swAng=\"10800000\"/></a:path></a:pathLst></a:custGeom>")),
                          media);
  EXPECT_EQ(str(open_arc[0], "shapeName"), "custom");
  EXPECT_EQ(str(open_arc[0], "path"), "M0,10 A10,10 0 0 1 20,10");
}

TEST(ConvertShapes, OnlyShapesCarryAdjustments) {
  MediaStore media;
  std::string rounded = "<a:prstGeom prst=\"roundRect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 30000\"/></a:avLst>"
                        "</a:prstGeom>";
  // An icon described on a rounded shape keeps no outline adjustments.
  std::string icon = "<a:extLst><a:ext uri=\"u\"><v:icon xmlns:v=\"v\">" + base64url(R"({"iconName":"fas:star"})") +
                     "</v:icon></a:ext></a:extLst>";
  auto els = convert(slide(sp("I", rounded + icon) + sp("R", rounded)), media);
  ASSERT_EQ(els.size(), 2u) << dump(els);
  EXPECT_EQ(str(els[0], "elementType"), "icon");
  EXPECT_EQ(els[0].untagged().find("adjustments"), nullptr) << dump(els);
  EXPECT_EQ(flow(at(els[1], "adjustments")), "[30000]");
}

TEST(ConvertShapes, ZeroHeightAutoFitBoxesGrowToHoldTheirText) {
  MediaStore media;
  auto box = [](std::string_view name, std::string_view body_pr, std::string_view paragraphs) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"1\" name=\"" + std::string(name) + "\"/><p:cNvSpPr txBox=\"1\"/></p:nvSpPr>"
           "<p:spPr><a:xfrm><a:off x=\"127000\" y=\"254000\"/><a:ext cx=\"1270000\" cy=\"0\"/></a:xfrm>"
           "<a:prstGeom prst=\"rect\"/><a:ln><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:ln></p:spPr>"
           "<p:txBody>" + std::string(body_pr) + std::string(paragraphs) + "</p:txBody></p:sp>";
  };
  std::string three = "<a:p><a:r><a:rPr sz=\"1800\"/><a:t>one</a:t></a:r></a:p><a:p><a:r><a:t>two</a:t></a:r>"
                      "<a:br/><a:r><a:t>three</a:t></a:r></a:p>";
  // Three lines of 18 points: 3 x 21.6 plus the default insets of 3.6 above and below.
  auto els = convert(slide(box("T", "<a:bodyPr><a:spAutoFit/></a:bodyPr>", three)), media);
  ASSERT_EQ(els.size(), 2u) << dump(els);
  EXPECT_EQ(str(els[0], "elementId"), "T-shape");
  EXPECT_EQ(flow(at(els[0], "bounds")), "[10, 20, 100, 72]");
  EXPECT_EQ(flow(at(els[1], "bounds")), "[17.2, 23.6, 85.6, 64.8]");  // the text within the insets
  // Long text wraps at the box's width, CJK glyphs counting wide: more lines.
  auto wide = convert(slide(box("W", "<a:bodyPr wrap=\"square\"><a:spAutoFit/></a:bodyPr>",
                                "<a:p><a:r><a:rPr sz=\"1000\"/><a:t>" + std::string(30, 'x') +
                                    "\u65E5\u672C\u8A9E\u65E5\u672C\u8A9E</a:t></a:r></a:p>")),
                      media);
  ASSERT_EQ(wide.size(), 2u) << dump(wide);
  // 30 x 5.5 + 6 x 10 = 225 points over 85.6 points a line: 3 lines of 12, plus 7.2.
  EXPECT_EQ(flow(at(wide[1], "bounds")), "[17.2, 23.6, 85.6, 36]");
  // Without auto-fit a zero height stays what the file says.
  auto fixed = convert(slide(box("F", "<a:bodyPr/>", three)), media);
  for (const YamlValue& e : fixed) EXPECT_NE(flow(at(e, "bounds")), "[10, 20, 100, 72]") << dump(fixed);
}

TEST(ConvertShapes, PlaceholdersShowTheBannerTheirLayoutStyleGives) {
  MediaStore media;
  auto ph = [](std::string_view name, std::string_view idx, std::string_view props, std::string_view rest) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"" + std::string(name) + "\"/><p:nvPr><p:ph type=\"title\" idx=\"" +
           std::string(idx) + "\"/></p:nvPr></p:nvSpPr><p:spPr>" + std::string(props) + "</p:spPr>" + std::string(rest) +
           "</p:sp>";
  };
  std::string text = "<p:txBody><a:bodyPr/><a:p><a:r><a:t>Title</a:t></a:r></a:p></p:txBody>";
  std::string layout_text = slide(ph("L", "0",
                                     "<a:xfrm><a:off x=\"127000\" y=\"254000\"/><a:ext cx=\"1270000\" cy=\"635000\"/>"
                                     "</a:xfrm>",
                                     "<p:style><a:fillRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:fillRef>"
                                     "<a:fontRef idx=\"minor\"><a:schemeClr val=\"lt1\"/></a:fontRef></p:style>" + text));
  XmlNode layout = parse_xml_part(layout_text).value_or(XmlNode{});
  auto els = convert(slide(ph("Title 1", "0", "", text)), media, {}, &layout);
  ASSERT_EQ(els.size(), 2u) << dump(els);
  EXPECT_EQ(str(els[0], "elementId"), "Title 1-shape");
  EXPECT_EQ(flow(at(at(els[0], "fill"), "color")), "$accent1");
  EXPECT_EQ(flow(at(els[0], "bounds")), "[10, 20, 100, 50]");
  EXPECT_EQ(str(els[1], "elementId"), "Title 1-text");
  // The slide's own no-fill, or a placeholder without text, shows no banner.
  EXPECT_EQ(convert(slide(ph("Title 1", "0", "<a:noFill/>", text)), media, {}, &layout).size(), 1u);
  EXPECT_TRUE(convert(slide(ph("Title 1", "0", "", "")), media, {}, &layout).empty());
}

TEST(ConvertShapes, SmallOperations) {
  EXPECT_EQ(*path_command(*parse_xml_part("<a:cubicBezTo xmlns:a=\"a\"><a:pt x=\"1\" y=\"2\"/><a:pt x=\"3\" y=\"4\"/>"
                                          "<a:pt x=\"5\" y=\"6\"/></a:cubicBezTo>")),
            "C1,2 3,4 5,6");
  EXPECT_FALSE(path_command(*parse_xml_part("<a:arcTo xmlns:a=\"a\"/>")));
  // A curve's control points are not on it: curved paths are no polylines.
  EXPECT_FALSE(polyline_from_path("M 0,0 C 10,10 20,10 30,0"));
  EXPECT_FALSE(polyline_from_path("M 0,0 Q 10,10 30,0"));
  auto pts = polyline_from_path("M 0,0 10,10 L 20,10 30,0");
  ASSERT_TRUE(pts);
  EXPECT_EQ(pts->size(), 4u);
  EXPECT_FALSE(polyline_from_path("M0,0 L1,1 M2,2 L3,3"));
  EXPECT_FALSE(polyline_from_path("M0,0 L1,1 Z"));
  EXPECT_EQ(format_point_list({{0, 0}, {12.5, 3}, {-0.25, 100}}),
            (std::vector<std::string>{"0,0", "12.5,3", "-0.25,100"}));
  // Numbers too long for a small buffer are written whole, the same on every run.
  auto huge = format_point_list({{1e300, -1.5e-300}});
  ASSERT_EQ(huge.size(), 1u);
  EXPECT_EQ(huge[0].size(), 303u);  // all 301 digits of the double, then ",0"
  EXPECT_EQ(huge[0].substr(0, 17), "10000000000000000");
  EXPECT_EQ(huge[0].substr(299), "60,0");
  EXPECT_EQ(huge[0].find_first_not_of("0123456789,"), std::string::npos);
  EXPECT_EQ(strip_matching_alpha("#FF000080", 0.5), "#FF0000");
  EXPECT_FALSE(strip_matching_alpha("#FF000066", 0.5));
  EXPECT_EQ(escape_markup_text("a<b & \"c\" 'd'"), "a&lt;b &amp; &quot;c&quot; &#39;d&#39;");
  EXPECT_EQ(base_element_name("X-shape"), "X");
  EXPECT_EQ(base_element_name("-text"), "");
  EXPECT_EQ(base_element_name("X-border"), "X-border");
  EXPECT_FALSE(decode_element_metadata(base64url(std::string(200, '['))));
}

}  // namespace
}  // namespace pptd::convert
