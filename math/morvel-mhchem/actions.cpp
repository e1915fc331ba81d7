#include "morvel-mhchem/actions.hpp"

#include <cmath>

#include "base/unicode_text.hpp"
#include "base/utf.hpp"
#include "morvel-mhchem/driver.hpp"
#include "morvel-mhchem/patterns.hpp"

namespace morvel::mhchem {

namespace {

using Items = ChemResult<ChemList>;

std::optional<std::string> option_text(const ActionSpec& spec) {
  if (spec.option.kind == ActionOption::Kind::text) return spec.option.text;
  return std::nullopt;
}

ChemList one(ChemItem item) {
  ChemList out;
  out.push_back(std::move(item));
  return out;
}

void append(ChemList& to, ChemList from) {
  for (auto& item : from) to.push_back(std::move(item));
}

std::optional<Slot> appending_slot(std::string_view type) {
  if (type == "a=") return Slot::a;
  if (type == "b=") return Slot::b;
  if (type == "p=") return Slot::p;
  if (type == "o=") return Slot::o;
  if (type == "q=") return Slot::q;
  if (type == "d=") return Slot::d;
  if (type == "rm=") return Slot::rm;
  if (type == "text=") return Slot::text;
  return std::nullopt;
}

std::optional<Slot> setting_slot(std::string_view type) {
  if (type == "r=") return Slot::r;
  if (type == "rd=") return Slot::rd;
  if (type == "rdt=") return Slot::rdt;
  if (type == "rq=") return Slot::rq;
  if (type == "rqt=") return Slot::rqt;
  return std::nullopt;
}

Items fraction(const PatternMatch& match) {
  static const ChemRegex& re = fixed_regex("^([0-9]+|\\$[a-z]\\$|[a-z])\\/([0-9]+)(\\$[a-z]\\$|[a-z])?$");
  std::string text = match.match_text();
  ChemList out;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    out.push_back(ChemItem::of_text(text.substr(0, 1)));
    text.erase(0, 1);
  }
  auto m = re.search(text);
  if (!m) return ChemList{};
  const auto no_dollars = [](std::string s) {
    std::erase(s, '$');
    return s;
  };
  out.push_back(ChemItem::record("frac").with("p1", no_dollars(*m->groups[1])).with("p2", *m->groups[2]));
  if (m->groups[3]) out.push_back(ChemItem::record("tex-math").with("p1", no_dollars(*m->groups[3])));
  return out;
}

std::optional<Items> common_action(ChemRunner& runner, ChemBuffer& buffer, const PatternMatch& match,
                                   const ActionSpec& spec) {
  const std::string_view type = spec.type;
  if (auto slot = appending_slot(type)) {
    auto& s = buffer.at(*slot);
    if (!s) s.emplace();
    *s += match.match_text();
    return Items(ChemList{});
  }
  if (auto slot = setting_slot(type)) {
    buffer.at(*slot) = match.match_text();
    return Items(ChemList{});
  }
  if (type == "copy") return Items(one(ChemItem::of_text(match.match_text())));
  if (type == "rm") return Items(one(ChemItem::record("rm").with("p1", match.first_text().value_or(""))));
  if (type == "text") return runner.run(match.match_text(), "text");
  if (type == "{text}") {
    auto inner = runner.run(match.match_text(), "text");
    if (!inner) return inner;
    ChemList out = one(ChemItem::of_text("{"));
    append(out, std::move(*inner));
    out.push_back(ChemItem::of_text("}"));
    return Items(std::move(out));
  }
  if (type == "tex-math" || type == "tex-math tight" || type == "ce" || type == "9,9")
    return runner.run(match.match_text(), type);
  if (type == "1/2") return fraction(match);
  if (type == "bond")
    return Items(one(ChemItem::record("bond").with("kind_", option_text(spec).value_or(match.first_text().value_or("-")))));
  if (type == "operator")
    return Items(one(ChemItem::record("operator").with("kind_", option_text(spec).value_or(match.first_text().value_or("")))));
  if (type == "insert") return Items(one(ChemItem::record(option_text(spec).value_or(""))));
  if (type == "insert+p1")
    return Items(one(ChemItem::record(option_text(spec).value_or("")).with("p1", match.first_text().value_or(""))));
  if (type == "insert+p1+p2") {
    if (!match.is_list) return Items(ChemError::msg("insert+p1+p2"));
    if (match.texts.size() < 2) return Items(ChemError::msg("insert+p1+p2 short"));
    return Items(one(ChemItem::record(option_text(spec).value_or(""))
                         .with("p1", match.texts[0])
                         .with("p2", match.texts[1])));
  }
  if (type == "color0-output") {
    if (!match.is_list) return Items(ChemError::msg("color0-output"));
    return Items(one(ChemItem::record("color0").with("color", match.first_text().value_or(""))));
  }
  return std::nullopt;
}

// "output" of "ce"; entity_follows is its whole-number option.
Items ce_output(ChemRunner& runner, ChemBuffer& b, std::optional<long> entity_follows) {
  if (!b.empty(Slot::r)) {
    const auto label = [&](Slot text_slot, Slot type_slot) -> Items {
      const std::string type = b.text(type_slot);
      if (type == "T") return Items(one(ChemItem::record("text").with("p1", b.text(text_slot))));
      return runner.run(b.text(text_slot), type == "M" ? "tex-math" : "ce");
    };
    auto rd = label(Slot::rd, Slot::rdt);
    if (!rd) return rd;
    auto rq = label(Slot::rq, Slot::rqt);
    if (!rq) return rq;
    const std::string r = b.text(Slot::r);
    b.clear_slots();
    return Items(one(ChemItem::record("arrow").with("r", r).with_list("rd", std::move(*rd)).with_list("rq", std::move(*rq))));
  }
  const bool nothing = b.empty(Slot::a) && b.empty(Slot::b) && b.empty(Slot::p) && b.empty(Slot::o) &&
                       b.empty(Slot::q) && b.empty(Slot::d);
  if (nothing && !entity_follows) {
    b.clear_slots();
    return Items(ChemList{});
  }
  ChemList out;
  if (b.sb) out.push_back(ChemItem::record("entitySkip"));
  if (b.empty(Slot::o) && b.empty(Slot::b) && b.empty(Slot::p) && b.empty(Slot::q) && b.empty(Slot::d) &&
      entity_follows != 2) {
    b.at(Slot::o) = b.take(Slot::a);
  } else if (b.empty(Slot::o) && b.empty(Slot::q) && b.empty(Slot::d) && (!b.empty(Slot::b) || !b.empty(Slot::p))) {
    b.at(Slot::o) = b.take(Slot::a);
    b.at(Slot::d) = b.take(Slot::b);
    b.at(Slot::q) = b.take(Slot::p);
  } else if (!b.empty(Slot::o) && b.text(Slot::dType) == "kv") {
    auto m = match_pattern(runner.regex(), "d-oxidation$", b.text(Slot::d));
    if (m && *m) {
      b.at(Slot::dType) = "oxidation";
    } else if (b.empty(Slot::q)) {
      b.at(Slot::dType).reset();
    }
  }
  ChemItem five = ChemItem::record("chemfive");
  const std::pair<const char*, Slot> parts[] = {{"a", Slot::a}, {"b", Slot::b}, {"p", Slot::p},
                                                {"o", Slot::o}, {"q", Slot::q}, {"d", Slot::d}};
  static constexpr const char* kMachines[] = {"a", "bd", "pq", "o", "pq", "bd"};
  for (std::size_t i = 0; i < std::size(parts); ++i) {
    std::string_view machine = kMachines[i];
    if (parts[i].second == Slot::d && b.text(Slot::dType) == "oxidation") machine = "oxidation";
    auto items = runner.run(b.text(parts[i].second), machine);
    if (!items) return items;
    five.with_list(parts[i].first, std::move(*items));
  }
  if (b.at(Slot::dType)) five.with("dType", *b.at(Slot::dType));
  out.push_back(std::move(five));
  b.clear_slots();
  return Items(std::move(out));
}

std::optional<long> whole_number(const ActionSpec& spec) {
  if (spec.option.kind != ActionOption::Kind::number) return std::nullopt;
  const double n = spec.option.number;
  if (std::trunc(n) != n || std::fabs(n) > 1e9) return std::nullopt;
  return static_cast<long>(n);
}

std::string trim_end(std::string_view s) {
  std::vector<char32_t> cps = base::decodeUtf8(s);
  while (!cps.empty() && base::isWhiteSpace(cps.back())) cps.pop_back();
  std::string out;
  for (char32_t c : cps) base::appendUtf8(out, c);
  return out;
}

Items two_part(ChemRunner& runner, const PatternMatch& match, const char* type, const char* not_list,
               const char* too_short) {
  if (!match.is_list) return ChemError::msg(not_list);
  if (match.texts.size() < 2) return ChemError::msg(too_short);
  auto p1 = runner.run(match.texts[0], "ce");
  if (!p1) return p1;
  auto p2 = runner.run(match.texts[1], "ce");
  if (!p2) return p2;
  return one(ChemItem::record(type).with_list("p1", std::move(*p1)).with_list("p2", std::move(*p2)));
}

bool matches(ChemRunner& runner, std::string_view pattern, std::string_view text, bool whole = false) {
  auto m = match_pattern(runner.regex(), pattern, text);
  return m && *m && (!whole || (*m)->remainder.empty());
}

std::optional<Items> ce_action(ChemRunner& runner, ChemBuffer& b, const PatternMatch& match,
                               const ActionSpec& spec) {
  const std::string_view type = spec.type;
  if (type == "output") return ce_output(runner, b, whole_number(spec));
  if (type == "d= kv") {
    b.at(Slot::d) = match.match_text();
    b.at(Slot::dType) = "kv";
    return Items(ChemList{});
  }
  if (type == "comma") {
    const std::string text = match.match_text();
    const std::string cut = trim_end(text);
    const bool was_cut = cut.size() != text.size();
    return Items(one(ChemItem::record(was_cut && b.parenthesis_level == 0 ? "comma enumeration L"
                                                                           : "comma enumeration M")
                         .with("p1", cut)));
  }
  if (type == "a to o") {
    b.at(Slot::o) = b.take(Slot::a);
    return Items(ChemList{});
  }
  if (type == "sb=true" || type == "sb=false") {
    b.sb = type == "sb=true";
    return Items(ChemList{});
  }
  if (type == "parenthesisLevel++" || type == "parenthesisLevel--") {
    b.parenthesis_level += type == "parenthesisLevel++" ? 1 : -1;
    return Items(ChemList{});
  }
  if (type == "beginsWithBond=true" || type == "beginsWithBond=false") {
    b.begins_with_bond = type == "beginsWithBond=true";
    return Items(ChemList{});
  }
  if (type == "o after d") {
    static const ChemRegex& digits = fixed_regex("^[0-9]+$");
    Items out = ChemList{};
    if (digits.search(b.text(Slot::d))) {
      const std::string moved = b.text(Slot::d);
      b.at(Slot::d).reset();
      out = ce_output(runner, b, std::nullopt);
      b.at(Slot::b) = moved;
    } else {
      out = ce_output(runner, b, std::nullopt);
    }
    if (!out) return out;
    auto& o = b.at(Slot::o);
    if (!o) o.emplace();
    *o += match.match_text();
    return out;
  }
  if (type == "- after o/d") {
    const bool after_d = spec.option.kind == ActionOption::Kind::boolean && spec.option.boolean;
    const std::string m = match.match_text();
    const std::string t = b.text(Slot::o);
    auto orbital = match_pattern(runner.regex(), "orbital", t);
    const bool is_orbital = orbital && *orbital;
    const bool greek = matches(runner, "one lowercase greek letter $", t);
    const bool latin = matches(runner, "one lowercase latin letter $", t);
    const bool dollar_latin = matches(runner, "$one lowercase latin letter$ $", t);
    const bool hyphen =
        m == "-" && ((is_orbital && (*orbital)->remainder.empty()) || greek || latin || dollar_latin);
    if (hyphen) {
      if (b.empty(Slot::a) && b.empty(Slot::b) && b.empty(Slot::p) && b.empty(Slot::d) && b.empty(Slot::q) &&
          !is_orbital && latin)
        b.at(Slot::o) = "$" + t + "$";
      auto out = ce_output(runner, b, std::nullopt);
      if (out) out->push_back(ChemItem::record("hyphen"));
      return out;
    }
    if (after_d && matches(runner, "digits", b.text(Slot::d), true)) {
      auto& d = b.at(Slot::d);
      if (!d) d.emplace();
      *d += m;
      return ce_output(runner, b, std::nullopt);
    }
    auto out = ce_output(runner, b, std::nullopt);
    if (out) out->push_back(ChemItem::record("bond").with("kind_", "-"));
    return out;
  }
  if (type == "charge or bond") {
    if (b.begins_with_bond) {
      auto out = ce_output(runner, b, std::nullopt);
      if (out) out->push_back(ChemItem::record("bond").with("kind_", "-"));
      return out;
    }
    b.at(Slot::d) = match.match_text();
    return Items(ChemList{});
  }
  if (type == "state of aggregation") {
    auto inner = runner.run(match.match_text(), "o");
    if (!inner) return inner;
    return Items(one(ChemItem::record("state of aggregation").with_list("p1", std::move(*inner))));
  }
  if (type == "oxidation-output") {
    auto inner = runner.run(match.match_text(), "oxidation");
    if (!inner) return inner;
    ChemList out = one(ChemItem::of_text("{"));
    append(out, std::move(*inner));
    out.push_back(ChemItem::of_text("}"));
    return Items(std::move(out));
  }
  if (type == "frac-output") return two_part(runner, match, "frac-ce", "frac-output", "frac-output len");
  if (type == "overset-output") return two_part(runner, match, "overset", "two-arg output", "two-arg len");
  if (type == "underset-output") return two_part(runner, match, "underset", "two-arg output", "two-arg len");
  if (type == "underbrace-output") return two_part(runner, match, "underbrace", "two-arg output", "two-arg len");
  if (type == "color-output") {
    if (!match.is_list) return Items(ChemError::msg("color-output"));
    if (match.texts.size() < 2) return Items(ChemError::msg("color-output len"));
    auto inner = runner.run(match.texts[1], "ce");
    if (!inner) return inner;
    return Items(one(ChemItem::record("color").with("color1", match.texts[0]).with_list("color2", std::move(*inner))));
  }
  return std::nullopt;
}

std::optional<Items> formula_part_action(ChemRunner& runner, std::string_view machine, ChemBuffer& b,
                                         const PatternMatch& match, const ActionSpec& spec) {
  const std::string_view type = spec.type;
  if (machine == "pq" && type == "state of aggregation") {
    auto inner = runner.run(match.match_text(), "o");
    if (!inner) return inner;
    return Items(one(ChemItem::record("state of aggregation subscript").with_list("p1", std::move(*inner))));
  }
  if ((machine == "pq" || machine == "bd") && type == "color-output") {
    if (!match.is_list || match.texts.size() < 2) return Items(ChemError::msg("color bd/pq"));
    auto inner = runner.run(match.texts[1], machine);
    if (!inner) return inner;
    return Items(one(ChemItem::record("color").with("color1", match.texts[0]).with_list("color2", std::move(*inner))));
  }
  if (machine == "text" && type == "output") {
    auto text = b.take(Slot::text);
    if (!text) return Items(ChemList{});
    b.reset();
    return Items(one(ChemItem::record("text").with("p1", std::move(*text))));
  }
  if ((machine == "tex-math" || machine == "tex-math tight") && type == "output") {
    auto o = b.take(Slot::o);
    if (!o) return Items(ChemList{});
    b.reset();
    return Items(one(ChemItem::record("tex-math").with("p1", std::move(*o))));
  }
  if (machine == "tex-math tight" && type == "tight operator") {
    b.at(Slot::o) = b.text(Slot::o) + "{" + match.first_text().value_or("") + "}";
    return Items(ChemList{});
  }
  if (machine == "oxidation" && type == "roman-numeral")
    return Items(one(ChemItem::record("roman numeral").with("p1", match.first_text().value_or(""))));
  return std::nullopt;
}

}  // namespace

ChemResult<ChemList> run_action(ChemRunner& runner, std::string_view machine, ChemBuffer& buffer,
                                const PatternMatch& match, const ActionSpec& spec) {
  std::optional<Items> local;
  if (machine == "ce")
    local = ce_action(runner, buffer, match, spec);
  else if (machine == "pu" || machine == "pu-2" || machine == "pu-9,9" || machine == "9,9")
    local = run_unit_action(runner, machine, buffer, match, spec);
  else
    local = formula_part_action(runner, machine, buffer, match, spec);
  if (local) return std::move(*local);
  if (auto common = common_action(runner, buffer, match, spec)) return std::move(*common);
  return ChemError::msg("mhchem bug A: " + std::string(machine) + " / " + spec.type);
}

}  // namespace morvel::mhchem
