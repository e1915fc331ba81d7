#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pptd_core/geometry/guide_formula.hpp"

namespace pptd {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

Preset sample_preset() {
  Preset p;
  p.defaultValue = {25000, -7};
  p.adjustmentNames = {"adj", "adj2"};
  p.params = {{"g1", "*/ w adj 100000"}, {"later", "+- g1 1 0"}, {"nan", "sqrt -1"}, {"bad", "abs nosuch"}};
  return p;
}

class PptdAssetsGuideFormula : public ::testing::Test {
 protected:
  base::Result<double> eval(std::string_view formula, std::uint32_t depth = 0) {
    return eval_guide_formula(formula, preset_, adj_, cache_, depth, 100, 50);
  }
  Preset preset_ = sample_preset();
  std::vector<double> adj_ = {25000, -7};
  GuideCache cache_;
};

TEST_F(PptdAssetsGuideFormula, OperatorTable) {
  struct Case {
    const char* formula;
    double expect;
  };
  const Case cases[] = {
      {"*/ 6 4 3", 8},
      {"*/ w 1 0", kInf},
      {"+- 1 2", 3},
      {"+- 1 2 3", 0},
      {"+- 1 2 3 4", -4},
      {"+- 1", 0},
      {"+- 1 2 3 4 5", 0},
      {"+- nosuch 2 3 4 5", 0},  // no operand read at all
      {"+/ 1 2", 3},
      {"+/ 1 2 3", 1},
      {"*? 3 4", 12},
      {"?: 1 5", 5},
      {"?: 0 5", 0},
      {"?: -1 5", 0},
      {"?: 1 5 6", 5},
      {"?: 0 5 6", 6},
      {"?: -1 5 6", 6},
      {"?: nan 5 6", 6},
      {"?: 0 nosuch 6", 6},   // untaken branch never resolved
      {"?: 1 5 nosuch", 5},
      {"?: 0 nosuch", 0},
      {"abs -3 9", 3},
      {"sqrt 16", 4},
      {"val 2.7", 2},
      {"val -2.7", -2},
      {"min 2 3", 2},
      {"min nan 3", 3},
      {"min 3 nan", 3},
      {"max 2 3", 3},
      {"max nan -3", -3},
      {"sin 100 5400000", 100},
      {"cos 100 10800000", -100},
      {"tan 100 0", 0},
      {"at2 0 1", 5400000},
      {"at2 1 0", 0},
      {"at2 -1 0", 10800000},
      {"cat2 10 1 0", 10},
      {"sat2 10 0 1", 10},
      {"pin 0 -5 10", 0},
      {"pin 0 15 10", 10},
      {"pin 0 7 10", 7},
      {"mod 3 4 0", 5},
      {"*/ 1e3 1 1", 1000},
      {"+- -inf 0 0", -kInf},
      {"*/ vc  vf 100000", 0},  // double blanks; vf is unknown here, see below
  };
  preset_.adjustmentNames.push_back("vf");
  for (const auto& c : cases) {
    auto r = eval(c.formula);
    ASSERT_TRUE(r.ok()) << c.formula << ": " << r.error();
    EXPECT_DOUBLE_EQ(*r, c.expect) << c.formula;
  }
  auto tan45 = eval("tan 100 2700000");
  EXPECT_NEAR(*tan45, 100, 1e-9);
  EXPECT_TRUE(std::isnan(*eval("sqrt -1")));
  EXPECT_TRUE(std::isnan(*eval("*/ 0 1 0")));
  EXPECT_EQ(*eval("at2 1 1"), std::atan2(1.0, 1.0) * 180 * 60000 / 3.141592653589793);
}

TEST_F(PptdAssetsGuideFormula, OperandsAndBuiltins) {
  struct Case {
    const char* formula;
    double expect;
  };
  const Case cases[] = {
      {"", 0}, {"   ", 0}, {"42", 42}, {"  wd2 ", 50}, {"+7", 7}, {"-.5", -0.5}, {"1.", 1},
      {"2E2", 200}, {"INF", kInf}, {"-Infinity", -kInf},
      {"l", 0}, {"t", 0}, {"r", 100}, {"b", 50}, {"w", 100}, {"h", 50}, {"hc", 50}, {"vc", 25},
      {"hd2", 25}, {"wd3", 100.0 / 3}, {"hd3", 50.0 / 3}, {"wd4", 25}, {"hd4", 12.5}, {"wd6", 100.0 / 6},
      {"hd6", 50.0 / 6}, {"wd8", 12.5}, {"hd8", 6.25}, {"wd32", 3.125}, {"hd32", 1.5625}, {"ss", 50},
      {"ssd2", 25}, {"ssd4", 12.5}, {"ssd6", 50.0 / 6}, {"ssd8", 6.25}, {"ssd16", 3.125}, {"ssd32", 1.5625},
      {"cd2", 10800000}, {"cd4", 5400000}, {"cd8", 2700000}, {"3cd4", 16200000}, {"3cd8", 8100000},
      {"5cd8", 13500000}, {"7cd8", 18900000}, {"adj", 25000}, {"adj2", -7},
  };
  for (const auto& c : cases) {
    auto r = eval(c.formula);
    ASSERT_TRUE(r.ok()) << c.formula << ": " << r.error();
    EXPECT_DOUBLE_EQ(*r, c.expect) << c.formula;
  }
  EXPECT_TRUE(std::isnan(*eval("nan")));
  EXPECT_EQ(*builtin_guide("ss", kNaN, 7), 7);  // NaN-ignoring smaller side
  EXPECT_FALSE(builtin_guide("wd5", 1, 1).has_value());
  for (const char* not_number : {"1e", ".", "e5", "0x10", "nan(1)", "1,5", "++1", "infin"})
    EXPECT_FALSE(parse_guide_number(not_number).has_value()) << not_number;
  EXPECT_EQ(*parse_guide_number("1e400"), kInf);
  EXPECT_EQ(*parse_guide_number("1e-400"), 0);
}

TEST_F(PptdAssetsGuideFormula, Errors) {
  struct Case {
    const char* formula;
    const char* error;
  };
  const Case cases[] = {
      {"ABS 3", "未处理的公式: ABS 3"},
      {"  frob 1 2 ", "未处理的公式: frob 1 2"},
      {"abs", "未找到变量 abs"},
      {"*/\tw\t1", "未找到变量 */\tw\t1"},  // no blank: one operand
      {"*/ nosuch other 1", "未找到变量 nosuch"},
      {"+- 1 2 oops", "未找到变量 oops"},
      {"abs bad", "未找到变量 nosuch"},  // innermost cause travels up
  };
  for (const auto& c : cases) {
    auto r = eval(c.formula);
    ASSERT_FALSE(r.ok()) << c.formula;
    EXPECT_EQ(r.error(), c.error) << c.formula;
  }
  for (const char* short_list : {"*/ 1 2", "?: 1", "sin 1", "+/ 1", "at2 1"}) {
    auto r = eval(short_list);
    ASSERT_FALSE(r.ok()) << short_list;
    EXPECT_EQ(r.error(), "公式缺少操作数: " + std::string(short_list));
  }
}

TEST_F(PptdAssetsGuideFormula, CacheAndOnDemandGuides) {
  preset_.adjustmentNames = {"adj"};
  adj_.clear();
  EXPECT_EQ(*eval("adj"), 0);  // no value at that index
  ASSERT_TRUE(cache_.count("adj"));
  EXPECT_EQ(cache_.at("adj"), 0);

  cache_.clear();
  adj_ = {25000};
  EXPECT_EQ(*eval("*/ later 2 1"), 52);  // later -> g1 -> adj, each on demand
  EXPECT_EQ(cache_.at("g1"), 25);
  EXPECT_EQ(cache_.at("later"), 26);
  EXPECT_EQ(cache_.count("w"), 0u);  // built-ins and numbers are not cached
  EXPECT_EQ(cache_.count("2"), 0u);

  // A cached name hides a built-in.
  cache_guide_value(cache_, "w", 7);
  EXPECT_EQ(*eval("w"), 7);
  cache_guide_value(cache_, "w", 8);
  EXPECT_EQ(*eval("w"), 8);

  GuideCache fresh;
  EXPECT_FALSE(resolve_guide_operand("bad", preset_, adj_, fresh, 0, 1, 1).ok());
  EXPECT_EQ(fresh.count("bad"), 0u);  // errors are not cached
}

TEST_F(PptdAssetsGuideFormula, DepthLimit) {
  EXPECT_EQ(eval(" 1 ", 33).error(), "公式递归过深:  1 ");
  EXPECT_EQ(resolve_guide_operand("1", preset_, adj_, cache_, 33, 1, 1).error(), "公式递归过深: 1");
  EXPECT_EQ(*eval("1", 31), 1);  // operand at depth 32 still resolves
  EXPECT_EQ(eval("+- 1 2", 32).error(), "公式递归过深: 1");

  // A chain of guides each naming the next: the formula at depth 32 is sixteen guides deep.
  Preset chain;
  for (int i = 0; i < 20; ++i)
    chain.params.push_back({"g" + std::to_string(i), i == 19 ? "5" : "+- g" + std::to_string(i + 1) + " 0 0"});
  GuideCache cache;
  auto deep = eval_guide_formula("g0", chain, {}, cache, 0, 1, 1);
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error(), "公式递归过深: g16");
  cache.clear();
  auto shallow = eval_guide_formula("g8", chain, {}, cache, 0, 1, 1);
  EXPECT_EQ(shallow.ok() ? *shallow : -1, 5);
}

TEST(PptdAssetsGuideFormulaPresets, EveryPresetEvaluatesAt100By50) {
  const PresetTable& table = load_shape_presets();
  for (const auto& entry : table) {
    const std::string& name = entry.first;
    const Preset& preset = entry.second;
    GuideCache cache;
    const std::vector<double> adj = preset.defaultValue;
    for (const auto& g : preset.params) {
      auto v = eval_guide_formula(g.fmla, preset, adj, cache, 0, 100, 50);
      ASSERT_TRUE(v.ok()) << name << " " << g.name << ": " << v.error();
      cache_guide_value(cache, g.name, *v);
    }
    auto check = [&](const PresetValue& value) {
      if (const auto* s = std::get_if<std::string>(&value)) {
        auto v = resolve_guide_operand(*s, preset, adj, cache, 0, 100, 50);
        EXPECT_TRUE(v.ok()) << name << " " << *s << ": " << (v.ok() ? "" : v.error());
      }
    };
    for (const auto& path : preset.paths)
      for (const auto& seg : path.path)
        std::visit(
            [&](const auto& s) {
              using S = std::decay_t<decltype(s)>;
              if constexpr (std::is_same_v<S, MoveTo> || std::is_same_v<S, LnTo>) {
                check(s.x);
                check(s.y);
              } else if constexpr (std::is_same_v<S, QuadBezTo> || std::is_same_v<S, CubicBezTo>) {
                for (const auto& pt : s.pts) check(pt.x), check(pt.y);
              } else if constexpr (std::is_same_v<S, ArcTo>) {
                check(s.wR), check(s.hR), check(s.stAng), check(s.swAng);
              }
            },
            seg);
  }
  // Spot values: the rounded corner of roundRect and the apex of triangle.
  const Preset& round = *find_preset("roundRect");
  GuideCache cache;
  for (const auto& g : round.params) cache_guide_value(cache, g.name, *eval_guide_formula(g.fmla, round, round.defaultValue, cache, 0, 100, 50));
  EXPECT_DOUBLE_EQ(cache.at("x1"), 50 * 16667 / 100000.0);
  EXPECT_DOUBLE_EQ(cache.at("x2"), 100 - 50 * 16667 / 100000.0);
}

}  // namespace
}  // namespace pptd
