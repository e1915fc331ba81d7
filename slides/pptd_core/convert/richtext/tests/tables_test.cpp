#include <gtest/gtest.h>

#include "pptd_core/convert/richtext/tables.hpp"
#include "pptd_core/convert/text_styles.hpp"

namespace pptd::convert::richtext {
namespace {

XmlNode parse(const std::string& xml) {
  auto n = parse_xml_part(xml);
  EXPECT_TRUE(n) << xml;
  return n ? *n : XmlNode{};
}

const LinkTargets kLinks;
const ThemeColors kColors = {{"accent1", "#4472C4"}};

std::string cell_json(const std::string& tc) {
  auto c = convert_table_cell(parse(tc), kLinks, kColors);
  return c ? style_signature(*c) : "none";
}

std::string tc(const std::string& attrs, const std::string& pr, const std::string& para = "<a:p><a:r><a:t>x</a:t></a:r></a:p>") {
  return "<a:tc" + attrs + "><a:txBody><a:bodyPr/>" + para + "</a:txBody>" + pr + "</a:tc>";
}

std::string line(const std::string& name, const std::string& attrs, const std::string& inner) {
  return "<a:" + name + attrs + ">" + inner + "</a:" + name + ">";
}

TEST(PptdRichtextTables, CellGoldens) {
  const std::string red = "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>";
  const std::string blue = "<a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill>";
  auto four = [&](const std::string& l) {
    return line("lnL", "", l) + line("lnR", "", l) + line("lnT", "", l) + line("lnB", "", l);
  };
  struct Case {
    const char* what;
    std::string xml, json;
  } cases[] = {
      {"plain cell takes the default colour", tc("", ""), R"({"text":"<p>x</p>","color":"#333333","align":["left","top"]})"},
      {"merged continuations are left out", tc(" hMerge=\"1\"", ""), "none"},
      {"vMerge too", tc(" vMerge=\"true\"", ""), "none"},
      {"hMerge 0 stays", tc(" hMerge=\"0\"", ""), R"({"text":"<p>x</p>","color":"#333333","align":["left","top"]})"},
      {"no text body", "<a:tc><a:tcPr/></a:tc>", "none"},
      {"spans", tc(" gridSpan=\"2\" rowSpan=\"3\"", ""), R"({"text":"<p>x</p>","color":"#333333","align":["left","top"],"rowSpan":3,"colSpan":2})"},
      {"span of 1 writes nothing", tc(" gridSpan=\"1\"", ""), R"({"text":"<p>x</p>","color":"#333333","align":["left","top"]})"},
      {"anchor keeps the paragraph's alignment",
       tc("", "<a:tcPr anchor=\"ctr\"/>", "<a:p><a:pPr algn=\"r\"/><a:r><a:t>x</a:t></a:r></a:p>"),
       R"({"text":"<p style=\"text-align: right;\">x</p>","color":"#333333","align":["right","middle"]})"},
      {"anchor without alignment", tc("", "<a:tcPr anchor=\"b\"/>"),
       R"({"text":"<p>x</p>","color":"#333333","align":["left","bottom"]})"},
      {"paragraph alignment without an anchor sits at the top", tc("", "", "<a:p><a:pPr algn=\"ctr\"/><a:r><a:t>x</a:t></a:r></a:p>"),
       R"({"text":"<p style=\"text-align: center;\">x</p>","color":"#333333","align":["center","top"]})"},
      {"other anchors keep the top-left default", tc("", "<a:tcPr anchor=\"just\"/>"), R"({"text":"<p>x</p>","color":"#333333","align":["left","top"]})"},
      {"fill", tc("", "<a:tcPr>" + red + "</a:tcPr>"),
       R"({"text":"<p>x</p>","color":"#333333","align":["left","top"],"fill":{"type":"solid","color":"#FF0000"}})"},
      {"four equal lines", tc("", "<a:tcPr>" + four(red) + "</a:tcPr>"),
       R"({"text":"<p>x</p>","color":"#333333","align":["left","top"],"border":{"style":"solid","width":1,"color":"#FF0000"}})"},
      {"top and bottom, right and left",
       tc("", "<a:tcPr>" + line("lnL", " w=\"25400\"", blue) + line("lnR", " w=\"25400\"", blue) + line("lnT", "", red) +
                  line("lnB", "", red) + "</a:tcPr>"),
       R"({"text":"<p>x</p>","color":"#333333","align":["left","top"],"border":[{"style":"solid","width":1,"color":"#FF0000"},{"style":"solid","width":2,"color":"#0000FF"}]})"},
      {"only the top", tc("", "<a:tcPr>" + line("lnT", " w=\"x\"", "<a:prstDash val=\"sysDOT\"/>" + red) + "</a:tcPr>"),
       R"({"text":"<p>x</p>","color":"#333333","align":["left","top"],"border":[{"style":"dot","width":1,"color":"#FF0000"},null,null,null]})"},
      {"dash and a colourless side",
       tc("", "<a:tcPr>" + line("lnT", "", "<a:prstDash val=\"lgDash\"/>" + red) + line("lnB", "", "") + "</a:tcPr>"),
       R"({"text":"<p>x</p>","color":"#333333","align":["left","top"],"border":[{"style":"dash","width":1,"color":"#FF0000"},null,null,null]})"},
      {"four noFill lines are an explicit no-border", tc("", "<a:tcPr>" + four("<a:noFill/>") + "</a:tcPr>"),
       R"({"text":"<p>x</p>","color":"#333333","align":["left","top"],"border":{"style":"none","width":0}})"},
      {"Times New Roman pair dropped",
       tc("", "", "<a:p><a:r><a:rPr><a:latin typeface=\"Times New Roman\"/><a:ea typeface=\"Times New Roman\"/></a:rPr><a:t>x</a:t></a:r></a:p>"),
       R"({"text":"<p>x</p>","color":"#333333","align":["left","top"]})"},
      {"the cell's own margins, in points; the format's defaults write none",
       tc("", "<a:tcPr marL=\"2413\" marR=\"2413\" marT=\"0\" marB=\"0\"/>"),
       R"({"text":"<p>x</p>","color":"#333333","align":["left","top"],"padding":[0,0.19,0,0.19]})"},
      {"default margins", tc("", "<a:tcPr marL=\"91440\" marR=\"91440\" marT=\"45720\"/>"),
       R"({"text":"<p>x</p>","color":"#333333","align":["left","top"]})"},
      {"wrap dropped", "<a:tc><a:txBody><a:bodyPr wrap=\"square\"/><a:p/></a:txBody></a:tc>",
       R"({"text":"<p>)" "\u00A0" R"(</p>","color":"#333333","align":["left","top"]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(cell_json(c.xml), c.json) << c.what;
}

TEST(PptdRichtextTables, FrameGridRatiosAndRows) {
  XmlNode frame = parse(
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"Table 3\"/></p:nvGraphicFramePr>"
      "<a:graphic><a:graphicData><a:tbl><a:tblGrid><a:gridCol w=\"3048000\"/><a:gridCol w=\"1524000\"/><a:gridCol/></a:tblGrid>"
      "<a:tr h=\"370840\">" + tc(" gridSpan=\"2\"", "") + tc(" hMerge=\"1\"", "") + "</a:tr>"
      "<a:tr h=\"370840\">" + tc("", "") + tc("", "") + "</a:tr><a:tr/>"
      "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>");
  auto table = convert_table(frame, {0.25, -0.25, 144, 72.04}, kLinks, kColors);
  ASSERT_TRUE(table);
  EXPECT_EQ(style_signature(*table),
            R"({"elementId":"Table 3","elementType":"table","bounds":[0.3,-0.3,144,72],"columnWidths":[0.6666666666666666,0.3333333333333333],"rowHeights":[0.5,0.5],"rows":[[{"text":"<p>x</p>","color":"#333333","align":["left","top"],"colSpan":2}],[{"text":"<p>x</p>","color":"#333333","align":["left","top"]},{"text":"<p>x</p>","color":"#333333","align":["left","top"]}],[]]})");
  // Rows (or columns) that all say 0 share the table equally instead of writing NaN.
  XmlNode flat = parse(
      "<p:graphicFrame><p:cNvPr id=\"4\" name=\"Flat\"/><a:tbl><a:tblGrid><a:gridCol w=\"0\"/><a:gridCol w=\"0\"/>"
      "</a:tblGrid><a:tr h=\"0\">" + tc("", "") + "</a:tr><a:tr h=\"0\">" + tc("", "") + "</a:tr><a:tr h=\"0\"/>"
      "</a:tbl></p:graphicFrame>");
  auto flat_table = convert_table(flat, {0, 0, 100, 60}, kLinks, kColors);
  ASSERT_TRUE(flat_table);
  EXPECT_NE(style_signature(*flat_table).find(
                R"("columnWidths":[0.5,0.5],"rowHeights":[0.3333333333333333,0.3333333333333333,0.3333333333333333])"),
            std::string::npos)
      << style_signature(*flat_table);
  XmlNode chart = parse("<p:graphicFrame><p:cNvPr name=\"c\"/><a:graphic><c:chart r:id=\"rId2\"/></a:graphic></p:graphicFrame>");
  EXPECT_FALSE(convert_table(chart, {0, 0, 1, 1}, kLinks, kColors));
  XmlNode no_grid = parse("<p:graphicFrame><p:cNvPr name=\"t\"/><a:tbl><a:tr/></a:tbl></p:graphicFrame>");
  EXPECT_FALSE(convert_table(no_grid, {0, 0, 1, 1}, kLinks, kColors));
}

TEST(PptdRichtextTables, LinelessStyleDrawsNoGrid) {
  // Cells without lines of their own: under the no-lines style they must not
  // fall back to the renderer's black grid; other styles leave them alone.
  const std::string top = line("lnT", "", "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>");
  auto frame = [&](const std::string& tbl_pr) {
    return parse("<p:graphicFrame><p:cNvPr id=\"2\" name=\"T\"/><a:graphic><a:graphicData><a:tbl>" + tbl_pr +
                 "<a:tblGrid><a:gridCol w=\"100\"/><a:gridCol w=\"100\"/></a:tblGrid><a:tr h=\"10\">" + tc("", "") +
                 tc("", "<a:tcPr>" + top + "</a:tcPr>") + "</a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>");
  };
  auto borders = [&](const XmlNode& f) {
    auto t = convert_table(f, {0, 0, 10, 10}, kLinks, kColors);
    if (!t) return std::string("none");
    std::string out;
    for (const auto& cell : t->find("rows")->items()[0].items()) {
      const YamlValue* b = cell.find("border");
      out += (b ? style_signature(*b) : std::string("-")) + ";";
    }
    return out;
  };
  const std::string own = R"([{"style":"solid","width":1,"color":"#FF0000"},null,null,null];)";
  struct Case {
    const char* what;
    std::string tbl_pr, borders;
  } cases[] = {
      {"no-lines style", "<a:tblPr><a:tableStyleId>{2D5ABB26-0587-4C30-8999-92F81FD0307C}</a:tableStyleId></a:tblPr>",
       R"({"style":"none","width":0};)" + own},
      {"another style", "<a:tblPr><a:tableStyleId>{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}</a:tableStyleId></a:tblPr>",
       "-;" + own},
      {"no style", "", "-;" + own},
  };
  for (const auto& c : cases) EXPECT_EQ(borders(frame(c.tbl_pr)), c.borders) << c.what;
}

TEST(PptdRichtextTables, CellTextTakesThePresentationsDefaultFont) {
  XmlNode defaults = parse("<p:defaultTextStyle><a:lvl1pPr><a:defRPr sz=\"1800\"><a:latin typeface=\"+mn-lt\"/>"
                           "</a:defRPr></a:lvl1pPr></p:defaultTextStyle>");
  TextInheritance inheritance;
  inheritance.theme_fonts.minor_latin = "Calibri";
  inheritance.presentation_defaults = &defaults;
  auto cell = convert_table_cell(parse(tc("", "")), kLinks, kColors, false, inheritance);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->find("fontFamily")->as_string(), "Calibri");
  EXPECT_EQ(cell->find("fontSize")->as_number().as_f64(), 18);
}

TEST(PptdRichtextTables, TheTableIsAsTallAsItsRowsSay) {
  // The frame is where its writer saw the grown rows end; the rows' heights are
  // what the renderer grows from. A row without a height keeps the frame's.
  auto frame = [&](const std::string& second_row) {
    return parse("<p:graphicFrame><p:cNvPr id=\"2\" name=\"T\"/><p:xfrm><a:off x=\"0\" y=\"0\"/>"
                 "<a:ext cx=\"1270000\" cy=\"2540000\"/></p:xfrm><a:graphic><a:graphicData><a:tbl><a:tblGrid>"
                 "<a:gridCol w=\"100\"/></a:tblGrid><a:tr h=\"254000\">" + tc("", "") + "</a:tr><a:tr" + second_row + ">" +
                 tc("", "") + "</a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>");
  };
  auto height = [&](const XmlNode& f) {
    auto tables = convert_tables({&f}, kLinks, kColors, GroupTransformTable{});
    return tables.empty() ? -1 : tables[0].find("bounds")->items()[3].as_number().as_f64();
  };
  EXPECT_EQ(height(frame(" h=\"381000\"")), 50);
  EXPECT_EQ(height(frame("")), 200);
  // Rows that add up to less than the tenth of a point a bound is written to keep the frame's.
  XmlNode tiny = parse("<p:graphicFrame><p:cNvPr id=\"2\" name=\"T\"/><p:xfrm><a:off x=\"0\" y=\"0\"/>"
                       "<a:ext cx=\"1270000\" cy=\"2540000\"/></p:xfrm><a:tbl><a:tblGrid><a:gridCol w=\"100\"/></a:tblGrid>"
                       "<a:tr h=\"10\">" + tc("", "") + "</a:tr></a:tbl></p:graphicFrame>");
  EXPECT_EQ(height(tiny), 200);
}

// A 3 x 3 table naming a style whose parts each leave a mark: the whole table a
// grey fill and thin lines, bands a tint, the first row white bold text on navy
// over a thick bottom line, the first column italic.
TEST(PptdRichtextTables, ANamedStyleGivesCellsWhatTheirFlagsAsk) {
  const XmlNode style = parse(
      "<a:tblStyle styleId=\"{S}\"><a:wholeTbl><a:tcTxStyle><a:srgbClr val=\"111111\"/></a:tcTxStyle><a:tcStyle>"
      "<a:tcBdr><a:left><a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"AAAAAA\"/></a:solidFill></a:ln></a:left>"
      "<a:right><a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"AAAAAA\"/></a:solidFill></a:ln></a:right>"
      "<a:top><a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"AAAAAA\"/></a:solidFill></a:ln></a:top>"
      "<a:bottom><a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"AAAAAA\"/></a:solidFill></a:ln></a:bottom>"
      "<a:insideH><a:ln><a:noFill/></a:ln></a:insideH><a:insideV><a:ln><a:noFill/></a:ln></a:insideV></a:tcBdr>"
      "<a:fill><a:solidFill><a:srgbClr val=\"EEEEEE\"/></a:solidFill></a:fill></a:tcStyle></a:wholeTbl>"
      "<a:band1H><a:tcStyle><a:fill><a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill></a:fill></a:tcStyle>"
      "</a:band1H><a:firstCol><a:tcTxStyle i=\"on\"/></a:firstCol><a:firstRow><a:tcTxStyle b=\"on\">"
      "<a:fontRef idx=\"minor\"><a:srgbClr val=\"FFFFFF\"/></a:fontRef></a:tcTxStyle><a:tcStyle><a:tcBdr><a:bottom>"
      "<a:ln w=\"38100\"><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:ln></a:bottom></a:tcBdr><a:fill>"
      "<a:solidFill><a:srgbClr val=\"1F3864\"/></a:solidFill></a:fill></a:tcStyle></a:firstRow></a:tblStyle>");
  const TableStyleLookup lookup = [&](std::string_view id) { return id == "{S}" ? &style : nullptr; };
  ThemeFormats formats;
  auto table = [&](const std::string& flags, const std::string& id, const std::string& own_cell) {
    std::string rows;
    for (int r = 0; r < 3; ++r) {
      rows += "<a:tr h=\"100\">";
      for (int c = 0; c < 3; ++c) rows += r == 1 && c == 1 ? own_cell : tc("", "");
      rows += "</a:tr>";
    }
    XmlNode frame = parse("<p:graphicFrame><p:cNvPr id=\"2\" name=\"T\"/><a:tbl><a:tblPr " + flags + "><a:tableStyleId>" +
                          id + "</a:tableStyleId></a:tblPr><a:tblGrid><a:gridCol w=\"1\"/><a:gridCol w=\"1\"/>"
                          "<a:gridCol w=\"1\"/></a:tblGrid>" + rows + "</a:tbl></p:graphicFrame>");
    auto t = convert_table(frame, {0, 0, 10, 10}, kLinks, kColors, {}, TableStyles{&lookup, &formats});
    std::vector<std::vector<std::string>> out;
    for (const YamlValue& row : t->find("rows")->items()) {
      out.emplace_back();
      for (const YamlValue& cell : row.items()) out.back().push_back(style_signature(cell));
    }
    return out;
  };
  const std::string thin = R"({"style":"solid","width":1,"color":"#AAAAAA"})";
  auto cells = table("firstRow=\"1\" firstCol=\"1\" bandRow=\"1\"", "{S}",
                     tc("", "<a:tcPr><a:solidFill><a:srgbClr val=\"FFC000\"/></a:solidFill></a:tcPr>",
                        "<a:p><a:r><a:rPr b=\"0\"><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:rPr>"
                        "<a:t>x</a:t></a:r></a:p>"));
  // Header: the first row's text and fill over the whole table's; its thick bottom
  // line, the whole table's outer lines, none inside.
  EXPECT_EQ(cells[0][1], R"({"text":"<p>x</p>","color":"#FFFFFF","bold":true,"align":["left","top"],)"
                         R"("fill":{"type":"solid","color":"#1F3864"},"border":[)" + thin +
                             R"(,null,{"style":"solid","width":3,"color":"#000000"},null]})");
  // The first body row is band 1; its first cell italic in the whole table's colour,
  // with the table's left line.
  EXPECT_EQ(cells[1][0], R"({"text":"<p>x</p>","color":"#111111","italic":true,"align":["left","top"],)"
                         R"("fill":{"type":"solid","color":"$accent1"},"border":[null,null,null,)" + thin + "]}");
  // A cell's own fill and run formatting win.
  EXPECT_EQ(cells[1][1], R"({"text":"<p>x</p>","color":"#00FF00","bold":false,"align":["left","top"],)"
                         R"("fill":{"type":"solid","color":"#FFC000"},"border":{"style":"none","width":0}})");
  // The second body row is band 2, which the style leaves to the whole table.
  EXPECT_EQ(cells[2][2], R"({"text":"<p>x</p>","color":"#111111","align":["left","top"],)"
                         R"("fill":{"type":"solid","color":"#EEEEEE"},"border":[null,)" + thin + "," + thin + ",null]}");
  // Without the flags the header and bands are plain whole-table cells.
  cells = table("", "{S}", tc("", ""));
  EXPECT_EQ(cells[0][1], R"({"text":"<p>x</p>","color":"#111111","align":["left","top"],)"
                         R"("fill":{"type":"solid","color":"#EEEEEE"},"border":[)" + thin + ",null,null,null]}");
  // An id nobody defines leaves the cells as they are.
  cells = table("firstRow=\"1\"", "{unknown}", tc("", ""));
  EXPECT_EQ(cells[0][0], R"({"text":"<p>x</p>","color":"#333333","align":["left","top"]})");
}

TEST(PptdRichtextTables, TheTablesBackgroundShowsUnderItsCells) {
  // A background from the theme's fill styles in the reference's colour, and a
  // half-transparent red band over it.
  const XmlNode style = parse(
      "<a:tblStyle styleId=\"{B}\"><a:tblBg><a:fillRef idx=\"1\"><a:srgbClr val=\"0000FF\"/></a:fillRef></a:tblBg>"
      "<a:wholeTbl><a:tcStyle><a:fill><a:noFill/></a:fill></a:tcStyle></a:wholeTbl><a:band1H><a:tcStyle><a:fill>"
      "<a:solidFill><a:srgbClr val=\"FF0000\"><a:alpha val=\"50000\"/></a:srgbClr></a:solidFill></a:fill></a:tcStyle>"
      "</a:band1H></a:tblStyle>");
  const XmlNode fill_styles = parse("<a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:fillStyleLst>");
  const TableStyleLookup lookup = [&](std::string_view) { return &style; };
  ThemeFormats formats;
  std::string rows;
  for (int r = 0; r < 2; ++r) rows += "<a:tr h=\"100\">" + tc("", "") + "</a:tr>";
  XmlNode frame = parse("<p:graphicFrame><p:cNvPr id=\"2\" name=\"T\"/><a:tbl><a:tblPr bandRow=\"1\"><a:tableStyleId>{B}"
                        "</a:tableStyleId></a:tblPr><a:tblGrid><a:gridCol w=\"1\"/></a:tblGrid>" + rows +
                        "</a:tbl></p:graphicFrame>");
  auto t = convert_table(frame, {0, 0, 10, 10}, kLinks, kColors, {}, TableStyles{&lookup, &formats, &fill_styles});
  ASSERT_TRUE(t);
  const auto& cells = t->find("rows")->items();
  EXPECT_EQ(style_signature(*cells[0].items()[0].find("fill")), R"({"type":"solid","color":"#80007F"})");
  EXPECT_EQ(style_signature(*cells[1].items()[0].find("fill")), R"({"type":"solid","color":"#0000FF"})");
}

}  // namespace
}  // namespace pptd::convert::richtext
