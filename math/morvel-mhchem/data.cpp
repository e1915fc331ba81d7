#include "morvel-mhchem/data.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/json_read.hpp"
#include "morvel-mhchem/embedded_data.hpp"
#include "morvel-mhchem/patterns.hpp"

namespace morvel::mhchem {

namespace {

using Json = base::json::Json;

struct Fail {
  std::string message;
};

const Json& member(const Json& obj, const char* key, Json::value_t type, const char* what) {
  auto it = obj.find(key);
  if (it == obj.end()) throw Fail{std::string(what) + ": missing \"" + key + "\""};
  const bool ok = type == Json::value_t::boolean ? it->is_boolean()
                  : type == Json::value_t::string ? it->is_string()
                  : type == Json::value_t::array  ? it->is_array()
                                                  : it->is_object();
  if (!ok) throw Fail{std::string(what) + ": \"" + key + "\" has the wrong type"};
  return *it;
}

ActionOption read_option(const Json& action) {
  ActionOption out;
  auto it = action.find("option");
  if (it == action.end() || it->is_null()) return out;
  if (it->is_boolean()) {
    out.kind = ActionOption::Kind::boolean;
    out.boolean = it->get<bool>();
  } else if (it->is_number()) {
    out.kind = ActionOption::Kind::number;
    out.number = it->get<double>();
  } else if (it->is_string()) {
    out.kind = ActionOption::Kind::text;
    out.text = it->get<std::string>();
  }
  // Other JSON values are options no action reads.
  return out;
}

Task read_task(const Json& t) {
  if (!t.is_object()) throw Fail{"task: not an object"};
  Task task;
  auto next = t.find("nextState");
  if (next != t.end() && !next->is_null()) {
    if (!next->is_string()) throw Fail{"task: \"nextState\" has the wrong type"};
    task.next_state = next->get<std::string>();
  }
  task.revisit = member(t, "revisit", Json::value_t::boolean, "task").get<bool>();
  task.to_continue = member(t, "toContinue", Json::value_t::boolean, "task").get<bool>();
  for (const Json& a : member(t, "action_", Json::value_t::array, "task")) {
    if (!a.is_object()) throw Fail{"action: not an object"};
    task.actions.push_back(
        ActionSpec{member(a, "type_", Json::value_t::string, "action").get<std::string>(), read_option(a)});
  }
  return task;
}

MachineTable read_machines(const Json& root) {
  if (!root.is_object()) throw Fail{"machines: not an object"};
  MachineTable table;
  for (const auto& [name, def] : root.items()) {
    if (!def.is_object()) throw Fail{"machine " + name + ": not an object"};
    MachineDef machine;
    machine.has_local_actions = member(def, "hasLocalActions", Json::value_t::boolean, "machine").get<bool>();
    for (const auto& [state, list] : member(def, "transitions", Json::value_t::object, "machine").items()) {
      if (!list.is_array()) throw Fail{"machine " + name + " state " + state + ": not an array"};
      auto& out = machine.transitions[state];
      for (const Json& t : list) {
        if (!t.is_object()) throw Fail{"transition: not an object"};
        out.push_back(Transition{member(t, "pattern", Json::value_t::string, "transition").get<std::string>(),
                                 read_task(member(t, "task", Json::value_t::object, "transition"))});
      }
    }
    table.emplace(name, std::move(machine));
  }
  return table;
}

[[noreturn]] void stop(const std::string& why) {
  std::fprintf(stderr, "mhchem static data must parse and compile: %s\n", why.c_str());
  std::abort();
}

}  // namespace

std::variant<MachineTable, LoadError> parse_machine_table(std::string_view json) {
  auto parsed = base::json::parse(json);
  if (!parsed) return LoadError{parsed.error()};
  try {
    return read_machines(*parsed);
  } catch (const Fail& f) {
    return LoadError{f.message};
  }
}

std::variant<RegexMap, LoadError> parse_pattern_table(std::string_view json) {
  auto parsed = base::json::parse(json);
  if (!parsed) return LoadError{parsed.error()};
  const Json& root = *parsed;
  if (!root.is_object() || !root.contains("regex") || !root["regex"].is_object())
    return LoadError{"patterns_regex: missing regex"};
  RegexMap map;
  for (const auto& [name, text] : root["regex"].items()) {
    if (!text.is_string()) return LoadError{"pattern not string"};
    std::string error;
    auto compiled = ChemRegex::compile(text.get<std::string>(), &error);
    if (!compiled) return LoadError{"regex compile " + name + ": " + error};
    map.emplace(name, std::move(*compiled));
  }
  return map;
}

std::string_view builtin_machine_text() { return embedded_machines(); }
std::string_view builtin_pattern_text() { return embedded_patterns(); }

const ChemistryData& load_chemistry_data() {
  static const ChemistryData* data = [] {
    auto machines = parse_machine_table(builtin_machine_text());
    if (auto* e = std::get_if<LoadError>(&machines)) stop(e->message);
    auto regex = parse_pattern_table(builtin_pattern_text());
    if (auto* e = std::get_if<LoadError>(&regex)) stop(e->message);
    auto* out = new ChemistryData{std::move(std::get<MachineTable>(machines)), std::move(std::get<RegexMap>(regex))};
    // Every transition must name a pattern that exists.
    for (const auto& [name, machine] : out->machines)
      for (const auto& [state, list] : machine.transitions)
        for (const Transition& t : list)
          if (!is_code_pattern(t.pattern) && !out->regex.count(t.pattern))
            stop("machine " + name + " state " + state + ": unknown pattern " + t.pattern);
    return out;
  }();
  return *data;
}

}  // namespace morvel::mhchem
