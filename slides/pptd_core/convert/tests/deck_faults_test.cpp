// Small decks showing faults real decks hit: what each slide's text and shapes
// become, and that every converted package passes the package check.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/testing/temp_dir.hpp"
#include "deck_builder.hpp"
#include "pptd_core/check/checker.hpp"
#include "pptd_core/convert/converter.hpp"
#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/document/yaml_reader.hpp"

namespace pptd::convert {
namespace {

namespace fs = std::filesystem;
using testing::Deck;

const char* kNs = "xmlns:p=\"p\" xmlns:a=\"a\" xmlns:r=\"r\"";

std::string tree(std::string_view root, std::string_view shapes, std::string_view tail = "") {
  return "<p:" + std::string(root) + " " + kNs + "><p:cSld><p:spTree>" + std::string(shapes) + "</p:spTree></p:cSld>" +
         std::string(tail) + "</p:" + std::string(root) + ">";
}

std::string xfrm(int x, int y, int cx, int cy) {
  return "<a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" +
         std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm>";
}

// A shape: its name, its nvPr content (a ph), its spPr content, then whatever follows spPr.
std::string shape(std::string_view name, std::string_view ph, std::string_view props, std::string_view rest) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"" + std::string(name) + "\"/><p:cNvSpPr/><p:nvPr>" +
         std::string(ph) + "</p:nvPr></p:nvSpPr><p:spPr>" + std::string(props) + "</p:spPr>" + std::string(rest) +
         "</p:sp>";
}

std::string body(std::string_view body_pr, std::string_view paragraphs) {
  return "<p:txBody>" + std::string(body_pr) + "<a:lstStyle/>" + std::string(paragraphs) + "</p:txBody>";
}

std::string para(std::string_view text, std::string_view rpr = "") {
  return "<a:p><a:r><a:rPr lang=\"en-US\">" + std::string(rpr) + "</a:rPr><a:t>" + std::string(text) +
         "</a:t></a:r></a:p>";
}

const std::string kMasterStyles =
    "<p:txStyles><p:titleStyle><a:lvl1pPr algn=\"l\"><a:defRPr sz=\"4400\"><a:solidFill><a:schemeClr val=\"tx1\"/>"
    "</a:solidFill><a:latin typeface=\"+mj-lt\"/></a:defRPr></a:lvl1pPr></p:titleStyle><p:bodyStyle>"
    "<a:lvl1pPr marL=\"228600\" indent=\"-228600\"><a:buFont typeface=\"Arial\"/><a:buChar char=\"&#8226;\"/>"
    "<a:defRPr sz=\"2800\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill></a:defRPr></a:lvl1pPr>"
    "</p:bodyStyle><p:otherStyle><a:lvl1pPr><a:defRPr sz=\"1800\"/></a:lvl1pPr></p:otherStyle></p:txStyles>";

const std::string kMasterShapes =
    shape("Title Placeholder 1", "<p:ph type=\"title\"/>", xfrm(457200, 205979, 8229600, 857250),
          body("<a:bodyPr anchor=\"ctr\"/>", "<a:p><a:endParaRPr/></a:p>")) +
    shape("Text Placeholder 2", "<p:ph type=\"body\" idx=\"1\"/>", xfrm(457200, 1200151, 8229600, 3394472),
          body("<a:bodyPr/>", "<a:p><a:endParaRPr/></a:p>")) +
    shape("Date Placeholder 3", "<p:ph type=\"dt\" sz=\"half\" idx=\"2\"/>", xfrm(457200, 4767263, 2133600, 273844),
          "<p:txBody><a:bodyPr anchor=\"ctr\"/><a:lstStyle><a:lvl1pPr algn=\"l\"><a:defRPr sz=\"1200\"><a:solidFill>"
          "<a:srgbClr val=\"8B8B8B\"/></a:solidFill></a:defRPr></a:lvl1pPr></a:lstStyle><a:p><a:endParaRPr/></a:p>"
          "</p:txBody>");

const std::string kThemeFonts =
    "<a:fontScheme name=\"f\"><a:majorFont><a:latin typeface=\"Georgia\"/><a:ea typeface=\"\"/></a:majorFont>"
    "<a:minorFont><a:latin typeface=\"Verdana\"/><a:ea typeface=\"\"/></a:minorFont></a:fontScheme>";

const std::string kThemeFormats =
    "<a:fmtScheme name=\"s\"><a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:fillStyleLst>"
    "<a:lnStyleLst><a:ln w=\"9525\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>"
    "<a:ln w=\"25400\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln></a:lnStyleLst></a:fmtScheme>";

// A theme with fonts, formats and object defaults whose list style is italic.
std::string theme_with_defaults() {
  std::string theme = testing::kTheme;
  theme.replace(theme.find("</a:themeElements>"), 0, kThemeFonts + kThemeFormats);
  theme.replace(theme.find("</a:theme>"), 0,
                "<a:objectDefaults><a:spDef><a:spPr/><a:bodyPr rtlCol=\"0\" anchor=\"ctr\"/><a:lstStyle>"
                "<a:defPPr><a:defRPr i=\"1\"/></a:defPPr><a:lvl1pPr><a:defRPr i=\"1\"/></a:lvl1pPr></a:lstStyle>"
                "</a:spDef></a:objectDefaults>");
  return theme;
}

class ConvertDeckFaults : public ::testing::Test {
 protected:
  // A one-slide deck on the master above; the layout holds `layout_shapes`.
  Deck deck(std::string_view slide_shapes, std::string_view layout_shapes = "") {
    Deck d = Deck::basic(1);
    d.parts["ppt/slides/slide1.xml"] = tree("sld", slide_shapes);
    d.parts["ppt/slideLayouts/slideLayout1.xml"] = tree("sldLayout", layout_shapes);
    d.parts["ppt/slideMasters/slideMaster1.xml"] =
        tree("sldMaster", kMasterShapes,
             "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\"/>" +
                 kMasterStyles);
    d.parts["ppt/theme/theme1.xml"] = theme_with_defaults();
    return d;
  }

  // Converts, checks, and gives the elements of page 1.
  std::vector<YamlValue> convert(const Deck& d) {
    std::string in = (dir_ / "deck.pptx").string();
    std::ofstream(in, std::ios::binary) << d.zip();
    fs::path out = dir_ / "out";
    fs::remove_all(out);
    auto r = convert_pptx_to_pptd(in, out.string());
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    CheckOptions options;
    options.input = out.string();
    auto report = check_pptd_dir(out.string(), options);
    EXPECT_TRUE(report.ok());
    page_ = read(out / "pages/page-1.page");
    if (report.ok()) {
      for (const CheckIssue& issue : report->issues)
        EXPECT_NE(issue.severity, Severity::Error) << issue.message << " " << issue.element_id.value_or("") << "\n"
                                                   << page_;
    }
    auto doc = parse_yaml(page_);
    if (!doc.ok()) return {};
    const auto* elements = yaml_get_seq(*doc, "elements");
    return elements ? *elements : std::vector<YamlValue>{};
  }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The element of the id, else a null value.
  static const YamlValue& by_id(const std::vector<YamlValue>& els, std::string_view id) {
    static const YamlValue kNone;
    for (const YamlValue& e : els)
      if (const std::string* s = yaml_get_str(e, "elementId"); s && *s == id) return e;
    return kNone;
  }
  static std::string str(const YamlValue& e, std::string_view dotted) {
    const YamlValue* v = &e;
    std::string_view rest = dotted;
    while (v && !rest.empty()) {
      std::size_t dot = rest.find('.');
      v = yaml_lookup(*v, rest.substr(0, dot));
      rest = dot == std::string_view::npos ? "" : rest.substr(dot + 1);
    }
    if (!v) return "<none>";
    const YamlValue& u = v->untagged();
    if (u.is_string()) return u.as_string();
    if (u.is_bool()) return u.as_bool() ? "true" : "false";
    if (u.is_sequence()) {
      std::string out;
      for (const YamlValue& i : u.items()) out += (out.empty() ? "" : ",") + str(i, "");
      return out;
    }
    if (u.is_number()) {
      double d = u.as_number().as_f64();
      std::string t = std::to_string(d);
      t.erase(t.find_last_not_of('0') + 1);
      if (t.back() == '.') t.pop_back();
      return t;
    }
    return "<other>";
  }

  base::testing::TempDir dir_{"pptd_deck_faults_"};
  std::string page_;
};

// A run coloured with a named colour keeps it over a style's white text, and a
// named colour fills a shape as any other colour does.
TEST_F(ConvertDeckFaults, NamedColoursAreRead) {
  std::string white_title = "<p:style><a:lnRef idx=\"0\"><a:schemeClr val=\"accent1\"/></a:lnRef><a:fillRef idx=\"0\">"
                            "<a:schemeClr val=\"accent1\"/></a:fillRef><a:effectRef idx=\"0\"><a:schemeClr val=\"accent1\"/>"
                            "</a:effectRef><a:fontRef idx=\"minor\"><a:schemeClr val=\"lt1\"/></a:fontRef></p:style>";
  auto els = convert(deck(
      shape("Box", "", xfrm(914400, 914400, 3657600, 914400) + "<a:prstGeom prst=\"rect\"/><a:noFill/>",
            white_title + body("<a:bodyPr/>", para("Black on white", "<a:solidFill><a:prstClr val=\"black\"/></a:solidFill>"))) +
      shape("Swatch", "", xfrm(914400, 2743200, 914400, 914400) +
                              "<a:prstGeom prst=\"ellipse\"/><a:solidFill><a:prstClr val=\"dkGreen\"><a:lumMod val=\"50000\"/>"
                              "</a:prstClr></a:solidFill>",
            "")));
  EXPECT_EQ(str(by_id(els, "Box"), "content.color"), "$dk1") << page_;
  EXPECT_EQ(str(by_id(els, "Swatch"), "fill.color"), "#003200") << page_;
}

// "Two Content": a layout's content placeholder numbered 2 is the master's
// body, not its date placeholder of the same number; the slide's text is body
// text (bulleted, black, top-anchored), not a small grey centred date.
TEST_F(ConvertDeckFaults, AnUntypedPlaceholderIsBodyTextNotTheMastersDate) {
  std::string layout = shape("Content Placeholder 2", "<p:ph sz=\"half\" idx=\"2\"/>",
                             xfrm(4648200, 1200151, 4038600, 3394472), body("<a:bodyPr/>", "<a:p><a:endParaRPr/></a:p>"));
  auto els = convert(deck(shape("Right", "<p:ph sz=\"half\" idx=\"2\"/>", "",
                                body("<a:bodyPr/>", para("First point") + para("Second point"))),
                          layout));
  const YamlValue& right = by_id(els, "Right");
  EXPECT_EQ(str(right, "content.text").rfind("<ul><li", 0), 0u) << page_;
  EXPECT_EQ(str(right, "content.fontSize"), "28") << page_;
  EXPECT_EQ(str(right, "content.color"), "$dk1") << page_;
  EXPECT_EQ(str(right, "content.align"), "<none>") << page_;
  EXPECT_EQ(str(right, "bounds"), "373.2,98.1,303.6,260.1") << page_;
}

// The theme's object defaults (italic here) are for shapes a user inserts:
// placeholders do not take them, a text box does.
TEST_F(ConvertDeckFaults, ObjectDefaultsAreNotForPlaceholders) {
  auto els = convert(deck(shape("Title 1", "<p:ph type=\"title\"/>", "", body("<a:bodyPr/>", para("Upright"))) +
                          shape("Body 2", "<p:ph idx=\"1\"/>", "", body("<a:bodyPr/>", para("Upright too"))) +
                          shape("TextBox 3", "", xfrm(0, 0, 914400, 457200), body("<a:bodyPr/>", para("Slanted")))));
  EXPECT_EQ(str(by_id(els, "Title 1"), "content.italic"), "false") << page_;
  EXPECT_EQ(str(by_id(els, "Title 1"), "content.fontFamily"), "Georgia") << page_;
  EXPECT_EQ(str(by_id(els, "Body 2"), "content.italic"), "false") << page_;
  EXPECT_EQ(str(by_id(els, "TextBox 3"), "content.italic"), "true") << page_;
}

// A shape drawn as a shape and a text keeps its body's anchoring; a body that
// names none is top and left.
TEST_F(ConvertDeckFaults, SplitShapeTextKeepsItsOwnAnchor) {
  std::string props = "<a:prstGeom prst=\"roundRect\"/><a:solidFill><a:srgbClr val=\"DDEEFF\"/></a:solidFill>"
                      "<a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:ln>";
  auto els = convert(deck(shape("Plain", "", xfrm(0, 0, 3657600, 1828800) + props, body("<a:bodyPr/>", para("Top left"))) +
                          shape("Low", "", xfrm(0, 1828800, 3657600, 1828800) + props,
                                body("<a:bodyPr anchor=\"b\"/>", "<a:p><a:pPr algn=\"ctr\"/><a:r><a:t>Bottom</a:t></a:r></a:p>"))));
  EXPECT_EQ(str(by_id(els, "Plain-shape"), "shapeName"), "roundRect") << page_;
  EXPECT_EQ(str(by_id(els, "Plain-text"), "content.align"), "<none>") << page_;
  EXPECT_EQ(str(by_id(els, "Low-text"), "content.align"), "center,bottom") << page_;
}

// An empty title placeholder (its box from the layout) and a filled box share
// a name: the box keeps its own fill, outline and text, once, with its fonts
// resolved; a filled title placeholder of that name shows as well, in its place.
TEST_F(ConvertDeckFaults, NamesakesKeepTheirOwnElements) {
  std::string empty_title = shape("Titre 1", "<p:ph type=\"title\"/>", "", body("<a:bodyPr/>", "<a:p><a:endParaRPr/></a:p>"));
  std::string box = shape(
      "Titre 1", "", xfrm(914400, 1828800, 3657600, 914400) + "<a:prstGeom prst=\"rect\"/>",
      "<p:style><a:lnRef idx=\"2\"><a:srgbClr val=\"FF0000\"/></a:lnRef><a:fillRef idx=\"1\"><a:srgbClr val=\"C00000\"/>"
      "</a:fillRef><a:effectRef idx=\"0\"><a:schemeClr val=\"accent1\"/></a:effectRef><a:fontRef idx=\"minor\">"
      "<a:schemeClr val=\"lt1\"/></a:fontRef></p:style>" +
          body("<a:bodyPr anchor=\"ctr\"/>",
               para("Filled box", "<a:latin typeface=\"+mn-lt\"/><a:ea typeface=\"+mn-ea\"/>")));
  for (const std::string& slide : {empty_title + box, box + empty_title}) {
    auto els = convert(deck(slide));
    ASSERT_EQ(els.size(), 2u) << page_;
    EXPECT_EQ(str(by_id(els, "Titre 1-shape"), "fill.color"), "#C00000") << page_;
    EXPECT_EQ(str(by_id(els, "Titre 1-shape"), "border.color"), "#FF0000") << page_;
    EXPECT_EQ(str(by_id(els, "Titre 1-text"), "content.text"), "<p>Filled box</p>") << page_;
    EXPECT_EQ(str(by_id(els, "Titre 1-text"), "content.fontFamily").rfind("Verdana", 0), 0u) << page_;
    EXPECT_EQ(page_.find("+mn-"), std::string::npos) << page_;
  }
  // The master outlines its title: the title shows that outline, the box its own paint.
  std::string title = shape("Titre 1", "<p:ph type=\"title\"/>", "", body("<a:bodyPr/>", para("Real title")));
  Deck outlined = deck(title + box);
  std::string& master = outlined.parts["ppt/slideMasters/slideMaster1.xml"];
  master.replace(master.find("</p:spPr>"), 0, "<a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:ln>");
  auto els = convert(outlined);
  ASSERT_EQ(els.size(), 4u) << page_;
  // Drawn in document order: the title under the box.
  EXPECT_EQ(str(els[0], "elementId"), "Titre 1-shape") << page_;
  EXPECT_EQ(str(els[0], "border.color"), "#00FF00") << page_;
  EXPECT_EQ(str(els[0], "fill"), "<none>") << page_;
  EXPECT_EQ(str(els[1], "content.text").find("Real title</p>") != std::string::npos, true) << page_;
  EXPECT_EQ(str(els[2], "fill.color"), "#C00000") << page_;
  EXPECT_EQ(str(els[2], "bounds"), "72,144,288,72") << page_;
  EXPECT_EQ(str(els[3], "content.text"), "<p>Filled box</p>") << page_;
}

// A layout group saved with no size does not squash its members; and a shape
// its writer left with no height still gives a page that passes the check.
TEST_F(ConvertDeckFaults, ZeroSizedGroupsAndShapesPassTheCheck) {
  std::string group =
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"9\" name=\"Group 8\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>"
      "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/>"
      "<a:chExt cx=\"9144000\" cy=\"5143500\"/></a:xfrm></p:grpSpPr>" +
      shape("Logo", "", xfrm(6858000, 4572000, 1828800, 457200) + "<a:solidFill><a:srgbClr val=\"4472C4\"/></a:solidFill>",
            body("<a:bodyPr/>", para("Company"))) +
      "</p:grpSp>";
  std::string flat = shape("Flat", "", xfrm(914400, 914400, 1828800, 0) +
                                           "<a:prstGeom prst=\"rect\"/><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>",
                           "");
  auto els = convert(deck(flat, group));
  EXPECT_EQ(str(by_id(els, "Logo-shape"), "bounds"), "540,360,144,36") << page_;
  EXPECT_EQ(str(by_id(els, "Flat"), "bounds"), "72,72,144,0.1") << page_;
}

// A title placeholder placed by its layout keeps its own fill and outline.
TEST_F(ConvertDeckFaults, APlaceholderPlacedByItsLayoutKeepsItsPaint) {
  std::string layout = shape("Title L", "<p:ph type=\"title\"/>", xfrm(457200, 228600, 8229600, 857250),
                             body("<a:bodyPr anchor=\"b\"/>", "<a:p><a:endParaRPr/></a:p>"));
  auto els = convert(deck(shape("Title 1", "<p:ph type=\"title\"/>",
                                "<a:solidFill><a:srgbClr val=\"203864\"/></a:solidFill><a:ln w=\"38100\"><a:solidFill>"
                                "<a:srgbClr val=\"FF0000\"/></a:solidFill></a:ln>",
                                body("<a:bodyPr/>", para("White title", "<a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill>"))),
                          layout));
  const YamlValue& s = by_id(els, "Title 1-shape");
  EXPECT_EQ(str(s, "fill.color"), "#203864") << page_;
  EXPECT_EQ(str(s, "border.color"), "#FF0000") << page_;
  EXPECT_EQ(str(s, "border.width"), "3") << page_;
  EXPECT_EQ(str(s, "bounds"), "36,18,648,67.5") << page_;
  EXPECT_EQ(str(by_id(els, "Title 1-text"), "content.color"), "$lt1") << page_;
}

}  // namespace
}  // namespace pptd::convert
