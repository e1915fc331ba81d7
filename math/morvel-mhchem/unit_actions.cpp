// The local actions of the unit machines ("pu", "pu-2", "pu-9,9") and of "9,9".
#include "base/unicode_text.hpp"
#include "morvel-mhchem/actions.hpp"
#include "morvel-mhchem/driver.hpp"
#include "morvel-mhchem/patterns.hpp"

namespace morvel::mhchem {

namespace {

using Items = ChemResult<ChemList>;

ChemList one(ChemItem item) {
  ChemList out;
  out.push_back(std::move(item));
  return out;
}

bool append_run(ChemRunner& runner, ChemList& out, std::string_view text, std::string_view machine,
                std::optional<ChemError>& error) {
  auto items = runner.run(text, machine);
  if (!items) {
    error = std::move(items).error();
    return false;
  }
  for (auto& item : *items) out.push_back(std::move(item));
  return true;
}

void append_sign(ChemList& out, const std::string& sign) {
  if (sign.empty()) return;
  out.push_back(ChemItem::of_text(sign == "+-" || sign == "+/-" ? "\\pm " : sign));
}

// The text inside one brace group that spans the whole input, if it is one.
std::optional<std::string> unbraced(ChemRunner& runner, const std::string& text) {
  auto m = match_pattern(runner.regex(), "{(...)}", text);
  if (m && *m && !(*m)->is_list && (*m)->remainder.empty()) return (*m)->texts.front();
  return std::nullopt;
}

std::string degrees(std::string text) {
  static const ChemRegex& celsius = fixed_regex("\\x{00B0}C|\\^oC|\\^\\{o\\}C");
  static const ChemRegex& fahrenheit = fixed_regex("\\x{00B0}F|\\^oF|\\^\\{o\\}F");
  text = celsius.replace_all(text, "{}^{\\circ}C");
  return fahrenheit.replace_all(text, "{}^{\\circ}F");
}

Items pu_output(ChemRunner& runner, ChemBuffer& b) {
  std::string d = b.text(Slot::d);
  std::string q = b.text(Slot::q);
  if (auto inner = unbraced(runner, d)) d = *inner;
  if (auto inner = unbraced(runner, q)) q = *inner;
  d = degrees(std::move(d));
  q = degrees(std::move(q));
  ChemList out;
  std::optional<ChemError> error;
  if (!q.empty()) {
    ChemList top, bottom;
    if (!append_run(runner, top, d, "pu", error) || !append_run(runner, bottom, q, "pu", error)) return *error;
    if (b.text(Slot::o) == "//") {
      out.push_back(ChemItem::record("pu-frac").with_list("p1", std::move(top)).with_list("p2", std::move(bottom)));
    } else {
      const bool wide = top.size() > 1 || bottom.size() > 1;
      for (auto& item : top) out.push_back(std::move(item));
      out.push_back(ChemItem::record(wide ? " / " : "/"));
      for (auto& item : bottom) out.push_back(std::move(item));
    }
  } else if (!append_run(runner, out, d, "pu-2", error)) {
    return *error;
  }
  b.reset();
  return out;
}

Items pu2_output(ChemRunner& runner, ChemBuffer& b) {
  auto rm = b.take(Slot::rm);
  if (!rm) {
    b.reset();
    return ChemList{};
  }
  ChemList out;
  auto m = match_pattern(runner.regex(), "{(...)}", *rm);
  if (m && *m && (*m)->remainder.empty()) {
    if (!(*m)->is_list) {
      auto inner = runner.run((*m)->texts.front(), "pu");
      if (!inner) return inner;
      out = std::move(*inner);
    }
  } else {
    out = one(ChemItem::record("rm").with("p1", *rm));
  }
  b.reset();
  return out;
}

Items enumber(ChemRunner& runner, const PatternMatch& match) {
  if (!match.is_list) return ChemList{};
  const auto part = [&](std::size_t i) -> std::optional<std::string> {
    if (i < match.texts.size()) return match.texts[i];
    return std::nullopt;
  };
  ChemList out;
  std::optional<ChemError> error;
  append_sign(out, part(0).value_or(""));
  if (auto digits = part(1); digits && !digits->empty()) {
    if (!append_run(runner, out, *digits, "pu-9,9", error)) return *error;
    if (auto uncertainty = part(2); uncertainty && !uncertainty->empty()) {
      if (uncertainty->find_first_of(",.") != std::string::npos) {
        if (!append_run(runner, out, *uncertainty, "pu-9,9", error)) return *error;
      } else {
        out.push_back(ChemItem::of_text(*uncertainty));
      }
    }
    std::string e = base::trimWhiteSpace(part(4).value_or(""));
    if (e.empty()) e = base::trimWhiteSpace(part(3).value_or(""));
    if (!e.empty()) out.push_back(ChemItem::record(e == "e" || e[0] == '*' ? "cdot" : "times"));
  }
  if (auto exponent = part(5); exponent && !exponent->empty()) out.push_back(ChemItem::of_text("10^{" + *exponent + "}"));
  return out;
}

Items number_power(ChemRunner& runner, const PatternMatch& match) {
  if (!match.is_list) return ChemList{};
  ChemList out;
  std::optional<ChemError> error;
  append_sign(out, match.texts.empty() ? std::string() : match.texts[0]);
  if (match.texts.size() > 1) {
    if (!append_run(runner, out, match.texts[1], "pu-9,9", error)) return *error;
    if (match.texts.size() > 2) out.push_back(ChemItem::of_text("^{" + match.texts[2] + "}"));
  }
  return out;
}

// Digits in groups of three around a decimal mark; from_end groups the
// integer part (the short group first), otherwise the fraction.
Items grouped_digits(ChemBuffer& b, bool from_end) {
  const std::string text = b.take(Slot::text).value_or("");
  ChemList out;
  if (text.size() > 4) {
    const std::size_t head = from_end ? (text.size() % 3 == 0 ? 3 : text.size() % 3) : 3;
    std::size_t at = 0;
    for (std::size_t len = head; at < text.size(); len = 3) {
      if (at > 0) out.push_back(ChemItem::record("1000 separator"));
      out.push_back(ChemItem::of_text(text.substr(at, len)));
      at += len;
    }
  } else {
    out.push_back(ChemItem::of_text(text));
  }
  b.reset();
  return out;
}

}  // namespace

std::optional<ChemResult<ChemList>> run_unit_action(ChemRunner& runner, std::string_view machine,
                                                    ChemBuffer& buffer, const PatternMatch& match,
                                                    const ActionSpec& spec) {
  const std::string_view type = spec.type;
  if (machine == "pu") {
    if (type == "output") return pu_output(runner, buffer);
    if (type == "enumber") return enumber(runner, match);
    if (type == "number^") return number_power(runner, match);
    if (type == "space") return Items(one(ChemItem::record("pu-space-1")));
  } else if (machine == "pu-2") {
    if (type == "output") return pu2_output(runner, buffer);
    if (type == "cdot") return Items(one(ChemItem::record("tight cdot")));
    if (type == "^(-1)") {
      buffer.at(Slot::rm) = buffer.text(Slot::rm) + "^{" + match.first_text().value_or("") + "}";
      return Items(ChemList{});
    }
    if (type == "space") return Items(one(ChemItem::record("pu-space-2")));
  } else if (machine == "pu-9,9") {
    if (type == "output-0") return grouped_digits(buffer, true);
    if (type == "output-o") return grouped_digits(buffer, false);
    if (type == "comma") return Items(one(ChemItem::record("commaDecimal")));
  } else if (machine == "9,9") {
    if (type == "comma") return Items(one(ChemItem::record("commaDecimal")));
  }
  return std::nullopt;
}

}  // namespace morvel::mhchem
