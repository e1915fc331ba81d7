// The machine runner on small machines written for the test.
#include <gtest/gtest.h>

#include <string>

#include "morvel-mhchem/driver.hpp"

namespace morvel::mhchem {
namespace {

// One transition in the table's JSON form.
std::string tr(const std::string& pattern, const std::string& actions, const char* next = nullptr,
               bool revisit = false, bool to_continue = false) {
  return R"({"pattern": ")" + pattern + R"(", "task": {"nextState": )" +
         (next ? "\"" + std::string(next) + "\"" : std::string("null")) + R"(, "revisit": )" +
         (revisit ? "true" : "false") + R"(, "toContinue": )" + (to_continue ? "true" : "false") +
         R"(, "action_": [)" + actions + "]}}";
}

const std::string kCopy = R"({"type_": "copy"})";
std::string insert(const std::string& what) { return R"({"type_": "insert", "option": ")" + what + "\"}"; }

// Items as one text: texts as they are, records as <type>.
std::string show(const ChemList& items) {
  std::string out;
  for (const auto& i : items) out += i.is_record ? "<" + i.text + ">" : i.text;
  return out;
}

std::string run(const std::string& states, const std::string& input, const std::string& machine = "t") {
  auto table = parse_machine_table(R"({"t": {"transitions": {)" + states + R"(}, "hasLocalActions": true}})");
  if (auto* e = std::get_if<LoadError>(&table)) return "LOAD " + e->message;
  ChemRunner runner(std::get<MachineTable>(table), load_chemistry_data().regex);
  auto out = runner.run(input, machine);
  return out ? show(*out) : "ERROR " + out.error().display();
}

TEST(morvel_mhchem_Runner, RevisitKeepsTheInputForTheNextState) {
  const std::string m = R"("0": [)" + tr("a-z", insert("first"), "1", true) + R"(], "1": [)" +
                        tr("a-z", kCopy) + "," + tr("empty", "") + "]";
  EXPECT_EQ(run(m, "ab"), "<first>ab");
}

TEST(morvel_mhchem_Runner, ToContinueWalksOnInTheListOfThePass) {
  // After "x" the state is "1", but the pass goes on in the list of "0".
  const std::string m = R"("0": [)" + tr("x", kCopy, "1", false, true) + "," + tr("a-z", insert("same pass")) +
                        R"(], "1": [)" + tr("digits", kCopy) + "," + tr("empty", "") + "]";
  EXPECT_EQ(run(m, "xz"), "x<same pass>");
  // Nothing after the continued transition matches: the pass still counts.
  EXPECT_EQ(run(m, "x1"), "x1");
}

TEST(morvel_mhchem_Runner, WatchdogEndsTenPassesWithoutProgress) {
  EXPECT_EQ(run(R"("0": [)" + tr("a-z", "", nullptr, true) + "]", "a"), "ERROR mhchem: mhchem bug U");
  // Nine revisiting passes in a row are allowed, the tenth is not.
  const auto chain = [](int revisits) {
    std::string m;
    for (int i = 0; i < revisits; ++i) {
      const std::string next = std::to_string(i + 1);
      m += "\"" + std::to_string(i) + "\": [" + tr("a-z", "", next.c_str(), true) + "], ";
    }
    return m + "\"" + std::to_string(revisits) + "\": [" + tr("a-z", kCopy) + "," + tr("empty", "") + "]";
  };
  EXPECT_EQ(run(chain(9), "a"), "a");
  EXPECT_EQ(run(chain(10), "a"), "ERROR mhchem: mhchem bug U");
}

TEST(morvel_mhchem_Runner, StarListServesStatesWithoutAList) {
  const std::string m = R"("0": [)" + tr("a-z", "", "!f", true) + R"(], "*": [)" + tr("a-z", kCopy) + "," +
                        tr("empty", insert("end")) + "]";
  EXPECT_EQ(run(m, "ab"), "ab<end>");
  // The run starts in "0"; with only a "*" list that list serves it.
  EXPECT_EQ(run(R"("*": [)" + tr("else", kCopy) + "," + tr("empty", "") + "]", "ab"), "ab");
}

TEST(morvel_mhchem_Runner, Failures) {
  const struct {
    std::string states, input, machine, expected;
  } cases[] = {
      {R"("0": [)" + tr("nope", kCopy) + "]", "a", "t", "ERROR mhchem: mhchem bug P: unknown pattern (nope)"},
      {R"("0": [)" + tr("else", kCopy) + "]", "a", "zz", "ERROR mhchem: unknown state machine zz"},
      {R"("0": [)" + tr("a-z", kCopy, "5") + "]", "ab", "t", "ERROR mhchem: no transitions for state 5"},
      {R"("0": [])", "a", "t", "ERROR mhchem: mhchem bug U"},
      {R"("0": [)" + tr("digits", kCopy) + "]", "a", "t", "ERROR mhchem: mhchem bug U"},
      {R"("0": [)" + tr("else", R"({"type_": "zap"})") + "]", "a", "t", "ERROR mhchem: mhchem bug A: t / zap"},
      {R"("0": [)" + tr("{(...)}", kCopy) + "]", "{a}}", "t", "ERROR mhchem: mhchem bug U"},
      {R"("0": [)" + tr("$(...)$", kCopy) + "]", "$a}$", "t", "ERROR extra close brace or missing open brace"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.states, c.input, c.machine), c.expected) << c.states;
}

TEST(morvel_mhchem_Runner, EmptyInputNeedsNoMachine) { EXPECT_EQ(run(R"("0": [])", "", "missing"), ""); }

TEST(morvel_mhchem_Runner, InputIsNormalised) {
  const std::string m = R"("0": [)" + tr("else", kCopy) + "," + tr("empty", "") + "]";
  EXPECT_EQ(run(m, "a\u2010b\u2013c\u2014d\u2212e\u2026\nf\u2011"), "a-b-c-d-e... f\u2011");
  EXPECT_EQ(run(m, "a\xff"), "a\uFFFD");
}

TEST(morvel_mhchem_Runner, TableReaderChecksItsInput) {
  const struct {
    std::string json, error;
  } cases[] = {
      {R"({"t": {"transitions": {}}})", "machine: missing \"hasLocalActions\""},
      {R"({"t": {"transitions": [], "hasLocalActions": true}})", "machine: \"transitions\" has the wrong type"},
      {R"({"t": {"transitions": {"0": [{"pattern": 1, "task": {}}]}, "hasLocalActions": true}})",
       "transition: \"pattern\" has the wrong type"},
      {R"({"t": {"transitions": {"0": [{"pattern": "x", "task": {"revisit": true, "toContinue": false}}]},
          "hasLocalActions": true}})",
       "task: missing \"action_\""},
      {R"({"t": {"transitions": {"0": [{"pattern": "x", "task": {"nextState": 3, "revisit": true,
          "toContinue": false, "action_": []}}]}, "hasLocalActions": true}})",
       "task: \"nextState\" has the wrong type"},
  };
  for (const auto& c : cases) {
    auto table = parse_machine_table(c.json);
    ASSERT_TRUE(std::holds_alternative<LoadError>(table)) << c.json;
    EXPECT_EQ(std::get<LoadError>(table).message, c.error);
  }
  auto bad = parse_machine_table("{\"t\": ");
  ASSERT_TRUE(std::holds_alternative<LoadError>(bad));
  EXPECT_NE(std::get<LoadError>(bad).message.find("line 1, column 7"), std::string::npos)
      << std::get<LoadError>(bad).message;
  // Unknown keys are skipped, keys come in any order, options are optional.
  auto ok = parse_machine_table(R"({"t": {"extra": 1, "hasLocalActions": true, "transitions": {"0": [
      {"task": {"action_": [{"type_": "copy", "option": null}], "toContinue": false, "revisit": false},
       "pattern": "else", "note": "x"}]}}})");
  ASSERT_TRUE(std::holds_alternative<MachineTable>(ok));
  EXPECT_FALSE(std::get<MachineTable>(ok).at("t").transitions.at("0")[0].task.next_state);
}

TEST(morvel_mhchem_Runner, NestedRunsAreBounded) {
  const auto nested = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\\ce{";
    s += "H";
    for (int i = 0; i < n; ++i) s += "}";
    return s;
  };
  EXPECT_TRUE(mhchem_to_tex(nested(kMaxRunNesting / 2), "ce"));
  auto deep = mhchem_to_tex(nested(kMaxRunNesting + 10), "ce");
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().display(), "mhchem: Recursion limit exceeded");
  // Fractions nest through the "ce" machine as well.
  std::string fracs;
  for (int i = 0; i < kMaxRunNesting; ++i) fracs += "\\frac{";
  fracs += "A";
  for (int i = 0; i < kMaxRunNesting; ++i) fracs += "}{B}";
  auto frac = mhchem_to_tex(fracs, "ce");
  ASSERT_FALSE(frac);
  EXPECT_EQ(frac.error().display(), "mhchem: Recursion limit exceeded");
}

}  // namespace
}  // namespace morvel::mhchem
