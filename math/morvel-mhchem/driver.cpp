#include "morvel-mhchem/driver.hpp"

#include <unicode/uchar.h>

#include "base/unicode_text.hpp"
#include "base/utf.hpp"
#include "morvel-mhchem/actions.hpp"
#include "morvel-mhchem/buffer.hpp"
#include "morvel-mhchem/patterns.hpp"
#include "morvel-mhchem/texify.hpp"
#include "morvel-parser/mhchem_bridge.hpp"

namespace morvel::mhchem {

namespace {

constexpr int kWatchdog = 10;

ChemError bug_u() { return ChemError::msg("mhchem bug U"); }

bool is_action(const Transition& t, std::initializer_list<std::string_view> types) {
  if (t.task.revisit || t.task.to_continue || t.task.actions.size() != types.size()) return false;
  std::size_t i = 0;
  for (std::string_view type : types)
    if (t.task.actions[i++].type != type) return false;
  return true;
}

// A state that appends every character to one buffer slot until the text ends (the
// denominator of a unit, "q"): it outputs on the end, or on a last lone space, and
// otherwise appends each braced group or character and stays. Its transition, when
// the state is such a one; the machine then takes everything but a trailing space
// in one step, as it would one character at a time. Stepping through a long
// remainder character by character at every nested level made a long \pu body cost
// the square of its length.
const Transition* absorbing_transition(const std::vector<Transition>& list, const std::string& state) {
  if (list.size() != 4 || list[0].pattern != "empty" || list[1].pattern != "space$" || list[2].pattern != "{...}" ||
      list[3].pattern != "else")
    return nullptr;
  if (!is_action(list[0], {"output"}) || !is_action(list[1], {"output", "space"})) return nullptr;
  const std::string& type = list[3].task.actions.size() == 1 ? list[3].task.actions[0].type : std::string();
  if (type.empty() || type.back() != '=' || !is_action(list[2], {type}) || !is_action(list[3], {type})) return nullptr;
  if (list[2].task.next_state != state || list[3].task.next_state != state) return nullptr;
  return &list[3];
}

// Where the trailing white-space character of `text` starts, or its end when it has none.
std::size_t before_trailing_space(std::string_view text) {
  std::size_t i = text.size();
  while (i > 0 && (static_cast<unsigned char>(text[i - 1]) & 0xC0) == 0x80) --i;
  if (i == 0) return text.size();
  const auto last = base::decodeUtf8(text.substr(i - 1));
  return !last.empty() && u_hasBinaryProperty(static_cast<UChar32>(last.front()), UCHAR_WHITE_SPACE) ? i - 1
                                                                                                      : text.size();
}

}  // namespace

std::string normalize_chem_input(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (char32_t c : base::decodeUtf8(input)) {
    switch (c) {
      case U'\n':
        out += ' ';
        break;
      case U'\u2010':
      case U'\u2013':
      case U'\u2014':
      case U'\u2212':
        out += '-';
        break;
      case U'\u2026':
        out += "...";
        break;
      default:
        base::appendUtf8(out, c);
    }
  }
  return out;
}

ChemResult<ChemList> ChemRunner::run(std::string_view input, std::string_view machine_name) {
  if (input.empty()) return ChemList{};
  if (depth_ >= kMaxRunNesting) return ChemError::msg(kRunNestingMessage);
  struct Nest {
    int& depth;
    explicit Nest(int& d) : depth(d) { ++depth; }
    ~Nest() { --depth; }
  } nest{depth_};

  const std::string normalized = normalize_chem_input(input);
  std::string_view text = normalized;  // what remains: a tail of `normalized`
  auto machine_it = machines_.find(std::string(machine_name));
  if (machine_it == machines_.end()) return ChemError::msg("unknown state machine " + std::string(machine_name));
  const MachineDef& machine = machine_it->second;

  std::string state = "0";
  ChemBuffer buffer;
  ChemList output;
  int watchdog = kWatchdog;
  for (;;) {
    auto list_it = machine.transitions.find(state);
    if (list_it == machine.transitions.end()) list_it = machine.transitions.find("*");
    if (list_it == machine.transitions.end()) return ChemError::msg("no transitions for state " + state);
    const std::vector<Transition>& list = list_it->second;
    if (list.empty()) return bug_u();
    if (const Transition* absorb = text.size() > 1 ? absorbing_transition(list, state) : nullptr) {
      const std::size_t cut = before_trailing_space(text);
      if (cut > 0) {
        const PatternMatch match = PatternMatch::of_text(std::string(text.substr(0, cut)), text.substr(cut));
        auto items = run_action(*this, machine_name, buffer, match, absorb->task.actions[0]);
        if (!items) return std::move(items).error();
        for (auto& item : *items) output.push_back(std::move(item));
        text = match.remainder;
        watchdog = kWatchdog;
        continue;
      }
    }

    bool matched = false;
    bool replaced = false;
    for (const Transition& t : list) {
      auto m = match_pattern(regex_, t.pattern, text);
      if (!m) return std::move(m).error();
      if (!*m) continue;
      matched = true;
      const PatternMatch& match = **m;
      for (const ActionSpec& spec : t.task.actions) {
        auto items = run_action(*this, machine_name, buffer, match, spec);
        if (!items) return std::move(items).error();
        for (auto& item : *items) output.push_back(std::move(item));
      }
      if (t.task.next_state) state = *t.task.next_state;
      if (text.empty()) return output;
      if (!t.task.revisit) {
        text = match.remainder;
        replaced = true;
      }
      if (!t.task.to_continue) break;
    }
    if (!matched) return bug_u();
    if (replaced) {
      watchdog = kWatchdog;
    } else if (--watchdog <= 0) {
      return bug_u();
    }
  }
}

ChemResult<std::string> mhchem_to_tex(std::string_view input, std::string_view mode) {
  const ChemistryData& data = load_chemistry_data();
  if (mode != "ce" && mode != "pu")
    return ChemError::msg("unknown mhchem mode (expected ce|pu): " + std::string(mode));
  const std::string trimmed = base::trimWhiteSpace(input);
  ChemRunner runner(data.machines, data.regex);
  auto items = runner.run(trimmed, mode);
  if (!items) return std::move(items).error();
  return texify(*items, false);
}

}  // namespace morvel::mhchem

namespace morvel {

ChemOutcome run_chemistry_driver(std::string_view kind, std::string_view text) {
  ChemOutcome out;
  auto tex = mhchem::mhchem_to_tex(text, kind);
  if (tex) {
    out.ok = true;
    out.tex = std::move(*tex);
  } else {
    out.unbalanced_brace = tex.error().unbalanced_braces;
    out.message = tex.error().message;
  }
  return out;
}

}  // namespace morvel
