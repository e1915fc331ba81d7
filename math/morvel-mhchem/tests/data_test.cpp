// The built-in machine and pattern tables.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "morvel-mhchem/data.hpp"
#include "morvel-mhchem/patterns.hpp"

namespace morvel::mhchem {
namespace {

TEST(morvel_mhchem_Data, MachinesAndTheirSizes) {
  const ChemistryData& data = load_chemistry_data();
  const std::map<std::string, std::pair<std::set<std::string>, std::size_t>> expected = {
      {"ce", {{"0", "1", "2", "3", "*", "r", "rd", "as", "a", "o", "d", "D", "q", "qd", "qD", "dq", "b", "p", "bp",
               "rt", "rdt", "rdq", "c0"},
              1030}},
      {"a", {{"0", "*"}, 10}},
      {"o", {{"0", "*"}, 22}},
      {"text", {{"*"}, 10}},
      {"pq", {{"0", "*", "f"}, 57}},
      {"bd", {{"0", "*", "f"}, 58}},
      {"oxidation", {{"*"}, 5}},
      {"tex-math", {{"*"}, 8}},
      {"tex-math tight", {{"*"}, 10}},
      {"9,9", {{"*"}, 3}},
      {"pu", {{"0", "*", "a", "d", "/", "q"}, 36}},
      // "e" follows an exponent, so that a second one is no double superscript.
      {"pu-2", {{"0", "1", "e", "*"}, 33}},
      {"pu-9,9", {{"0", "o", "*"}, 7}},
  };
  ASSERT_EQ(data.machines.size(), expected.size());
  std::size_t total = 0;
  for (const auto& [name, want] : expected) {
    const MachineDef& m = data.machines.at(name);
    EXPECT_TRUE(m.has_local_actions);
    std::set<std::string> states;
    std::size_t count = 0;
    for (const auto& [state, list] : m.transitions) {
      states.insert(state);
      count += list.size();
    }
    EXPECT_EQ(states, want.first) << name;
    EXPECT_EQ(count, want.second) << name;
    total += count;
  }
  EXPECT_EQ(total, 1289u);
}

TEST(morvel_mhchem_Data, EveryPatternExists) {
  const ChemistryData& data = load_chemistry_data();
  EXPECT_EQ(data.regex.size(), 62u);
  std::set<std::string> used;
  for (const auto& [name, m] : data.machines)
    for (const auto& [state, list] : m.transitions)
      for (const auto& t : list) used.insert(t.pattern);
  EXPECT_EQ(used.size(), 89u);
  std::size_t code = 0;
  for (const auto& p : used) {
    auto m = match_pattern(data.regex, p, "");
    EXPECT_TRUE(m) << p << ": " << (m ? "" : m.error().display());
    if (!data.regex.count(p)) ++code;
  }
  EXPECT_EQ(code, 31u);
  // Compiled for the actions, named by no transition.
  for (const char* p : {"one lowercase latin letter $", "$one lowercase latin letter$ $",
                        "one lowercase greek letter $", "d-oxidation$"}) {
    EXPECT_TRUE(data.regex.count(p)) << p;
    EXPECT_FALSE(used.count(p)) << p;
  }
}

TEST(morvel_mhchem_Data, TellingRows) {
  const ChemistryData& data = load_chemistry_data();
  const auto& ce0 = data.machines.at("ce").transitions.at("0");
  const char* patterns[] = {"empty", "else", "oxidation$", "arrowUpDown", "uprightEntities", "orbital", "->", "->"};
  for (std::size_t i = 0; i < std::size(patterns); ++i) EXPECT_EQ(ce0[i].pattern, patterns[i]) << i;
  EXPECT_TRUE(ce0[1].task.revisit && ce0[1].task.to_continue);
  EXPECT_EQ(ce0[1].task.actions[0].type, "beginsWithBond=false");
  EXPECT_EQ(*ce0[3].task.next_state, "1");
  ASSERT_EQ(ce0[3].task.actions.size(), 3u);
  EXPECT_EQ(ce0[3].task.actions[2].type, "operator");
  EXPECT_EQ(*ce0[6].task.next_state, "r");
  EXPECT_EQ(ce0.size(), 61u);
  // "!f" has no list of its own: the "*" list serves it.
  for (const char* m : {"pq", "bd"}) {
    const auto& machine = data.machines.at(m);
    EXPECT_FALSE(machine.transitions.count("!f"));
    int to_f = 0;
    for (const auto& t : machine.transitions.at("0")) to_f += t.task.next_state == std::optional<std::string>("!f");
    EXPECT_EQ(to_f, 2) << m;
  }
}

TEST(morvel_mhchem_Data, PatternReaderFailures) {
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {"[]", "patterns_regex: missing regex"},
      {R"({"functionKeys": []})", "patterns_regex: missing regex"},
      {R"({"regex": []})", "patterns_regex: missing regex"},
      {R"({"regex": {"a": 1}})", "pattern not string"},
      {R"({"regex": {"bad": "^(a"}})", "regex compile bad: U_REGEX_MISMATCHED_PAREN at offset 3"},
  };
  for (const auto& c : cases) {
    auto out = parse_pattern_table(c.json);
    ASSERT_TRUE(std::holds_alternative<LoadError>(out)) << c.json;
    EXPECT_EQ(std::get<LoadError>(out).message, c.error);
  }
}

TEST(morvel_mhchem_Data, DollarIsTheEndOfTheTextOnly) {
  const ChemistryData& data = load_chemistry_data();
  // A carriage return or a line separator before the end is not the end.
  for (const char* text : {"i\r", "i\u2028", "i\u0085"}) {
    auto m = match_pattern(data.regex, "i$", text);
    ASSERT_TRUE(m);
    EXPECT_FALSE(*m) << text;
  }
  EXPECT_TRUE(*match_pattern(data.regex, "i$", "i"));
}

}  // namespace
}  // namespace morvel::mhchem
