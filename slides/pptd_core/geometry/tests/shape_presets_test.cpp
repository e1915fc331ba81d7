#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "pptd_core/geometry/shape_presets.hpp"

namespace pptd {
namespace {

// The document the compiled-in table is made from.
std::string presets_json() {
  std::ifstream in(VEXA_SOURCE_DIR "/slides/pptd_core/geometry/shape_presets.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Counts {
  int guides = 0, paths = 0, commands = 0, no_adjustments = 0, no_guides = 0, sized = 0, strokes = 0;
  int string_coords = 0, number_coords = 0;
  std::map<std::string, int> fills;
  std::set<std::string> repeated_guides;
  std::set<std::string> adjustment_names;
};

void count_value(const PresetValue& v, Counts& c) {
  if (std::holds_alternative<std::string>(v)) ++c.string_coords;
  if (std::holds_alternative<double>(v)) ++c.number_coords;
}

Counts count_all(const PresetTable& table) {
  Counts c;
  for (const auto& entry : table) {
    const std::string& name = entry.first;
    const Preset& p = entry.second;
    c.guides += static_cast<int>(p.params.size());
    c.no_adjustments += p.adjustmentNames.empty();
    c.no_guides += p.params.empty();
    EXPECT_EQ(p.defaultValue.size(), p.adjustmentNames.size()) << name;
    EXPECT_LE(p.adjustmentNames.size(), 8u) << name;
    EXPECT_GE(p.paths.size(), 1u) << name;
    EXPECT_LE(p.paths.size(), 6u) << name;
    c.adjustment_names.insert(p.adjustmentNames.begin(), p.adjustmentNames.end());
    std::set<std::string> seen;
    for (const auto& g : p.params)
      if (!seen.insert(g.name).second) c.repeated_guides.insert(name);
    for (const auto& path : p.paths) {
      ++c.paths;
      c.commands += static_cast<int>(path.path.size());
      EXPECT_EQ(path.w.has_value(), path.h.has_value()) << name;
      c.sized += path.w.has_value();
      c.strokes += path.stroke;
      ++c.fills[path.fill];
      EXPECT_TRUE(std::holds_alternative<MoveTo>(path.path.front())) << name;
      for (const auto& seg : path.path) {
        std::visit(
            [&](const auto& s) {
              using S = std::decay_t<decltype(s)>;
              if constexpr (std::is_same_v<S, MoveTo> || std::is_same_v<S, LnTo>) {
                count_value(s.x, c);
                count_value(s.y, c);
              } else if constexpr (std::is_same_v<S, QuadBezTo> || std::is_same_v<S, CubicBezTo>) {
                EXPECT_EQ(s.pts.size(), (std::is_same_v<S, QuadBezTo> ? 2u : 3u)) << name;
                for (const auto& pt : s.pts) {
                  count_value(pt.x, c);
                  count_value(pt.y, c);
                }
              } else if constexpr (std::is_same_v<S, ArcTo>) {
                for (const auto* v : {&s.wR, &s.hR, &s.stAng, &s.swAng}) count_value(*v, c);
              }
            },
            seg);
      }
    }
  }
  return c;
}

TEST(PptdAssetsShapePresets, EmbeddedCounts) {
  // Three guides and 112 bytes fewer than the reference document: the ECMA-376 data file
  // as shipped holds 3,622 guides; every other figure agrees.
  EXPECT_EQ(presets_json().size(), 276'591u);
  const PresetTable& table = load_shape_presets();
  ASSERT_EQ(table.size(), 187u);
  const Counts c = count_all(table);
  EXPECT_EQ(c.guides, 3622);
  EXPECT_EQ(c.paths, 320);
  EXPECT_EQ(c.commands, 2915);
  EXPECT_EQ(c.no_adjustments, 64);
  EXPECT_EQ(c.no_guides, 14);
  EXPECT_EQ(c.sized, 50);
  EXPECT_EQ(c.strokes, 234);
  EXPECT_EQ(c.string_coords, 5180);
  EXPECT_EQ(c.number_coords, 974);
  EXPECT_EQ(c.fills, (std::map<std::string, int>{{"norm", 190}, {"none", 96}, {"darkenLess", 17},
                                                 {"darken", 12}, {"lighten", 3}, {"lightenLess", 2}}));
  EXPECT_EQ(c.repeated_guides,
            (std::set<std::string>{"circularArrow", "ellipseRibbon", "ellipseRibbon2", "gear6", "gear9",
                                   "leftCircularArrow", "leftRightCircularArrow", "parallelogram"}));
  EXPECT_EQ(c.adjustment_names, (std::set<std::string>{"adj", "adj1", "adj2", "adj3", "adj4", "adj5", "adj6",
                                                       "adj7", "adj8", "hf", "vf"}));
  std::size_t longest = 0;
  std::string longest_name;
  for (const auto& [name, p] : table)
    if (p.params.size() > longest) longest = p.params.size(), longest_name = name;
  EXPECT_EQ(longest, 242u);
  EXPECT_EQ(longest_name, "gear9");

  for (const char* callout : {"accentBorderCallout1", "accentBorderCallout2", "accentBorderCallout3",
                              "accentCallout1", "accentCallout2", "accentCallout3"}) {
    const auto& second = find_preset(callout)->paths.at(1).path;
    ASSERT_GE(second.size(), 3u) << callout;
    EXPECT_TRUE(std::holds_alternative<MoveTo>(second[0])) << callout;
    EXPECT_TRUE(std::holds_alternative<Close>(second[1])) << callout;
    EXPECT_TRUE(std::holds_alternative<LnTo>(second[2])) << callout;
  }
}

TEST(PptdAssetsShapePresets, AllPresetTypesPresent) {
  const char* const names[] = {
      "accentBorderCallout1", "accentBorderCallout2", "accentBorderCallout3", "accentCallout1",
      "accentCallout2", "accentCallout3", "actionButtonBackPrevious", "actionButtonBeginning",
      "actionButtonBlank", "actionButtonDocument", "actionButtonEnd", "actionButtonForwardNext",
      "actionButtonHelp", "actionButtonHome", "actionButtonInformation", "actionButtonMovie",
      "actionButtonReturn", "actionButtonSound", "arc", "bentArrow", "bentConnector2",
      "bentConnector3", "bentConnector4", "bentConnector5", "bentUpArrow", "bevel", "blockArc",
      "borderCallout1", "borderCallout2", "borderCallout3", "bracePair", "bracketPair", "callout1",
      "callout2", "callout3", "can", "chartPlus", "chartStar", "chartX", "chevron", "chord",
      "circularArrow", "cloud", "cloudCallout", "corner", "cornerTabs", "cube", "curvedConnector2",
      "curvedConnector3", "curvedConnector4", "curvedConnector5", "curvedDownArrow",
      "curvedLeftArrow", "curvedRightArrow", "curvedUpArrow", "decagon", "diagStripe", "diamond",
      "dodecagon", "donut", "doubleWave", "downArrow", "downArrowCallout", "ellipse",
      "ellipseRibbon", "ellipseRibbon2", "flowChartAlternateProcess", "flowChartCollate",
      "flowChartConnector", "flowChartDecision", "flowChartDelay", "flowChartDisplay",
      "flowChartDocument", "flowChartExtract", "flowChartInputOutput", "flowChartInternalStorage",
      "flowChartMagneticDisk", "flowChartMagneticDrum", "flowChartMagneticTape",
      "flowChartManualInput", "flowChartManualOperation", "flowChartMerge",
      "flowChartMultidocument", "flowChartOfflineStorage", "flowChartOffpageConnector",
      "flowChartOnlineStorage", "flowChartOr", "flowChartPredefinedProcess", "flowChartPreparation",
      "flowChartProcess", "flowChartPunchedCard", "flowChartPunchedTape", "flowChartSort",
      "flowChartSummingJunction", "flowChartTerminator", "foldedCorner", "frame", "funnel", "gear6",
      "gear9", "halfFrame", "heart", "heptagon", "hexagon", "homePlate", "horizontalScroll",
      "irregularSeal1", "irregularSeal2", "leftArrow", "leftArrowCallout", "leftBrace",
      "leftBracket", "leftCircularArrow", "leftRightArrow", "leftRightArrowCallout",
      "leftRightCircularArrow", "leftRightRibbon", "leftRightUpArrow", "leftUpArrow",
      "lightningBolt", "line", "lineInv", "mathDivide", "mathEqual", "mathMinus", "mathMultiply",
      "mathNotEqual", "mathPlus", "moon", "nonIsoscelesTrapezoid", "noSmoking", "notchedRightArrow",
      "octagon", "parallelogram", "pentagon", "pie", "pieWedge", "plaque", "plaqueTabs", "plus",
      "quadArrow", "quadArrowCallout", "rect", "ribbon", "ribbon2", "rightArrow",
      "rightArrowCallout", "rightBrace", "rightBracket", "round1Rect", "round2DiagRect",
      "round2SameRect", "roundRect", "rtTriangle", "smileyFace", "snip1Rect", "snip2DiagRect",
      "snip2SameRect", "snipRoundRect", "squareTabs", "star10", "star12", "star16", "star24",
      "star32", "star4", "star5", "star6", "star7", "star8", "straightConnector1",
      "stripedRightArrow", "sun", "swooshArrow", "teardrop", "trapezoid", "triangle",
      "upArrowCallout", "upArrow", "upDownArrow", "upDownArrowCallout", "uturnArrow",
      "verticalScroll", "wave", "wedgeEllipseCallout", "wedgeRectCallout", "wedgeRoundRectCallout",
  };
  EXPECT_EQ(std::size(names), 187u);
  for (const char* n : names) EXPECT_NE(find_preset(n), nullptr) << n;
}

TEST(PptdAssetsShapePresets, TellingRows) {
  EXPECT_EQ(find_preset("Rect"), nullptr);
  EXPECT_EQ(find_preset(" rect"), nullptr);
  const Preset* rect = find_preset("rect");
  ASSERT_NE(rect, nullptr);
  EXPECT_TRUE(rect->adjustmentNames.empty());
  EXPECT_TRUE(rect->params.empty());
  ASSERT_EQ(rect->paths.size(), 1u);
  const auto& rp = rect->paths[0];
  EXPECT_TRUE(rp.stroke);
  EXPECT_EQ(rp.fill, "norm");
  ASSERT_EQ(rp.path.size(), 5u);
  const auto& m = std::get<MoveTo>(rp.path[0]);
  EXPECT_EQ(std::get<std::string>(m.x), "l");
  EXPECT_EQ(std::get<std::string>(m.y), "t");
  EXPECT_EQ(std::get<std::string>(std::get<LnTo>(rp.path[2]).y), "b");
  EXPECT_TRUE(std::holds_alternative<Close>(rp.path[4]));

  const Preset* round = find_preset("roundRect");
  ASSERT_NE(round, nullptr);
  EXPECT_EQ(round->defaultValue, std::vector<double>{16667});
  EXPECT_EQ(round->adjustmentNames, std::vector<std::string>{"adj"});
  ASSERT_EQ(round->params.size(), 7u);
  EXPECT_EQ(round->params[0].name, "a");
  EXPECT_EQ(round->params[0].fmla, "pin 0 adj 50000");
  EXPECT_EQ(round->params[6].name, "ib");
  EXPECT_EQ(round->params[6].fmla, "+- b 0 il");
  int arcs = 0;
  for (const auto& s : round->paths.at(0).path)
    if (const auto* a = std::get_if<ArcTo>(&s)) {
      ++arcs;
      EXPECT_EQ(std::get<std::string>(a->wR), "x1");
    }
  EXPECT_EQ(arcs, 4);

  const Preset* conn = find_preset("straightConnector1");
  ASSERT_NE(conn, nullptr);
  EXPECT_EQ(conn->paths.at(0).fill, "none");
  EXPECT_EQ(conn->paths.at(0).path.size(), 2u);

  const Preset* tape = find_preset("flowChartPunchedTape");
  ASSERT_NE(tape, nullptr);
  ASSERT_EQ(tape->params.size(), 2u);
  EXPECT_EQ(tape->params[0].fmla, "*/ h 9 10");
  const auto& tp = tape->paths.at(0);
  EXPECT_EQ(tp.w, 20);
  EXPECT_EQ(tp.h, 20);
  EXPECT_EQ(std::get<double>(std::get<MoveTo>(tp.path[0]).y), 2);
  const auto& arc = std::get<ArcTo>(tp.path[1]);
  EXPECT_EQ(std::get<double>(arc.wR), 5);
  EXPECT_EQ(std::get<std::string>(arc.stAng), "cd2");
  EXPECT_EQ(std::get<double>(arc.swAng), -10800000);

  const Preset* gear6 = find_preset("gear6");
  ASSERT_NE(gear6, nullptr);
  std::vector<std::string> a1;
  for (const auto& g : gear6->params)
    if (g.name == "a1") a1.push_back(g.fmla);
  ASSERT_EQ(a1.size(), 2u);
  EXPECT_EQ(a1[0].rfind("pin ", 0), 0u);
}

// The compiled-in table is the JSON document read by parse_shape_presets: every preset, in
// the same iteration order.
TEST(PptdAssetsShapePresets, CompiledTableIsTheJsonDocument) {
  auto read = parse_shape_presets(presets_json());
  ASSERT_TRUE(read.ok()) << read.error();
  const PresetTable& compiled = load_shape_presets();
  ASSERT_EQ(compiled.size(), read->size());
  auto a = compiled.begin();
  for (auto b = read->begin(); b != read->end(); ++a, ++b) {
    ASSERT_EQ(a->first, b->first);
    EXPECT_TRUE(a->second == b->second) << a->first;
    // A preset looked up by name, built on its own when first asked for, is the same,
    // and stays where it was made.
    const Preset* found = find_preset(b->first);
    ASSERT_NE(found, nullptr) << b->first;
    EXPECT_TRUE(*found == b->second) << b->first;
    EXPECT_EQ(find_preset(b->first), found) << b->first;
  }
  // The comparison itself sees a changed coordinate, guide, flag and kind.
  Preset changed = compiled.at("gear6");
  EXPECT_TRUE(changed == read->at("gear6"));
  std::get<MoveTo>(changed.paths[0].path[0]).x = 0.0;
  EXPECT_FALSE(changed == read->at("gear6"));
  changed = compiled.at("gear6");
  changed.params[3].fmla += " ";
  EXPECT_FALSE(changed == read->at("gear6"));
  changed = compiled.at("gear6");
  changed.paths[0].stroke = !changed.paths[0].stroke;
  EXPECT_FALSE(changed == read->at("gear6"));
  changed = compiled.at("gear6");
  changed.paths[0].path.back() = LnTo{};
  EXPECT_FALSE(changed == read->at("gear6"));
}

TEST(PptdAssetsShapePresets, ReaderRules) {
  auto ok = parse_shape_presets(R"({
    "bare": {"paths": [{"path": [{"type": "moveTo", "x": 0, "y": "100000", "extra": [1]}]}]},
    "odd": {"junk": {"x": 1, "x": 2}, "paths": [{"w": 2.5, "h": 3, "stroke": false, "fill": "none",
            "path": [{"type": "moveTo", "x": null, "y": true}, {"type": "close"},
                     {"type": "arcTo", "wR": 1, "hR": "wd2", "stAng": 0, "swAng": [0]}]}]},
    "bare": {"paths": [{"path": [{"type": "lnTo", "x": 1, "y": 2}]}]}
  } )");
  ASSERT_TRUE(ok.ok()) << ok.error();
  const Preset& bare = ok->at("bare");
  EXPECT_TRUE(bare.params.empty());
  EXPECT_TRUE(bare.defaultValue.empty());
  EXPECT_TRUE(bare.paths[0].stroke);
  EXPECT_EQ(bare.paths[0].fill, "norm");
  EXPECT_FALSE(bare.paths[0].w.has_value());
  EXPECT_TRUE(std::holds_alternative<LnTo>(bare.paths[0].path[0]));  // the later preset wins
  const PathDef& odd = ok->at("odd").paths[0];
  EXPECT_EQ(odd.w, 2.5);
  EXPECT_FALSE(odd.stroke);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(std::get<MoveTo>(odd.path[0]).x));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(std::get<ArcTo>(odd.path[2]).swAng));

  struct Bad {
    const char* text;
    const char* needle;
  };
  const Bad bad[] = {
      {R"({"p": {"paths": [{}]}})", "missing field `path`"},
      {R"({"p": {"params": [{"name": "a"}]}})", "missing field `fmla`"},
      {R"({"p": {"params": [{"name": "a", "fmla": 1}]}})", "`fmla`: expected a string"},
      {R"({"p": {"paths": [{"path": [], "stroke": 1}]}})", "`stroke`: expected a boolean"},
      {R"({"p": {"paths": [{"path": [{"type": "curveTo"}]}]}})", "unknown variant `curveTo`"},
      {R"({"p": {"paths": [{"path": [{"x": 1, "y": 1}]}]}})", "missing field `type`"},
      {R"({"p": {"paths": [{"path": [{"type": "lnTo", "x": 1}]}]}})", "missing field `y`"},
      {R"({"p": {"paths": [{"path": [{"type": "cubicBezTo", "pts": [{"x": 1}]}]}]}})", "missing field `y`"},
      {R"({"p": {"params": [], "params": []}})", "duplicate field `params`"},
      {R"({"p": {"paths": [{"path": [], "fill": "a", "fill": "b"}]}})", "duplicate field `fill`"},
      {R"({"p": {"defaultValue": ["1"]}})", "`defaultValue`: expected a number"},
      {R"({"p": {}} [])", "parse error"},
      {R"([1])", "expected an object"},
  };
  for (const auto& b : bad) {
    auto r = parse_shape_presets(b.text);
    ASSERT_FALSE(r.ok()) << b.text;
    EXPECT_NE(r.error().find(b.needle), std::string::npos) << b.text << " -> " << r.error();
  }
}

}  // namespace
}  // namespace pptd
