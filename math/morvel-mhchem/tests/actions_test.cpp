// Actions on a buffer: what they collect, rearrange and return.
#include <gtest/gtest.h>

#include "morvel-mhchem/actions.hpp"
#include "morvel-mhchem/driver.hpp"

namespace morvel::mhchem {
namespace {

// Texts as "text", records as type{field:value ...} with lists in [].
std::string show(const ChemList& items) {
  std::string out;
  for (const auto& i : items) {
    if (!out.empty()) out += " ";
    if (!i.is_record) {
      out += "\"" + i.text + "\"";
      continue;
    }
    out += i.text + "{";
    for (std::size_t f = 0; f < i.fields.size(); ++f) {
      out += (f ? " " : "") + i.fields[f].name + ":" +
             (i.fields[f].is_list ? "[" + show(i.fields[f].list) + "]" : i.fields[f].text);
    }
    out += "}";
  }
  return out;
}

class morvel_mhchem_Actions : public ::testing::Test {
 protected:
  ChemRunner runner{load_chemistry_data().machines, load_chemistry_data().regex};
  ChemBuffer b;

  std::string act(const std::string& machine, const std::string& type, PatternMatch m = {},
                  ActionOption option = {}) {
    auto out = run_action(runner, machine, b, m, ActionSpec{type, option});
    return out ? show(*out) : "ERROR " + out.error().display();
  }
  static PatternMatch text(const std::string& t) { return PatternMatch::of_text(t, ""); }
  static PatternMatch list(std::vector<std::string> ts) { return PatternMatch::of_list(std::move(ts), ""); }
  static ActionOption number(double n) { return ActionOption{ActionOption::Kind::number, false, n, {}}; }
  static ActionOption flag(bool v) { return ActionOption{ActionOption::Kind::boolean, v, 0, {}}; }
  static ActionOption text_option(const std::string& t) { return ActionOption{ActionOption::Kind::text, false, 0, t}; }
};

TEST_F(morvel_mhchem_Actions, CeOutputRearrangesTheBuffer) {
  b.at(Slot::a) = "H";
  EXPECT_EQ(act("ce", "output"), R"x(chemfive{a:[] b:[] p:[] o:[rm{p1:H}] q:[] d:[]})x");
  b.at(Slot::a) = "2";
  EXPECT_EQ(act("ce", "output", {}, number(2)), R"x(chemfive{a:["2"] b:[] p:[] o:[] q:[] d:[]})x");
  b.at(Slot::a) = "A";
  b.at(Slot::b) = "14";
  b.at(Slot::p) = "6";
  EXPECT_EQ(act("ce", "output"), R"x(chemfive{a:[] b:[] p:[] o:[rm{p1:A}] q:["6"] d:["1" "4"]})x");
  b.at(Slot::o) = "Fe";
  b.at(Slot::d) = "+III";
  b.at(Slot::dType) = "kv";
  EXPECT_EQ(act("ce", "output"),
            R"x(chemfive{a:[] b:[] p:[] o:[rm{p1:Fe}] q:[] d:["+" roman numeral{p1:III}] dType:oxidation})x");
  b.at(Slot::o) = "Fe";
  b.at(Slot::d) = "2+";
  b.at(Slot::dType) = "kv";
  EXPECT_EQ(act("ce", "output"), R"x(chemfive{a:[] b:[] p:[] o:[rm{p1:Fe}] q:[] d:["2" "+"]})x");
  // Nothing collected: nothing out, unless an entity follows.
  EXPECT_EQ(act("ce", "output"), "");
  b.sb = true;
  EXPECT_EQ(act("ce", "output", {}, number(1)), R"x(entitySkip{} chemfive{a:[] b:[] p:[] o:[] q:[] d:[]})x");
}

TEST_F(morvel_mhchem_Actions, CeOutputKeepsLevelAndBond) {
  b.parenthesis_level = 2;
  b.begins_with_bond = true;
  b.sb = true;
  b.at(Slot::o) = "X";
  act("ce", "output");
  EXPECT_EQ(b.parenthesis_level, 2);
  EXPECT_TRUE(b.begins_with_bond);
  EXPECT_FALSE(b.sb);
  EXPECT_TRUE(b.empty(Slot::o));
}

TEST_F(morvel_mhchem_Actions, CeArrowOutput) {
  b.at(Slot::r) = "->";
  b.at(Slot::rd) = "x";
  b.at(Slot::rdt) = "T";
  b.at(Slot::rq) = "y";
  b.at(Slot::rqt) = "M";
  EXPECT_EQ(act("ce", "output"), R"x(arrow{r:-> rd:[text{p1:x}] rq:[tex-math{p1:y}]})x");
  EXPECT_TRUE(b.empty(Slot::r));
}

TEST_F(morvel_mhchem_Actions, Comma) {
  EXPECT_EQ(act("ce", "comma", text(", ")), R"x(comma enumeration L{p1:,})x");
  EXPECT_EQ(act("ce", "comma", text(",")), R"x(comma enumeration M{p1:,})x");
  b.parenthesis_level = 1;
  EXPECT_EQ(act("ce", "comma", text(", ")), R"x(comma enumeration M{p1:,})x");
}

TEST_F(morvel_mhchem_Actions, Fractions) {
  EXPECT_EQ(act("a", "1/2", text("-1/2")), R"x("-" frac{p1:1 p2:2})x");
  EXPECT_EQ(act("a", "1/2", text("$n$/2$x$")), R"x(frac{p1:n p2:2} tex-math{p1:x})x");
  EXPECT_EQ(act("a", "1/2", text("+1/x")), "");
}

TEST_F(morvel_mhchem_Actions, LetterAfterCharge) {
  b.at(Slot::o) = "O";
  b.at(Slot::d) = "2";
  EXPECT_EQ(act("ce", "o after d", text("H")), R"x(chemfive{a:[] b:[] p:[] o:[rm{p1:O}] q:[] d:[]})x");
  EXPECT_EQ(b.text(Slot::b), "2");
  EXPECT_EQ(b.text(Slot::o), "H");
}

TEST_F(morvel_mhchem_Actions, HyphenOrBond) {
  b.at(Slot::o) = "x";
  EXPECT_EQ(act("ce", "- after o/d", text("-"), flag(false)),
            R"x(chemfive{a:[] b:[] p:[] o:[tex-math{p1:x}] q:[] d:[]} hyphen{})x");
  b.at(Slot::o) = "3d";
  EXPECT_EQ(act("ce", "- after o/d", text("-"), flag(false)),
            R"x(chemfive{a:[] b:[] p:[] o:["3" rm{p1:d}] q:[] d:[]} hyphen{})x");
  b.at(Slot::o) = "Fe";
  b.at(Slot::d) = "2";
  EXPECT_EQ(act("ce", "- after o/d", text("-"), flag(true)), R"x(chemfive{a:[] b:[] p:[] o:[rm{p1:Fe}] q:[] d:["2" "-"]})x");
  b.at(Slot::o) = "CH";
  EXPECT_EQ(act("ce", "- after o/d", text("-"), flag(false)), R"x(chemfive{a:[] b:[] p:[] o:[rm{p1:CH}] q:[] d:[]} bond{kind_:-})x");
  b.at(Slot::o) = "A";
  EXPECT_EQ(act("ce", "charge or bond", text("-")), "");
  EXPECT_EQ(b.text(Slot::d), "-");
  b.begins_with_bond = true;
  EXPECT_EQ(act("ce", "charge or bond", text("-")), R"x(chemfive{a:[] b:[] p:[] o:[rm{p1:A}] q:[] d:["-"]} bond{kind_:-})x");
}

TEST_F(morvel_mhchem_Actions, CommonActions) {
  EXPECT_EQ(act("ce", "bond", list({"=", ""})), "bond{kind_:=}");
  EXPECT_EQ(act("ce", "bond", {}, text_option("#")), "bond{kind_:#}");
  EXPECT_EQ(act("ce", "bond", {}), "bond{kind_:-}");
  EXPECT_EQ(act("ce", "operator", text("+"), text_option("\\pm")), "operator{kind_:\\pm}");
  EXPECT_EQ(act("pq", "insert+p1", text(","), text_option("comma enumeration S")), "comma enumeration S{p1:,}");
  EXPECT_EQ(act("pq", "insert+p1+p2", text("a"), text_option("x")), "ERROR mhchem: insert+p1+p2");
  EXPECT_EQ(act("pq", "insert+p1+p2", list({"a"}), text_option("x")), "ERROR mhchem: insert+p1+p2 short");
  EXPECT_EQ(act("pq", "insert+p1+p2", list({"a", "b"}), text_option("x")), "x{p1:a p2:b}");
  EXPECT_EQ(act("ce", "color0-output", text("red")), "ERROR mhchem: color0-output");
  EXPECT_EQ(act("ce", "color0-output", list({})), "color0{color:}");
  EXPECT_EQ(act("o", "{text}", text("a b")), R"x("{" text{p1:a b} "}")x");
  b.at(Slot::a) = "x";
  act("ce", "a=", text("y"));
  act("ce", "r=", text("->"));
  act("ce", "r=", text("<-"));
  EXPECT_EQ(b.text(Slot::a), "xy");
  EXPECT_EQ(b.text(Slot::r), "<-");
  EXPECT_EQ(act("ce", "zap"), "ERROR mhchem: mhchem bug A: ce / zap");
  EXPECT_EQ(act("o", "output"), "ERROR mhchem: mhchem bug A: o / output");
}

TEST_F(morvel_mhchem_Actions, TwoPartFailures) {
  EXPECT_EQ(act("ce", "frac-output", text("a")), "ERROR mhchem: frac-output");
  EXPECT_EQ(act("ce", "frac-output", list({"a"})), "ERROR mhchem: frac-output len");
  EXPECT_EQ(act("ce", "overset-output", text("a")), "ERROR mhchem: two-arg output");
  EXPECT_EQ(act("ce", "underbrace-output", list({"a"})), "ERROR mhchem: two-arg len");
  EXPECT_EQ(act("ce", "color-output", text("a")), "ERROR mhchem: color-output");
  EXPECT_EQ(act("ce", "color-output", list({"a"})), "ERROR mhchem: color-output len");
  EXPECT_EQ(act("bd", "color-output", list({"a"})), "ERROR mhchem: color bd/pq");
  EXPECT_EQ(act("pq", "color-output", list({"red", "x"})), "color{color1:red color2:[tex-math{p1:x}]}");
}

TEST_F(morvel_mhchem_Actions, FormulaPartMachines) {
  EXPECT_EQ(act("pq", "state of aggregation", text("(s)")),
            R"x(state of aggregation subscript{p1:["(" rm{p1:s} ")"]})x");
  EXPECT_EQ(act("text", "output"), "");
  b.at(Slot::text) = "ab";
  EXPECT_EQ(act("text", "output"), "text{p1:ab}");
  act("tex-math tight", "o=", text("a"));
  act("tex-math tight", "tight operator", text("+"));
  EXPECT_EQ(act("tex-math tight", "output"), "tex-math{p1:a{+}}");
  EXPECT_EQ(act("oxidation", "roman-numeral", text("IV")), "roman numeral{p1:IV}");
}

TEST_F(morvel_mhchem_Actions, UnitNumbers) {
  const auto e = [&](std::vector<std::string> m) { return act("pu", "enumber", list(std::move(m))); };
  EXPECT_EQ(e({"+/-", "1", "", "", "", ""}), R"x("\pm " "1")x");
  EXPECT_EQ(e({"-", "1", "", "", "", ""}), R"x("-" "1")x");
  EXPECT_EQ(e({"", "1", "", "e", "", "5"}), R"x("1" cdot{} "10^{5}")x");
  EXPECT_EQ(e({"", "1", "", " x 10^", " x ", "5"}), R"x("1" times{} "10^{5}")x");
  EXPECT_EQ(e({"", "1", "", " * 10^", "*", "5"}), R"x("1" cdot{} "10^{5}")x");
  EXPECT_EQ(e({"", "", "", "", "", "5"}), R"x("10^{5}")x");
  EXPECT_EQ(e({"", "1.5", "(2)", "", "", ""}), R"x("1" "." "5" "(2)")x");
  EXPECT_EQ(e({"", "1.5", "(0.2)", "", "", ""}), R"x("1" "." "5" "(0" "." "2)")x");
  EXPECT_EQ(act("pu", "enumber", text("1")), "");
  EXPECT_EQ(act("pu", "number^", list({"+-", "2", "3"})), R"x("\pm " "2" "^{3}")x");
  EXPECT_EQ(act("pu", "space"), "pu-space-1{}");
}

TEST_F(morvel_mhchem_Actions, DigitGroups) {
  const struct {
    const char* type;
    const char* digits;
    const char* expected;
  } cases[] = {
      {"output-0", "1234", R"x("1234")x"},
      {"output-0", "12345", R"x("12" 1000 separator{} "345")x"},
      {"output-0", "1234567", R"x("1" 1000 separator{} "234" 1000 separator{} "567")x"},
      {"output-0", "123456", R"x("123" 1000 separator{} "456")x"},
      {"output-o", "12345", R"x("123" 1000 separator{} "45")x"},
      {"output-o", "1234567", R"x("123" 1000 separator{} "456" 1000 separator{} "7")x"},
      {"output-o", "", R"x("")x"},
  };
  for (const auto& c : cases) {
    b.at(Slot::text) = c.digits;
    EXPECT_EQ(act("pu-9,9", c.type), c.expected) << c.digits;
  }
}

TEST_F(morvel_mhchem_Actions, UnitOutput) {
  b.at(Slot::d) = "m";
  b.at(Slot::q) = "s";
  b.at(Slot::o) = "/";
  EXPECT_EQ(act("pu", "output"), "rm{p1:m} /{} rm{p1:s}");
  b.at(Slot::d) = "kg m";
  b.at(Slot::q) = "s";
  EXPECT_EQ(act("pu", "output"), "rm{p1:kg} pu-space-2{} rm{p1:m}  / {} rm{p1:s}");
  b.at(Slot::d) = "J";
  b.at(Slot::q) = "mol";
  b.at(Slot::o) = "//";
  EXPECT_EQ(act("pu", "output"), "pu-frac{p1:[rm{p1:J}] p2:[rm{p1:mol}]}");
  b.at(Slot::d) = "^oC";
  EXPECT_EQ(act("pu", "output"), R"x(rm{p1:{}^{\circ}C})x");
  b.at(Slot::d) = "\u00B0C";
  EXPECT_EQ(act("pu", "output"), R"x(rm{p1:{}^{\circ}C})x");
  b.at(Slot::d) = "{kg}";
  EXPECT_EQ(act("pu", "output"), "rm{p1:kg}");
  b.at(Slot::rm) = "{kg}";
  EXPECT_EQ(act("pu-2", "output"), "rm{p1:kg}");
  b.at(Slot::rm) = "kg";
  EXPECT_EQ(act("pu-2", "output"), "rm{p1:kg}");
  EXPECT_EQ(act("pu-2", "output"), "");
  b.at(Slot::rm) = "s";
  act("pu-2", "^(-1)", text("-1"));
  EXPECT_EQ(b.text(Slot::rm), "s^{-1}");
  EXPECT_EQ(act("pu-2", "cdot"), "tight cdot{}");
  EXPECT_EQ(act("9,9", "comma"), "commaDecimal{}");
}

}  // namespace
}  // namespace morvel::mhchem

namespace morvel::mhchem {
namespace {

// Every action the built-in machines name is one the dispatch knows.
TEST(morvel_mhchem_ActionNames, EveryActionInTheDataIsKnown) {
  const ChemistryData& data = load_chemistry_data();
  ChemRunner runner(data.machines, data.regex);
  std::size_t checked = 0;
  for (const auto& [name, machine] : data.machines)
    for (const auto& [state, list] : machine.transitions)
      for (const auto& t : list)
        for (const auto& spec : t.task.actions) {
          ChemBuffer b;
          auto out = run_action(runner, name, b, PatternMatch::of_list({"x", "y"}, ""), spec);
          if (!out) {
            EXPECT_EQ(out.error().message.find("mhchem bug A"), std::string::npos) << out.error().message;
          }
          ++checked;
        }
  EXPECT_EQ(checked, 2154u);
}

}  // namespace
}  // namespace morvel::mhchem
