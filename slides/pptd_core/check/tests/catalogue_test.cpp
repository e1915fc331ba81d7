// One package per catalogue entry: what each fault gives, in order, with its
// file, field path, element id, code and severity.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "check_fixture.hpp"
#include "pptd_core/check/checker.hpp"
#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/document/yaml_reader.hpp"

namespace pptd {
namespace {

using testing::TempPackage;

struct Case {
  const char* name;
  std::map<std::string, std::string> files;
  std::vector<std::string> expected;
};

// A package with the standard manifest and one page.
std::map<std::string, std::string> page(std::string text) {
  return {{"deck.pptd", testing::kManifest}, {"pages/p.page", std::move(text)}};
}

const std::string P = "pages/p.page|";

std::vector<Case> cases() {
  return {
      {"EmptyFolder", {}, {".|-|-|InvalidPPTDFile|Error|Missing .pptd file"}},
      {"TwoManifestsUseTheFirst",
       {{"b.pptd", "pages: 3\n"}, {"a.pptd", "size: [1, 1]\npages: []\nextra: 1\n"}},
       {".|-|-|InvalidPPTDFile|Error|Expected exactly one .pptd file",
        "a.pptd|extra|-|UnknownField|Warning|Unknown field: extra"}},
      {"ManifestInCapitalsInASubfolder",
       {{"deck/DECK.PPTD", "size: [10, 10]\npages: []\n"}},
       {}},
      {"ManifestNotYaml",
       {{"deck.pptd", "size: [1, 2\n"}},
       {"deck.pptd|-|-|InvalidYaml|Error|while parsing a flow sequence at line 1 column 7, did not "
        "find expected ',' or ']' at line 2 column 1"}},
      {"ManifestNotUtf8",
       {{"deck.pptd", "title: \xff\n"}},
       {"deck.pptd|-|-|FileNotFound|Error|stream did not contain valid UTF-8"}},
      {"ManifestNotAMapping",
       {{"deck.pptd", "- a\n- b\n"}},
       {"deck.pptd|-|-|InvalidField|Error|PPTD metadata must be an object"}},
      {"ManifestWithoutSizeAndPages",
       {{"deck.pptd", "version: v2\n"}},
       {"deck.pptd|size|-|InvalidType|Error|size must contain two finite numbers",
        "deck.pptd|pages|-|InvalidField|Error|pages must be an array"}},
      {"ManifestKeys",
       {{"deck.pptd", "version: 2\ntheme: [a]\nsize: ['960', '540']\npages: {}\nfoo: 1\n"}},
       {"deck.pptd|foo|-|UnknownField|Warning|Unknown field: foo",
        "deck.pptd|version|-|InvalidField|Error|version must be a string",
        "deck.pptd|theme|-|InvalidTheme|Error|theme must be an object",
        "deck.pptd|size|-|InvalidType|Error|size must contain two finite numbers",
        "deck.pptd|pages|-|InvalidField|Error|pages must be an array"}},
      {"SizeWithInfinity",
       {{"deck.pptd", "size: [960, .inf]\npages: []\n"}},
       {"deck.pptd|size|-|InvalidType|Error|size must contain two finite numbers"}},
      {"SizeNotPositiveStillTestsBounds",
       {{"deck.pptd", "size: [0, 540]\npages: [p.page]\n"},
        {"p.page", "elements:\n- {elementId: a, elementType: unknownish, bounds: [0, 0, 10, 10]}\n"}},
       {"deck.pptd|size|-|OutOfRange|Error|Page size must be positive",
        "p.page|elements[0].elementType|a|InvalidElement|Error|Invalid elementType",
        "p.page|elements[0].bounds|a|BoundsOutside|Warning|Element bounds are outside page size"}},
      {"Theme",
       {{"deck.pptd",
         "size: [960, 540]\npages: [p.page]\n"
         "theme:\n  colors: [red]\n  textStyles: {h: big, ok: {}}\n  tableStyles: {t: {}}\n  fonts: x\n"},
        {"p.page",
         "elements:\n"
         "- elementId: t\n  elementType: text\n  bounds: [0, 0, 1, 1]\n"
         "  content: {text: x, color: $red, style: $h}\n"
         "- elementId: u\n  elementType: text\n  bounds: [0, 0, 1, 1]\n"
         "  content: {text: x, color: $accent6, style: $ok}\n"
         "- elementId: tb\n  elementType: table\n  bounds: [0, 0, 1, 1]\n"
         "  columnWidths: [1]\n  rowHeights: [1]\n  rows: []\n  style: $t\n"}},
       {"deck.pptd|theme.fonts|-|UnknownField|Warning|Unknown field: fonts",
        "deck.pptd|theme.colors|-|InvalidTheme|Error|theme.colors must be an object",
        "deck.pptd|theme.textStyles.h|-|InvalidType|Error|Invalid theme textStyles value",
        "p.page|elements[0].content.color|-|InvalidTheme|Warning|Unknown color reference: $red",
        "p.page|elements[0].content.style|-|InvalidTheme|Warning|Unknown text style reference: $h"}},
      {"PageEntries",
       {{"deck.pptd",
         "size: [960, 540]\npages: [5, ../x.page, /abs.page, pages/missing.page, 'pages\\p.page']\n"},
        {"pages/p.page", "elements: []\n"}},
       {"deck.pptd|pages[0]|-|InvalidField|Error|Page path must be a string",
        "deck.pptd|pages[1]|-|InvalidField|Error|Page path is unsafe",
        "deck.pptd|pages[2]|-|InvalidField|Error|Page path is unsafe",
        "deck.pptd|pages[3]|-|PageNotFound|Error|Page file not found: pages/missing.page"}},
      {"PageNotYaml", page("elements: [\n"),
       {P + "-|-|InvalidYaml|Error|while parsing a flow node at line 2 column 1, did not find "
            "expected node content at line 2 column 1"}},
      {"PageNotAMapping", page("- 1\n"), {P + "-|-|InvalidField|Error|PPTD page must be an object"}},
      {"PageKeys",
       page("pageType: slide\nlayout: x\nelements: 5\nanimations: 7\n"),
       {P + "layout|-|UnknownField|Warning|Unknown field: layout",
        P + "pageType|-|OutOfRange|Warning|Unknown pageType: slide",
        P + "elements|-|InvalidField|Error|elements must be an array"}},
      {"ElementBasics",
       page("elements:\n"
            "- just a string\n"
            "- {elementType: text, content: {text: a}}\n"
            "- {elementId: z, elementType: icon, iconName: i, bounds: [0, 0, 0, 10]}\n"
            "- {elementId: o, elementType: icon, iconName: i, bounds: [-1, 0, 10, 10]}\n"
            "- {elementId: e, elementType: icon, iconName: i, bounds: [950, 530, 10, 10]}\n"),
       {P + "elements[0]|-|InvalidElement|Error|Element must be an object",
        P + "elements[1].bounds|-|InvalidElement|Error|bounds must contain four finite numbers",
        P + "elements[2].bounds|z|OutOfRange|Error|Element bounds width and height must be positive",
        P + "elements[3].bounds|o|BoundsOutside|Warning|Element bounds are outside page size"}},
      {"RotationOpacityFlip",
       page("elements:\n"
            "- {elementId: a, elementType: icon, iconName: i, bounds: [0, 0, 1, 1], rotation: x,"
            " opacity: 1.5, flip: [true]}\n"
            "- {elementId: b, elementType: icon, iconName: i, bounds: [0, 0, 1, 1], opacity: .nan,"
            " flip: [1, 0]}\n"
            "- {elementId: c, elementType: icon, iconName: i, bounds: [0, 0, 1, 1], opacity: '0.5',"
            " flip: true}\n"
            "- {elementId: d, elementType: icon, iconName: i, bounds: [0, 0, 1, 1], rotation: -720,"
            " opacity: 0, flip: [false, true]}\n"),
       {P + "elements[0].rotation|a|InvalidType|Error|rotation must be a finite number",
        P + "elements[0].opacity|a|OutOfRange|Error|Expected opacity to be between 0 and 1",
        P + "elements[0].flip|a|InvalidType|Error|flip must contain two booleans",
        P + "elements[1].opacity|b|InvalidType|Error|opacity must be a finite number",
        P + "elements[1].opacity|b|OutOfRange|Error|Expected opacity to be between 0 and 1",
        P + "elements[1].flip|b|InvalidType|Error|flip must contain two booleans",
        P + "elements[2].opacity|c|InvalidType|Error|opacity must be a finite number",
        P + "elements[2].flip|c|InvalidType|Error|flip must contain two booleans"}},
      {"ShapeFillAndBorder",
       page("elements:\n"
            "- elementId: s\n  elementType: shape\n  bounds: [0, 0, 1, 1]\n"
            "  fill: {type: gradient, shine: 1}\n"
            "  border: {style: dashed, width: -1, color: 3, glow: 1}\n"
            "- elementId: t\n  elementType: shape\n  shapeName: rect\n  bounds: [0, 0, 1, 1]\n"
            "  fill: {color: red}\n  border: {width: -.inf}\n"
            "- elementId: u\n  elementType: shape\n  shapeName: rect\n  bounds: [0, 0, 1, 1]\n"
            "  fill: {type: solid, color: ''}\n  border: {width: .nan}\n"
            "- elementId: v\n  elementType: shape\n  shapeName: rect\n  bounds: [0, 0, 1, 1]\n"
            "  fill: red\n  border: 2\n"
            "- elementId: w\n  elementType: shape\n  shapeName: rect\n  bounds: [0, 0, 1, 1]\n"
            "  fill: {type: solid, color: $nope}\n"
            "- elementId: x\n  elementType: shape\n  shapeName: rect\n  bounds: [0, 0, 1, 1]\n"
            "  fill: {type: image}\n  border: {style: dot, width: 0, color: '#000'}\n"),
       {P + "elements[0].shapeName|s|InvalidType|Error|shapeName must be a non-empty string",
        P + "elements[0].fill.shine|s|UnknownField|Warning|Unknown field: shine",
        P + "elements[0].fill.gradientType|s|InvalidType|Error|Gradient fill requires gradientType",
        P + "elements[0].fill.stops|s|InvalidType|Error|Gradient fill requires stops array",
        P + "elements[0].border.glow|s|UnknownField|Warning|Unknown field: glow",
        P + "elements[0].border.style|s|OutOfRange|Error|Expected border style: solid, dash, or dot",
        P + "elements[0].border.width|s|OutOfRange|Error|Border width must be non-negative",
        P + "elements[0].border.color|s|InvalidType|Error|Border color must be a string",
        P + "elements[1].fill.type|t|InvalidType|Error|Fill requires valid type",
        P + "elements[1].border.width|t|InvalidType|Error|width must be a finite number",
        P + "elements[1].border.width|t|OutOfRange|Error|Border width must be non-negative",
        P + "elements[2].fill.color|u|InvalidType|Error|color must be a non-empty string",
        P + "elements[2].border.width|u|InvalidType|Error|width must be a finite number",
        P + "elements[3].fill|v|InvalidType|Error|Fill must be an object",
        P + "elements[3].border|v|InvalidType|Error|Border must be an object",
        P + "elements[4].fill.color|-|InvalidTheme|Warning|Unknown color reference: $nope",
        P + "elements[5].fill.src|x|InvalidType|Error|src must be a non-empty string"}},
      {"PatternFillsAndRecolourings",
       page("elements:\n"
            "- elementId: p\n  elementType: shape\n  shapeName: rect\n  bounds: [0, 0, 1, 1]\n"
            "  fill: {type: pattern, pattern: dkUpDiag, color: $accent1, backgroundColor: '#FFFFFF'}\n"
            "- elementId: q\n  elementType: shape\n  shapeName: rect\n  bounds: [0, 0, 1, 1]\n"
            "  fill: {type: pattern, pattern: stripes, backgroundColor: $nope}\n"
            "- elementId: m\n  elementType: image\n  bounds: [0, 0, 1, 1]\n  src: 'data:x'\n"
            "  recolor: [{type: colorChange, from: '#FFFFFF', to: '#FFFFFF00'}, {type: duotone, dark: $dk1,"
            " light: $accent2}, {type: grayscale}, {type: biLevel, threshold: 0.5}, {type: luminance}]\n"
            "- elementId: n\n  elementType: image\n  bounds: [0, 0, 1, 1]\n  src: 'data:x'\n"
            "  recolor: [{type: sepia}]\n"
            "- elementId: o\n  elementType: shape\n  shapeName: rect\n  bounds: [0, 0, 1, 1]\n"
            "  fill: {type: image, src: 'data:x', recolor: grey}\n"),
       {P + "elements[1].fill.pattern|q|InvalidType|Error|Pattern fill requires a preset pattern",
        P + "elements[1].fill.color|q|InvalidType|Error|color must be a non-empty string",
        P + "elements[1].fill.backgroundColor|-|InvalidTheme|Warning|Unknown color reference: $nope",
        P + "elements[3].recolor[0].type|n|InvalidType|Error|Recolor step requires valid type",
        P + "elements[4].fill.recolor|o|InvalidType|Error|recolor must be an array"}},
      {"IconImageLineChart",
       page("elements:\n"
            "- {elementId: i, elementType: icon, bounds: [0, 0, 1, 1]}\n"
            "- {elementId: m, elementType: image, bounds: [0, 0, 1, 1], src: ''}\n"
            "- {elementId: l, elementType: line, bounds: [0, 0, 1, 1], viewBox: [1], points: 3}\n"
            "- {elementId: c, elementType: chart, bounds: [0, 0, 1, 1], data: [], series: {}}\n"),
       {P + "elements[0].iconName|i|InvalidType|Error|iconName must be a non-empty string",
        P + "elements[1].src|m|InvalidType|Error|src must be a non-empty string",
        P + "elements[2].viewBox|l|InvalidType|Error|Line element requires a 2 item viewBox",
        P + "elements[2].points|l|InvalidType|Error|points must be a non-empty string",
        P + "elements[3].data|c|InvalidType|Error|Chart element requires data object",
        P + "elements[3].series|c|InvalidType|Error|Chart element requires series array"}},
      {"TableAndText",
       page("elements:\n"
            "- {elementId: t, elementType: table, bounds: [0, 0, 1, 1], rowHeights: [], style: $x}\n"
            "- {elementId: a, elementType: text, bounds: [0, 0, 1, 1], content: hello}\n"
            "- elementId: b\n  elementType: text\n  bounds: [0, 0, 1, 1]\n"
            "  content: {text: '', fontSize: '12', bold: yes, italic: false, wrap: 1, kerning: 2, columns: 2, columnGap: 7}\n"
            "- {elementType: text, bounds: [0, 0, 1, 1], content: {text: 7}}\n"),
       {P + "elements[0].columnWidths|t|InvalidType|Error|columnWidths must be a non-empty number array",
        P + "elements[0].rowHeights|t|InvalidType|Error|rowHeights must be a non-empty number array",
        P + "elements[0].rows|t|InvalidType|Error|Table element requires rows array",
        P + "elements[0].style|-|InvalidTheme|Warning|Unknown table style reference: $x",
        P + "elements[1].content|a|InvalidType|Error|Text element requires content object",
        P + "elements[2].content.kerning|b|UnknownField|Warning|Unknown field: kerning",
        P + "elements[2].content.text|b|InvalidType|Error|text must be a non-empty string",
        P + "elements[2].content.fontSize|b|InvalidType|Error|fontSize must be a finite number",
        P + "elements[2].content.bold|b|InvalidType|Error|bold must be a boolean",
        P + "elements[2].content.wrap|b|InvalidType|Error|wrap must be a boolean",
        P + "elements[3].content.text|-|InvalidType|Error|text must be a non-empty string"}},
      {"UnknownKeysByType",
       page("elements:\n"
            "- {elementId: a, elementType: odd, bounds: [0, 0, 1, 1], content: {text: x}}\n"
            "- {elementId: b, elementType: icon, iconName: i, bounds: [0, 0, 1, 1], points: x}\n"),
       {P + "elements[0].elementType|a|InvalidElement|Error|Invalid elementType",
        P + "elements[0].content|a|UnknownField|Warning|Unknown field: content",
        P + "elements[1].points|b|UnknownField|Warning|Unknown field: points"}},
      {"Assets",
       {{"deck.pptd", testing::kManifest},
        {"media/a.png", "png"},
        {"pages/p.page",
         "elements:\n"
         "- {elementId: a, elementType: image, bounds: [0, 0, 1, 1], src: media/a.png}\n"
         "- {elementId: b, elementType: image, bounds: [0, 0, 1, 1], src: media/b.png}\n"
         "- {elementId: c, elementType: image, bounds: [0, 0, 1, 1], src: 'data:image/png;base64,AA'}\n"
         "- {elementId: d, elementType: image, bounds: [0, 0, 1, 1], src: 'https://x/y.png'}\n"
         "- {elementId: e, elementType: image, bounds: [0, 0, 1, 1], src: ../up.png}\n"
         "- {elementId: f, elementType: image, bounds: [0, 0, 1, 1], src: 'media\\a.png'}\n"
         "- {elementId: g, elementType: shape, shapeName: r, bounds: [0, 0, 1, 1],"
         " fill: {type: image, src: media/fill.png}}\n"
         "- {elementId: h, elementType: table, bounds: [0, 0, 1, 1], columnWidths: [1], rowHeights: [1],"
         " rows: [x, {src: media/row0.png}, [{src: media/nested.png}], {cell: {src: 5}}]}\n"}},
       {P + "elements[1].src|b|SrcNotFound|Warning|Asset not found: media/b.png",
        P + "elements[6].fill.src|g|SrcNotFound|Warning|Asset not found: media/fill.png",
        P + "elements[7].rows[1].src|h|SrcNotFound|Warning|Asset not found: media/row0.png"}},
      {"AnimationsNotAList",
       page("elements: []\nanimations: {a: 1}\n"),
       {P + "animations|-|InvalidType|Error|Page animations must be an array"}},
      {"Animations",
       page("elements:\n- {elementId: a, elementType: icon, iconName: i, bounds: [0, 0, 1, 1]}\n"
            "animations:\n"
            "- 5\n"
            "- {elementId: x, effect: fade-in, sound: y}\n"
            "- {color: '#ffffff'}\n"
            "- {elementId: 3, effect: warp}\n"
            "- {elementId: a, effect: fill-color}\n"
            "- {elementId: a, effect: color-pulse, color: 123}\n"
            "- {elementId: a, effect: fill-color, color: ABCDEF}\n"
            "- {elementId: a, effect: fill-color, color: '#abc'}\n"
            "- {elementId: a, effect: motion-path, path: 5}\n"
            "- {elementId: a, effect: transparency, amount: 1.5}\n"
            "- {elementId: a, effect: transparency}\n"
            "- {elementId: a, effect: fade-in, amount: 0.5}\n"
            "- {elementId: a, effect: float-out, direction: left}\n"
            "- {elementId: a, effect: float-in, direction: sideways}\n"
            "- {elementId: a, effect: fly-in, direction: left, trigger: onclick, easing: 5}\n"
            "- {elementId: a, effect: spin, direction: [up], easing: {a: b}, trigger: ~}\n"
            "- {elementId: a, effect: spin, durationMs: 0, repeat: -1, delayMs: '200'}\n"
            "- {elementId: a, effect: spin, durationMs: '5', repeat: .nan, delayMs: -200}\n"),
       {P + "animations[0]|-|InvalidType|Error|Animation must be an object",
        P + "animations[1].sound|-|UnknownField|Warning|Unknown field: sound",
        P + "animations[1].elementId|-|OutOfRange|Warning|Animation targets unknown element: x",
        P + "animations[2].elementId|-|MissingField|Error|Animation requires elementId",
        P + "animations[2].effect|-|MissingField|Error|Animation requires effect",
        P + "animations[2].color|-|OutOfRange|Warning|color is only used by fill-color/color-pulse animations",
        P + "animations[3].elementId|-|MissingField|Error|Animation requires elementId",
        P + "animations[3].effect|-|OutOfRange|Error|Unknown animation effect: warp",
        P + "animations[4].color|-|MissingField|Error|fill-color animation requires color (#RRGGBB)",
        P + "animations[5].color|-|InvalidType|Error|color-pulse animation requires color (#RRGGBB)",
        P + "animations[7].color|-|InvalidType|Error|fill-color animation requires color (#RRGGBB)",
        P + "animations[8].path|-|MissingField|Error|motion-path animation requires path",
        P + "animations[9].amount|-|OutOfRange|Error|transparency animation requires amount (0..1)",
        P + "animations[10].amount|-|MissingField|Error|transparency animation requires amount (0..1)",
        P + "animations[11].amount|-|OutOfRange|Warning|amount is only used by transparency animations",
        P + "animations[12].direction|-|OutOfRange|Warning|float-out only supports up/down direction",
        P + "animations[13].direction|-|OutOfRange|Warning|float-in only supports up/down direction",
        P + "animations[13].direction|-|OutOfRange|Warning|Unknown animation direction: sideways",
        P + "animations[14].trigger|-|OutOfRange|Warning|Unknown animation trigger: onclick",
        P + "animations[14].easing|-|OutOfRange|Warning|Unknown animation easing: Number(5)",
        P + "animations[15].trigger|-|OutOfRange|Warning|Unknown animation trigger: Null",
        P + "animations[15].direction|-|OutOfRange|Warning|Unknown animation direction: Sequence [String(\"up\")]",
        P + "animations[15].easing|-|OutOfRange|Warning|Unknown animation easing: Mapping {\"a\": String(\"b\")}",
        P + "animations[16].durationMs|-|OutOfRange|Error|Expected positive number for animations[16].durationMs",
        P + "animations[16].repeat|-|OutOfRange|Error|Expected positive number for animations[16].repeat",
        P + "animations[16].delayMs|-|InvalidType|Warning|Expected number for delayMs"}},
  };
}

TEST(PptdCheckCatalogue, EachFaultGivesItsFindings) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    TempPackage pkg(c.files);
    auto report = check_pptd_dir(pkg.dir(), CheckOptions{});
    ASSERT_TRUE(report.ok()) << report.error();
    EXPECT_EQ(testing::lines_of(report->issues), c.expected);
  }
}

TEST(PptdCheckCatalogue, TheSamplePackagePassesClean) {
  auto report = check_pptd_dir(std::string(VEXA_SOURCE_DIR) + "/testdata/pptd/sample", CheckOptions{});
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(testing::lines_of(report->issues), std::vector<std::string>{});
  EXPECT_TRUE(report->passed);
  EXPECT_EQ(report->manifest, "presentation.pptd");
}

// Every gradient's stops, wherever a fill sits in the tree.
void collect_stops(const YamlValue& v, std::vector<const std::vector<YamlValue>*>& out) {
  const YamlValue& u = v.untagged();
  if (u.is_mapping()) {
    if (const auto* stops = yaml_get_seq(u, "stops")) out.push_back(stops);
    for (const YamlPair& p : u.pairs()) collect_stops(p.value, out);
  } else if (u.is_sequence()) {
    for (const YamlValue& item : u.items()) collect_stops(item, out);
  }
}

TEST(PptdCheckCatalogue, TheSampleGradientStopsHaveDistinctPositions) {
  namespace fs = std::filesystem;
  std::vector<const std::vector<YamlValue>*> gradients;
  std::vector<YamlValue> pages;
  for (const auto& e : fs::directory_iterator(std::string(VEXA_SOURCE_DIR) + "/testdata/pptd/sample/pages")) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto tree = parse_yaml(text.str());
    ASSERT_TRUE(tree.ok()) << e.path() << ": " << tree.error();
    pages.push_back(std::move(*tree));
  }
  for (const YamlValue& page : pages) collect_stops(page, gradients);
  ASSERT_FALSE(gradients.empty());
  for (const auto* stops : gradients) {
    std::vector<double> positions;
    for (const YamlValue& stop : *stops) {
      EXPECT_EQ(yaml_lookup(stop, "offset"), nullptr);
      auto position = yaml_as_f64(yaml_lookup(stop, "position"));
      ASSERT_TRUE(position.has_value());
      positions.push_back(*position);
    }
    EXPECT_TRUE(stops->size() < 2 || positions.front() != positions.back());
  }
}

}  // namespace
}  // namespace pptd
