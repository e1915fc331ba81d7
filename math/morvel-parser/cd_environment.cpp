// Commutative diagrams written with @-directives.
#include "morvel-parser/environments.hpp"

#include <algorithm>

namespace morvel {

namespace {

bool is_space(const Token& t) { return t.text == " "; }

// Collects tokens from `pos` up to (not including) a token with text `stop`;
// `pos` ends just after that token, or at the end of the row.
TokenList take_until(const TokenList& row, std::size_t& pos, std::string_view stop) {
  TokenList out;
  while (pos < row.size() && row[pos].text != stop) out.push_back(row[pos++]);
  if (pos < row.size()) ++pos;
  return out;
}

}  // namespace

Expected<ParseNode> cd_environment(EnvironmentContext& ctx, NodeList, OptArgs) {
  Parser& p = ctx.parser;
  MacroExpander& ex = p.expander;
  TokenList raw;
  for (;;) {
    const Token& t = ex.future_token();
    if (t.text == "EOF" || t.text == "\\end") break;
    raw.push_back(ex.pop_token());
  }
  std::vector<TokenList> rows(1);
  for (auto& t : raw) {
    if (t.text == "\\\\" || t.text == "\\cr")
      rows.emplace_back();
    else
      rows.back().push_back(std::move(t));
  }
  if (rows.back().empty()) rows.pop_back();

  nodes::Array array;
  array.row_rules.emplace_back();
  for (const TokenList& row : rows) {
    if (std::all_of(row.begin(), row.end(), is_space)) continue;
    NodeList cells;
    std::size_t pos = 0;
    for (;;) {
      while (pos < row.size() && is_space(row[pos])) ++pos;
      if (pos >= row.size()) break;
      if (row[pos].text == "@") {
        if (pos + 1 >= row.size()) return make_error("Unexpected end of CD row after @");
        const std::string directive = row[pos + 1].text;
        pos += 2;
        nodes::CdArrow arrow;
        if (directive == ".") {
          arrow.arrow_kind = "none";
        } else if (directive == "=") {
          arrow.arrow_kind = "horiz_eq";
        } else if (directive == "|") {
          arrow.arrow_kind = "vert_eq";
        } else if (directive == ">" || directive == "<" || directive == "V" || directive == "A") {
          arrow.arrow_kind = directive == ">"   ? "right"
                             : directive == "<" ? "left"
                             : directive == "V" ? "down"
                                                : "up";
          TokenList first = take_until(row, pos, directive);
          TokenList second = take_until(row, pos, directive);
          MORVEL_TRY(ParseNode a, p.parse_label_tokens(std::move(first)));
          MORVEL_TRY(ParseNode b, p.parse_label_tokens(std::move(second)));
          arrow.first_label = NodeBox(std::move(a));
          arrow.second_label = NodeBox(std::move(b));
        } else {
          return make_error("Unknown CD directive: @" + directive);
        }
        cells.push_back(make_node(std::move(arrow), p.mode));
      } else {
        TokenList object;
        while (pos < row.size() && row[pos].text != "@") object.push_back(row[pos++]);
        MORVEL_TRY(ParseNode cell, p.parse_label_tokens(std::move(object)));
        cells.push_back(std::move(cell));
      }
    }
    const bool arrow_row =
        std::any_of(cells.begin(), cells.end(), [](const ParseNode& c) { return c.is<nodes::CdArrow>(); }) &&
        std::all_of(cells.begin(), cells.end(), [](const ParseNode& c) {
          if (c.is<nodes::CdArrow>()) return true;
          auto* g = c.get_if<nodes::OrdGroup>();
          return g && g->body.empty();
        });
    if (arrow_row) {
      NodeList arrows;
      for (auto& c : cells) {
        if (!c.is<nodes::CdArrow>()) continue;
        if (!arrows.empty()) arrows.push_back(make_node(nodes::OrdGroup{{}, std::nullopt}, p.mode));
        arrows.push_back(std::move(c));
      }
      cells = std::move(arrows);
    }
    if (cells.empty()) continue;
    array.body.push_back(std::move(cells));
    array.row_gaps.emplace_back();
    array.row_rules.emplace_back();
  }
  if (array.body.empty()) {
    array.body.emplace_back();
    array.row_rules.emplace_back();
  }
  array.column_spacing = "CD";
  array.arraystretch = 1.0;
  array.outer_margins = false;
  array.commutative_diagram = true;
  return make_node(std::move(array), ctx.mode);
}

}  // namespace morvel
