#pragma once
// The chemistry machines and the regular-expression patterns, read from the
// JSON texts held in the program on first use.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "morvel-mhchem/chem_regex.hpp"

namespace morvel::mhchem {

// An action's option: none, a boolean, a number or a text.
struct ActionOption {
  enum class Kind { none, boolean, number, text } kind = Kind::none;
  bool boolean = false;
  double number = 0;
  std::string text;
};

struct ActionSpec {
  std::string type;
  ActionOption option;
};

struct Task {
  std::optional<std::string> next_state;
  bool revisit = false;
  bool to_continue = false;
  std::vector<ActionSpec> actions;
};

struct Transition {
  std::string pattern;
  Task task;
};

struct MachineDef {
  std::unordered_map<std::string, std::vector<Transition>> transitions;
  bool has_local_actions = true;
};

using MachineTable = std::unordered_map<std::string, MachineDef>;
// Looked up by std::string_view without making a string.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using RegexMap = std::unordered_map<std::string, ChemRegex, TextHash, std::equal_to<>>;

struct ChemistryData {
  MachineTable machines;
  RegexMap regex;
};

// Built once per process on the first call; the process stops with
// "mhchem static data must parse and compile" if the built-in data is bad.
const ChemistryData& load_chemistry_data();

// The readers behind it, for any JSON text in the same format. Errors are
// plain messages.
struct LoadError {
  std::string message;
};
std::variant<MachineTable, LoadError> parse_machine_table(std::string_view json);
std::variant<RegexMap, LoadError> parse_pattern_table(std::string_view json);

// The JSON texts held in the program.
std::string_view builtin_machine_text();
std::string_view builtin_pattern_text();

}  // namespace morvel::mhchem
