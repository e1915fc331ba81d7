// Colours, the theme, fills, lines, shadows and picture crops.

#include <gtest/gtest.h>

#include "pptd_core/convert/colors.hpp"
#include "pptd_core/convert/fills.hpp"
#include "pptd_core/convert/lines.hpp"
#include "pptd_core/convert/picture_crop.hpp"
#include "pptd_core/convert/shadows.hpp"
#include "pptd_core/convert/theme.hpp"
#include "pptd_core/convert/yaml_emit.hpp"

namespace pptd::convert {
namespace {

XmlNode xml(std::string_view text) {
  auto n = parse_xml_part(text);
  EXPECT_TRUE(n) << text;
  return n ? *n : XmlNode{};
}

// Renders a value the way the page writer does, for compact comparisons.
std::string yaml(const std::optional<YamlValue>& v) {
  if (!v) return "none";
  YamlValue doc = YamlValue::mapping();
  doc.set("v", *v);
  return render_pptd_document(doc, {});
}

TEST(ConvertColors, ResolveColourElements) {
  ThemeColors theme{{"accent1", "#4472C4"}, {"dk1", "#000000"}, {"lt1", "#FFFFFF"}, {"lt2", "#eeece1"}};
  struct Case {
    const char* xml;
    const char* want;
  } cases[] = {
      {"<a:srgbClr val='ff0000'/>", "#FF0000"},
      {"<a:srgbClr val='ffffff'/>", "$lt1"},
      {"<a:schemeClr val='accent1'><a:lumMod val='75000'/><a:lumOff val='25000'/></a:schemeClr>", "#7395D3"},
      {"<a:schemeClr val='accent1'><a:lumOff val='25000'/><a:lumMod val='75000'/></a:schemeClr>", "#7395D3"},
      // Luminance modifiers move the HSL lightness: "Tan, darker 10%" keeps its hue.
      {"<a:srgbClr val='EEECE1'><a:lumMod val='90000'/></a:srgbClr>", "#DDD9C3"},
      {"<a:schemeClr val='accent1'><a:lumOff val='40000'/></a:schemeClr>", "#DFE7F5"},
      // Tint keeps its share of the colour and shade darkens, both mixed in linear light.
      {"<a:srgbClr val='000000'><a:tint val='75000'/></a:srgbClr>", "#898989"},
      {"<a:srgbClr val='000000'><a:tint val='40000'/></a:srgbClr>", "#CBCBCB"},
      {"<a:srgbClr val='4472C4'><a:tint val='0'/></a:srgbClr>", "$lt1"},
      {"<a:srgbClr val='4472C4'><a:tint val='100000'/></a:srgbClr>", "$accent1"},
      {"<a:srgbClr val='FFFFFF'><a:shade val='50000'/></a:srgbClr>", "#BCBCBC"},
      {"<a:srgbClr val='4472C4'><a:shade val='0'/></a:srgbClr>", "$dk1"},
      {"<a:srgbClr val='FFFFFF'><a:lumOff val='-40000'/><a:shade val='50000'/></a:srgbClr>", "#565656"},
      {"<a:schemeClr val='phClr'><a:shade val='50000'/></a:schemeClr>", "$phClr"},
      {"<a:schemeClr val='bg1'/>", "$lt1"},
      {"<a:schemeClr val='bg2'/>", "$lt2"},
      {"<a:schemeClr val='tx2'/>", "$tx2"},
      {"<a:sysClr val='windowText' lastClr='000000'/>", "$dk1"},
      {"<a:sysClr val='windowText'/>", "none"},
      {"<a:srgbClr val='FF0000'><a:alpha val='50000'/></a:srgbClr>", "#FF000080"},
      {"<a:srgbClr val='FFFFFF'><a:alpha val='50000'/></a:srgbClr>", "#FFFFFF80"},
      {"<a:srgbClr val='FF0000'><a:alpha val='100000'/></a:srgbClr>", "#FF0000"},
      {"<a:srgbClr val='FF0000'><a:alphaModFix amt='30000'/></a:srgbClr>", "#FF00004D"},
      {"<a:srgbClr val='FF00'/>", "none"},
      {"<a:srgbClr val='GG0000'/>", "none"},
      {"<a:srgbClr val='ff0000aa'/>", "#FF0000"},
      // Named colours take the modifiers and opacity as any other.
      {"<a:prstClr val='red'/>", "#FF0000"},
      {"<a:prstClr val='black'/>", "$dk1"},
      {"<a:prstClr val='dkSlateGray'><a:lumMod val='50000'/></a:prstClr>", "#182828"},
      {"<a:prstClr val='yellowGreen'><a:alpha val='50000'/></a:prstClr>", "#9ACD3280"},
      {"<a:prstClr val='Red'/>", "none"},
      {"<a:prstClr val='reddish'/>", "none"},
      {"<a:prstClr/>", "none"},
      // A diagram's colour variations turn the hue (60000ths of a degree) and move
      // saturation and lightness: red turned by a third of a turn is green.
      {"<a:srgbClr val='FF0000'><a:hueOff val='7200000'/></a:srgbClr>", "#00FF00"},
      {"<a:srgbClr val='FF0000'><a:hueOff val='-7200000'/></a:srgbClr>", "#0000FF"},
      {"<a:srgbClr val='FF0000'><a:hueOff val='28800000'/></a:srgbClr>", "#00FF00"},
      {"<a:srgbClr val='FF0000'><a:satOff val='-100000'/></a:srgbClr>", "#808080"},
      {"<a:srgbClr val='CC3333'><a:satMod val='0'/></a:srgbClr>", "#808080"},
      {"<a:srgbClr val='00FF00'><a:hueMod val='200000'/></a:srgbClr>", "#0000FF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_color_element(xml(c.xml), theme).value_or("none"), c.want) << c.xml;
  }
  EXPECT_EQ(resolve_color_element(xml("<a:schemeClr val='accent1'/>"), {}).value_or(""), "$accent1");
  // By kind first: an srgbClr anywhere below wins over an earlier schemeClr.
  EXPECT_EQ(resolve_color_below(xml("<x><a:schemeClr val='accent1'/><y><a:srgbClr val='010203'/></y></x>"), theme),
            "#010203");
  EXPECT_EQ(resolve_color_below(xml("<x><a:prstClr val='aliceBlue'/></x>"), theme), "#F0F8FF");
  EXPECT_EQ(resolve_color_below(xml("<x><a:prstClr val='red'/><a:schemeClr val='accent1'/></x>"), theme), "$accent1");
  EXPECT_EQ(theme_color_reference("#FFFFFF", {{"lt1", "#ffffff"}, {"bg", "#FFFFFF"}}), "$lt1");
  EXPECT_EQ(theme_color_reference("#FFFFFF", {{"b", "#FFFFFF"}, {"a", "#FFFFFF"}}), "$a");
  EXPECT_FALSE(theme_color_reference("#FFFFFF", {{"lt1", "#FFFFFF80"}}));
}

TEST(ConvertColors, ColourMapsLayerMasterLayoutSlide) {
  std::string master = "<p:sldMaster><p:clrMap bg1='dk1' tx1='lt1' hlink='x' accent1='accent2'/></p:sldMaster>";
  std::string layout = "<p:sldLayout><p:clrMapOvr><a:overrideClrMapping bg1='lt2'/></p:clrMapOvr></p:sldLayout>";
  ColorMap map = read_color_map("<p:sld/>", layout, master);
  EXPECT_EQ(map["bg1"], "lt2");
  EXPECT_EQ(map["tx1"], "lt1");
  EXPECT_EQ(map["accent1"], "accent2");
  EXPECT_EQ(map.count("hlink"), 0u);
  EXPECT_EQ(color_map_key(read_color_map("<bad", std::nullopt, std::nullopt)),
            "bg1=lt1,bg2=lt2,tx1=dk1,tx2=dk2");
  EXPECT_EQ(color_map_key({}), "");
  // A slide's own mapping is found with or without a prefix, not by a longer name.
  for (auto [slide, bg1] : {std::pair<const char*, const char*>{"<sld><overrideClrMapping bg1='dk2'/></sld>", "dk2"},
                            {"<p:sld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>", "lt1"},
                            {"<p:sld><x:clrMap\tbg1='dk1'/></p:sld>", "dk1"},
                            {"<p:sld><p:clrMapOvr><a:clrMap bg1='dk2'/></p:clrMapOvr></p:sld>", "dk2"},
                            {"<p:sld a='clrMap'><p:xclrMap bg1='dk2'/></p:sld><clrMap", "lt1"}}) {
    ColorMap m = read_color_map("", std::nullopt, std::nullopt);
    apply_color_map_override(m, slide);
    EXPECT_EQ(m["bg1"], bg1) << slide;
  }
}

TEST(ConvertTheme, SchemesAndDefaults) {
  const char* text =
      "<a:theme><a:themeElements><a:clrScheme name='x'>"
      "<a:dk1><a:sysClr val='windowText' lastClr='000000'/></a:dk1><a:lt1><a:srgbClr val='ffffff'/></a:lt1>"
      "<a:accent1><a:srgbClr val='4472c4'/></a:accent1><a:hlink><a:prstClr val='blue'/></a:hlink>"
      "<a:folHlink><a:srgbClr val='954F72'/></a:folHlink></a:clrScheme>"
      "<a:fontScheme><a:majorFont><a:latin typeface='Calibri Light'/></a:majorFont>"
      "<a:minorFont><a:ea typeface=''/></a:minorFont></a:fontScheme>"
      "<a:fmtScheme><a:fillStyleLst><a:gradFill/><a:solidFill><a:schemeClr val='phClr'/></a:solidFill>"
      "<a:solidFill><a:prstClr val='red'/></a:solidFill></a:fillStyleLst>"
      "<a:lnStyleLst><a:ln w='9525'><a:prstDash val='sysDash'/></a:ln><a:ln><a:prstDash val='lgDashDot'/></a:ln>"
      "<a:ln w='x'><a:noFill/></a:ln><a:ln w='25400'><a:solidFill><a:schemeClr val='accent1'/></a:solidFill></a:ln>"
      "</a:lnStyleLst></a:fmtScheme></a:themeElements>"
      "<a:objectDefaults><a:spDef><a:spPr/></a:spDef></a:objectDefaults></a:theme>";
  ThemeColors colors = read_color_scheme(text);
  EXPECT_EQ(colors, (ThemeColors{{"accent1", "#4472c4"}, {"dk1", "#000000"}, {"folHlink", "#954F72"},
                                 {"hlink", "#0000FF"}, {"lt1", "#ffffff"}}));
  XmlNode root = xml(text);
  ThemeFonts fonts = read_font_scheme(&root);
  EXPECT_EQ(fonts.major_latin, "Calibri Light");
  EXPECT_FALSE(fonts.minor_latin);
  ThemeFormats formats = read_format_scheme(&root, colors);
  // Every entry keeps its place: a style index counts the gradient too.
  ASSERT_EQ(formats.fill_styles.size(), 3u);
  EXPECT_FALSE(formats.fill_styles[0]);
  EXPECT_EQ(formats.fill_styles[1], "$phClr");
  EXPECT_EQ(formats.fill_styles[2], "#FF0000");
  ASSERT_EQ(formats.fill_style_nodes.size(), 3u);
  EXPECT_EQ(local_name(formats.fill_style_nodes[0].name), "gradFill");
  ASSERT_EQ(formats.line_styles.size(), 4u);
  EXPECT_EQ(formats.line_styles[0]->dash, "dash");
  EXPECT_EQ(formats.line_styles[0]->width, 0.75);
  EXPECT_FALSE(formats.line_styles[0]->color);
  EXPECT_EQ(formats.line_styles[1]->dash, "dot");
  EXPECT_EQ(formats.line_styles[1]->width, 1);
  EXPECT_FALSE(formats.line_styles[2]);
  EXPECT_EQ(formats.line_styles[3]->color, "$accent1");
  EXPECT_EQ(formats.line_styles[3]->width, 2);
  EXPECT_NE(find_shape_defaults(root), nullptr);
  EXPECT_TRUE(read_color_scheme("<a:theme>").empty());
  EXPECT_FALSE(read_font_scheme(nullptr).major_latin);
  EXPECT_TRUE(read_format_scheme(nullptr, colors).line_styles.empty());
}

TEST(ConvertFills, SolidAndGradient) {
  ThemeColors theme{{"accent2", "#ED7D31"}};
  EXPECT_EQ(yaml(convert_solid_fill(xml("<p><a:solidFill><a:schemeClr val='accent2'/></a:solidFill></p>").children,
                                    theme)),
            "v:\n  type: solid\n  color: $accent2\n");
  EXPECT_EQ(yaml(convert_solid_fill(
                xml("<p><a:solidFill><a:prstClr val='red'/></a:solidFill><a:solidFill><a:srgbClr val='000000'/>"
                    "</a:solidFill></p>")
                    .children,
                theme)),
            "v:\n  type: solid\n  color: \"#FF0000\"\n");
  const char* gradient =
      "<p><a:gradFill><a:gsLst><a:gs pos='0'><a:srgbClr val='FF0000'/></a:gs>"
      "<a:gs pos='50000'><a:srgbClr val='00FF00'/></a:gs><a:gs pos='x'><a:srgbClr val='0000FF'/></a:gs>"
      "<a:gs pos='75000'><a:prstClr val='red'/></a:gs><a:gs pos='100000'><a:srgbClr val='0000FF'/></a:gs>"
      "</a:gsLst><a:lin ang='1000'/></a:gradFill></p>";
  EXPECT_EQ(yaml(convert_gradient_fill(xml(gradient), theme)),
            "v:\n  type: gradient\n  gradientType: linear\n  stops:\n    - position: 0\n      color: \"#FF0000\"\n"
            "    - position: 0.5\n      color: \"#00FF00\"\n    - position: 0.75\n      color: \"#FF0000\"\n"
            "    - position: 1\n      color: \"#0000FF\"\n  angle: 0.016666666666666666\n");
  auto radial = convert_gradient_fill(
      xml("<p><x><a:gradFill><a:gsLst><a:gs pos='0'><a:srgbClr val='FF0000'/></a:gs></a:gsLst>"
          "<a:path path='circle'/><a:lin ang='5400000'/></a:gradFill></x></p>"),
      theme);
  ASSERT_TRUE(radial);
  EXPECT_EQ(radial->find("gradientType")->as_string(), "radial");
  EXPECT_EQ(radial->find("angle")->as_number().u, 90u);
  EXPECT_FALSE(convert_gradient_fill(xml("<p><a:gradFill/></p>"), theme));
  // Stops written last-first are drawn first-last; equal positions keep their order.
  EXPECT_EQ(yaml(convert_gradient_fill(
                xml("<p><a:gradFill><a:gsLst><a:gs pos='100000'><a:srgbClr val='0000FF'/></a:gs>"
                    "<a:gs pos='0'><a:srgbClr val='FF0000'/></a:gs><a:gs pos='0'><a:srgbClr val='00FF00'/></a:gs>"
                    "</a:gsLst></a:gradFill></p>"),
                theme)),
            "v:\n  type: gradient\n  gradientType: linear\n  stops:\n    - position: 0\n      color: \"#FF0000\"\n"
            "    - position: 0\n      color: \"#00FF00\"\n    - position: 1\n      color: \"#0000FF\"\n");
  // A gradient outline paints the outline only, whether or not the inside says noFill.
  for (const char* inside : {"<a:noFill/>", ""}) {
    EXPECT_FALSE(convert_gradient_fill(
        xml(std::string("<p>") + inside + "<a:ln><a:gradFill><a:gsLst><a:gs pos='0'><a:srgbClr val='FF0000'/></a:gs>"
            "</a:gsLst></a:gradFill></a:ln></p>"),
        theme))
        << inside;
  }
  EXPECT_FALSE(convert_gradient_fill(
      xml("<p><a:gradFill><a:gsLst><a:gs pos='0'><a:prstClr val='r'/></a:gs></a:gsLst></a:gradFill></p>"), theme));
}

TEST(ConvertFills, GroupFillIndex) {
  const char* slide =
      "<p:sld><p:cSld><p:spTree><p:sp><p:nvSpPr><p:cNvPr id='1' name='A'/></p:nvSpPr></p:sp>"
      "<p:grpSp><p:grpSpPr><a:noFill/></p:grpSpPr>"
      "<p:grpSp><p:grpSpPr><a:solidFill><a:srgbClr val='00FF00'/></a:solidFill></p:grpSpPr>"
      "<p:sp><p:nvSpPr><p:cNvPr id='2' name='A'/></p:nvSpPr></p:sp></p:grpSp>"
      "<p:grpSp><p:grpSpPr/><p:cxnSp><p:nvCxnSpPr><p:cNvPr id='3' name='B'/></p:nvCxnSpPr></p:cxnSp></p:grpSp>"
      "</p:grpSp></p:spTree></p:cSld></p:sld>";
  GroupFillIndex index = collect_group_fills(xml(slide), {});
  ASSERT_EQ(index["A"].size(), 2u);
  EXPECT_TRUE(index["A"][0].empty());
  ASSERT_EQ(index["A"][1].size(), 2u);
  EXPECT_EQ(index["A"][1][0].kind, GroupFill::Kind::NoFill);
  EXPECT_EQ(index["A"][1][1].kind, GroupFill::Kind::Solid);
  EXPECT_EQ(index["A"][1][1].color, "#00FF00");
  ASSERT_EQ(index["B"].size(), 1u);
  EXPECT_EQ(index["B"][0][1].kind, GroupFill::Kind::Unset);
}

TEST(ConvertLines, Borders) {
  struct Case {
    const char* xml;
    const char* want;
  } cases[] = {
      {"<p><a:ln w='12700'><a:solidFill><a:srgbClr val='000000'/></a:solidFill></a:ln></p>",
       "v:\n  style: solid\n  width: 1\n  color: \"#000000\"\n"},
      {"<p><a:ln w='28575'><a:solidFill><a:schemeClr val='tx1'/></a:solidFill><a:prstDash val='sysDash'/></a:ln></p>",
       "v:\n  style: dash\n  width: 2.25\n  color: $tx1\n"},
      {"<p><a:ln><a:solidFill><a:srgbClr val='1'/></a:solidFill></a:ln></p>", "none"},
      {"<p><a:ln><a:noFill/><a:solidFill><a:srgbClr val='000000'/></a:solidFill></a:ln></p>", "none"},
      {"<p><a:ln w='9525'><a:gradFill><a:gsLst><a:gs pos='0'><a:srgbClr val='AABBCC'/></a:gs></a:gsLst>"
       "</a:gradFill><a:prstDash val=''/></a:ln></p>",
       "v:\n  style: dash\n  width: 0.75\n  color: \"#AABBCC\"\n"},
      {"<p><a:ln w='19050'/></p>", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(yaml(convert_line_border(xml(c.xml).children, {})), c.want) << c.xml;
  EXPECT_EQ(dash_style(std::string_view("lgDashDotDot")), "dot");
  EXPECT_EQ(dash_style(std::string_view("Solid")), "dash");
  EXPECT_EQ(dash_style(std::nullopt), "solid");
}

TEST(ConvertShadows, OuterShadow) {
  struct Case {
    const char* xml;
    const char* want;
  } cases[] = {
      {"<p><a:effectLst><a:outerShdw blurRad='50800' dist='38100' dir='5400000'><a:srgbClr val='000000'>"
       "<a:alpha val='40000'/></a:srgbClr></a:outerShdw></a:effectLst></p>",
       "v:\n  blur: 4\n  color: \"#00000066\"\n  offset: [0, 3]\n"},
      {"<p><a:outerShdw dist='38100' dir='2700000'/></p>",
       "v:\n  blur: 0\n  color: \"#000000\"\n  offset: [2.1213, 2.1213]\n"},
      {"<p><a:outerShdw blurRad='x'><a:schemeClr val='bg1'/></a:outerShdw></p>", "v:\n  blur: 0\n  color: $lt1\n"},
      {"<p><a:innerShdw blurRad='50800'/></p>", "none"},
  };
  ThemeColors theme{{"lt1", "#FFFFFF"}};
  for (const Case& c : cases) EXPECT_EQ(yaml(convert_outer_shadow(xml(c.xml), theme)), c.want) << c.xml;
}

TEST(ConvertPictureCrop, FitCropAndOpacity) {
  struct Case {
    const char* rect;
    const char* want;
  } cases[] = {
      {"", "v:\n  fit:\n    mode: fill\n"},
      {"<a:srcRect/>", "v:\n  fit:\n    mode: fill\n"},
      {"<a:srcRect l='0' t='0' r='0' b='0'/>", "v:\n  fit:\n    mode: fill\n"},
      {"<a:srcRect l='-10000' r='-10000'/>", "v:\n  fit:\n    mode: contain\n"},
      {"<a:srcRect t='-5' b='-5'/>", "v:\n  fit:\n    mode: contain\n"},
      {"<a:srcRect t='12500' b='12500'/>", "v:\n  fit:\n    mode: cover\n"},
      {"<a:srcRect l='0.5' r='0.5'/>", "v:\n  fit:\n    mode: cover\n"},
      {"<a:srcRect l='25000'/>", "v:\n  crop:\n    left: 0.25\n"},
      {"<a:srcRect l='10000' r='20000'/>", "v:\n  crop:\n    left: 0.1\n    right: 0.2\n"},
      {"<a:srcRect l='-10000' r='-5000'/>", "v:\n  crop:\n    left: -0.1\n    right: -0.05\n"},
      {"<a:srcRect l='0' t='30000'/>", "v:\n  crop:\n    left: 0\n    top: 0.3\n"},
      {"<a:srcRect l='x' t='0.1'/>", "v:\n  fit:\n    mode: fill\n"},
      // A tiled picture keeps its tiling: scale, offset (points), alignment and flip.
      {"<a:tile tx='12700' ty='-25400' sx='50000' sy='200000' flip='xy' algn='ctr'/>",
       "v:\n  fit:\n    mode: tile\n    scaleX: 0.5\n    scaleY: 2\n    offsetX: 1\n    offsetY: -2\n    align: ctr\n"
       "    flip: xy\n"},
      {"<a:tile/>", "v:\n  fit:\n    mode: tile\n    scaleX: 1\n    scaleY: 1\n    offsetX: 0\n    offsetY: 0\n    align: tl\n"
       "    flip: none\n"},
      // A stretch into a part of the box: the picture fills its middle half across.
      {"<a:stretch><a:fillRect l='25000' r='25000'/></a:stretch>", "v:\n  crop:\n    left: -0.5\n    top: 0\n"
       "    right: -0.5\n    bottom: 0\n"},
      {"<a:srcRect l='50000'/><a:stretch><a:fillRect r='50000'/></a:stretch>",
       "v:\n  crop:\n    left: 0.5\n    top: 0\n    right: -0.5\n    bottom: 0\n"},
      {"<a:stretch><a:fillRect/></a:stretch>", "v:\n  fit:\n    mode: fill\n"},
  };
  for (const Case& c : cases) {
    XmlNode fill = xml(std::string("<p:blipFill><a:blip r:embed='rId2'/>") + c.rect + "</p:blipFill>");
    EXPECT_EQ(yaml(convert_picture_crop(fill, fill.children[0], {})), c.want) << c.rect;
  }
  // The blip's effects in the deck's order; a colour change to transparent white
  // makes only white transparent, not the picture.
  const ThemeColors theme{{"accent1", "#4472C4"}};
  struct Effect {
    const char* blip;
    const char* want;
  } effects[] = {
      {"<a:alphaModFix amt='60000'/>", "v:\n  opacity: 0.6\n  fit:\n    mode: fill\n"},
      {"<a:clrChange><a:clrFrom><a:srgbClr val='FFFFFF'/></a:clrFrom><a:clrTo><a:srgbClr val='FFFFFF'>"
       "<a:alpha val='0'/></a:srgbClr></a:clrTo></a:clrChange>",
       "v:\n  recolor:\n    - type: colorChange\n      from: \"#FFFFFF\"\n      to: \"#FFFFFF00\"\n  fit:\n"
       "    mode: fill\n"},
      {"<a:grayscl/><a:duotone><a:prstClr val='black'/><a:schemeClr val='accent1'/></a:duotone>"
       "<a:biLevel thresh='25000'/><a:lum bright='10000' contrast='-20000'/><a:alphaModFix amt='50000'/>",
       "v:\n  opacity: 0.5\n  recolor:\n    - type: grayscale\n    - type: duotone\n      dark: \"#000000\"\n"
       "      light: $accent1\n    - type: biLevel\n      threshold: 0.25\n    - type: luminance\n"
       "      brightness: 0.1\n      contrast: -0.2\n  fit:\n    mode: fill\n"},
      // A duotone needs its two colours.
      {"<a:duotone><a:srgbClr val='000000'/></a:duotone>", "v:\n  fit:\n    mode: fill\n"},
  };
  for (const Effect& c : effects) {
    XmlNode fill = xml(std::string("<p:blipFill><a:blip r:embed='rId2'>") + c.blip + "</a:blip></p:blipFill>");
    EXPECT_EQ(yaml(convert_picture_crop(fill, fill.children[0], theme)), c.want) << c.blip;
  }
}

}  // namespace
}  // namespace pptd::convert
