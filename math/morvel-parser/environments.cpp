// Array-like environments and the one reader of their bodies.
#include "morvel-parser/environments.hpp"

#include <algorithm>
#include <cstdlib>

namespace morvel {

namespace {

struct AutoTag {
  bool wanted;
};
using PendingTag = std::variant<AutoTag, NodeList>;

ParseNode empty_group(Mode mode) { return make_node(nodes::OrdGroup{{}, std::nullopt}, mode); }

Expected<std::vector<bool>> read_row_rules(Parser& p) {
  std::vector<bool> rules;
  MORVEL_CHECK(p.consume_spaces());
  MORVEL_TRY(Token t, p.fetch());
  if (t.text == "\\relax") {
    p.consume();
    MORVEL_CHECK(p.consume_spaces());
    MORVEL_TRY(t, p.fetch());
  }
  while (t.text == "\\hline" || t.text == "\\hdashline") {
    p.consume();
    rules.push_back(t.text == "\\hdashline");
    MORVEL_CHECK(p.consume_spaces());
    MORVEL_TRY(t, p.fetch());
  }
  return rules;
}

// The ordgroup that holds a cell's nodes, or nullptr.
NodeList* cell_body(ParseNode& cell) {
  if (auto* g = cell.get_if<nodes::OrdGroup>()) return &g->body;
  if (auto* s = cell.get_if<nodes::Styling>(); s && s->body.size() == 1)
    if (auto* g = s->body[0].get_if<nodes::OrdGroup>()) return &g->body;
  return nullptr;
}

Expected<PendingTag> read_row_tag(NodeList& cells, bool auto_number) {
  NodeList* body = cells.empty() ? nullptr : cell_body(cells.back());
  if (!body) return PendingTag(AutoTag{auto_number});
  std::vector<std::size_t> tags;
  std::vector<std::size_t> nonumbers;
  for (std::size_t i = 0; i < body->size(); ++i) {
    if ((*body)[i].is<nodes::Tag>()) tags.push_back(i);
    if ((*body)[i].is<nodes::NoNumber>()) nonumbers.push_back(i);
  }
  const std::size_t last = body->size() - 1;
  if (!nonumbers.empty()) {
    if (!tags.empty()) return make_error("Cannot use both \\tag and \\nonumber in the same row");
    if (nonumbers.size() > 1) return make_error("Multiple \\nonumber in a row");
    if (nonumbers[0] != last) return make_error("\\nonumber must appear at the end of the row");
    body->pop_back();
    return PendingTag(AutoTag{false});
  }
  if (!tags.empty()) {
    if (tags.size() > 1) return make_error("Multiple \\tag in a row");
    if (tags[0] != last) return make_error("\\tag must appear at the end of the row after the equation body");
    NodeList tag = std::move(body->back().as<nodes::Tag>().tag);
    body->pop_back();
    if (tag.empty()) return PendingTag(AutoTag{false});
    return PendingTag(std::move(tag));
  }
  return PendingTag(AutoTag{auto_number});
}

double arraystretch_from_macro(Parser& p) {
  const MacroDefinition* def = p.expander.find_macro("\\arraystretch");
  if (!def) return 1.0;
  std::string text;
  if (auto s = def->text()) {
    text = std::string(*s);
  } else if (auto* t = std::get_if<MacroTokens>(&def->value)) {
    for (auto it = t->tokens.rbegin(); it != t->tokens.rend(); ++it) text += it->text;
  }
  // A plain decimal number: sign, digits, point, exponent; nothing else.
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, digits = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, digits = true;
  }
  if (digits && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t e0 = j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    if (j > e0) i = j;
  }
  if (!digits || i != text.size()) return 1.0;
  return std::strtod(text.c_str(), nullptr);
}

bool is_cell_empty(const ParseNode& cell) {
  const auto& s = cell.as<nodes::Styling>();
  return s.body.size() == 1 && s.body[0].as<nodes::OrdGroup>().body.empty();
}

}  // namespace

Expected<ParseNode> parse_array(Parser& p, const ArrayOptions& options, std::uint8_t style) {
  MacroExpander& ex = p.expander;
  ex.begin_macro_group();
  if (!options.single_row) ex.define_macro("\\cr", MacroDefinition{std::string("\\\\\\relax")});
  const double stretch = options.arraystretch ? *options.arraystretch : arraystretch_from_macro(p);
  ex.begin_macro_group();

  nodes::Array array;
  std::vector<PendingTag> pending;
  MORVEL_TRY(std::vector<bool> first_rules, read_row_rules(p));
  array.row_rules.push_back(std::move(first_rules));
  const std::string break_text = options.single_row ? "\\end" : "\\\\";
  NodeList row;
  for (;;) {
    MORVEL_CHECK(p.raise_depth());
    MORVEL_TRY(NodeList cell_nodes, p.parse_expression(false, break_text));
    p.lower_depth();
    ex.end_macro_group();
    ex.begin_macro_group();
    NodeList styled;
    styled.push_back(make_node(nodes::OrdGroup{std::move(cell_nodes), std::nullopt}, p.mode));
    row.push_back(make_node(nodes::Styling{std::move(styled), style}, p.mode));
    MORVEL_TRY(Token t, p.fetch());
    if (t.text == "&") {
      if (options.max_cells_per_row && row.size() >= *options.max_cells_per_row)
        return make_error("Too many tab characters: &");
      p.consume();
    } else if (t.text == "\\\\") {
      p.consume();
      std::optional<Measurement> gap;
      if (ex.future_token().text != " ") {
        MORVEL_TRY(std::optional<ParseNode> size, p.parse_size_group(true));
        if (size && size->is<nodes::Size>()) gap = size->as<nodes::Size>().value;
      }
      MORVEL_TRY(PendingTag tag, read_row_tag(row, options.auto_number));
      array.row_gaps.push_back(std::move(gap));
      pending.push_back(std::move(tag));
      array.body.push_back(std::move(row));
      row = NodeList();
      MORVEL_TRY(std::vector<bool> rules, read_row_rules(p));
      array.row_rules.push_back(std::move(rules));
    } else if (t.text == "\\end") {
      break;
    } else {
      return make_error("Expected & or \\\\ or \\cr or \\end, got '" + t.text + "'");
    }
  }
  const bool last_empty = style <= 1 && is_cell_empty(row.back());
  MORVEL_TRY(PendingTag tag, read_row_tag(row, options.auto_number));
  pending.push_back(std::move(tag));
  array.body.push_back(std::move(row));
  if (last_empty && (array.body.size() > 1 || !options.keep_empty_single_row)) {
    array.body.pop_back();
    pending.pop_back();
  }
  if (array.row_rules.size() <= array.body.size()) array.row_rules.emplace_back();
  ex.end_macro_group();
  ex.end_macro_group();

  std::vector<RowTag> tags;
  bool any = false;
  for (auto& entry : pending) {
    if (auto* a = std::get_if<AutoTag>(&entry)) {
      if (options.auto_number && a->wanted) {
        ++p.equation_counter;
        NodeList number;
        number.push_back(make_node(nodes::MathOrd{"("}, Mode::math));
        number.push_back(make_node(nodes::MathOrd{std::to_string(p.equation_counter)}, Mode::math));
        number.push_back(make_node(nodes::MathOrd{")"}, Mode::math));
        tags.emplace_back(std::move(number));
        any = true;
      } else {
        tags.emplace_back(false);
      }
    } else {
      if (options.auto_number) ++p.equation_counter;
      tags.emplace_back(std::move(std::get<NodeList>(entry)));
      any = true;
    }
  }
  if (any) array.tags = std::move(tags);
  array.columns = options.columns;
  array.column_spacing = options.column_spacing;
  array.arraystretch = stretch;
  array.outer_margins = options.outer_margins;
  array.add_jot = options.add_jot;
  return make_node(std::move(array), p.mode);
}

namespace {

Expected<std::vector<ArrayColumn>> read_column_spec(const ParseNode& arg, const char* invalid, bool subarray) {
  std::vector<const ParseNode*> entries;
  if (is_symbol_node(arg)) {
    entries.push_back(&arg);
  } else if (auto* g = arg.get_if<nodes::OrdGroup>()) {
    for (const auto& e : g->body) entries.push_back(&e);
  } else {
    return make_error(invalid);
  }
  std::vector<ArrayColumn> columns;
  for (const ParseNode* e : entries) {
    const std::string* text = symbol_text(*e);
    if (!text) return make_error("Expected column alignment character");
    const std::string& c = *text;
    const bool column = c == "l" || c == "c" || (!subarray && c == "r");
    const bool separator = !subarray && (c == "|" || c == ":");
    if (!column && !separator) return make_error("Unknown column alignment: " + c);
    ArrayColumn col;
    col.align = c;
    col.is_separator = separator;
    columns.push_back(std::move(col));
  }
  return columns;
}

ArrayColumn column(const char* align, std::optional<double> before = std::nullopt,
                   std::optional<double> after = std::nullopt) {
  ArrayColumn c;
  c.align = align;
  c.gap_before = before;
  c.gap_after = after;
  return c;
}

ParseNode wrap_left_right(ParseNode array, std::string left, std::string right, Mode mode) {
  NodeList body;
  body.push_back(std::move(array));
  return make_node(nodes::LeftRight{std::move(body), std::move(left), std::move(right), std::nullopt}, mode);
}

Expected<ParseNode> array_environment(EnvironmentContext& ctx, NodeList args, OptArgs) {
  MORVEL_TRY(std::vector<ArrayColumn> columns,
             read_column_spec(args[0], "Invalid column alignment for array", false));
  ArrayOptions o;
  o.max_cells_per_row = columns.size();
  o.columns = std::move(columns);
  o.outer_margins = true;
  return parse_array(ctx.parser, o, ctx.env_name[0] == 'd' ? 0 : 1);
}

Expected<ParseNode> matrix_environment(EnvironmentContext& ctx, NodeList, OptArgs) {
  std::string base = ctx.env_name;
  base.erase(std::remove(base.begin(), base.end(), '*'), base.end());
  std::optional<std::pair<std::string, std::string>> delims;
  if (base == "pmatrix") delims = {{"(", ")"}};
  if (base == "bmatrix") delims = {{"[", "]"}};
  if (base == "Bmatrix") delims = {{"\\{", "\\}"}};
  if (base == "vmatrix") delims = {{"|", "|"}};
  if (base == "Vmatrix") delims = {{"\\Vert", "\\Vert"}};
  std::string align = "c";
  MacroExpander& ex = ctx.parser.expander;
  if (ctx.env_name.back() == '*') {
    ex.consume_spaces();
    if (ex.future_token().text == "[") {
      ex.pop_token();
      ex.consume_spaces();
      Token letter = ex.pop_token();
      if (letter.text != "l" && letter.text != "c" && letter.text != "r")
        return make_error("Expected l or c or r", letter.loc);
      ex.consume_spaces();
      Token close = ex.pop_token();
      if (close.text != "]") return make_error("Expected ]", close.loc);
      align = letter.text;
    }
  }
  ArrayOptions o;
  o.columns = std::vector<ArrayColumn>{column("c")};
  o.outer_margins = false;
  MORVEL_TRY(ParseNode node, parse_array(ctx.parser, o, 1));
  auto& array = node.as<nodes::Array>();
  std::size_t widest = 0;
  for (const auto& r : array.body) widest = std::max(widest, r.size());
  array.columns = std::vector<ArrayColumn>(widest, column(align.c_str()));
  if (!delims) return node;
  return wrap_left_right(std::move(node), delims->first, delims->second, ctx.mode);
}

Expected<ParseNode> cases_environment(EnvironmentContext& ctx, NodeList, OptArgs) {
  ArrayOptions o;
  o.arraystretch = 1.2;
  o.columns = std::vector<ArrayColumn>{column("l", 0.0, 1.0), column("l", 0.0, 0.0)};
  MORVEL_TRY(ParseNode node, parse_array(ctx.parser, o, ctx.env_name[0] == 'd' ? 0 : 1));
  const bool right = ctx.env_name.find('r') != std::string::npos;
  return wrap_left_right(std::move(node), right ? "." : "\\{", right ? "\\}" : ".", ctx.mode);
}

std::uint64_t pair_count(const NodeList& args) {
  if (args.empty()) return 0;
  auto* g = args[0].get_if<nodes::OrdGroup>();
  if (!g) return 0;
  std::string text;
  for (const auto& e : g->body)
    if (const std::string* t = symbol_text(e)) text += *t;
  std::string_view s = text;
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s.size() > 19) return 0;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

constexpr std::uint64_t kMaxAlignatPairs = 1000;

Expected<ParseNode> align_environment(EnvironmentContext& ctx, NodeList args, OptArgs) {
  const std::string& name = ctx.env_name;
  ArrayOptions o;
  o.column_spacing = name.find("at") != std::string::npos ? "alignat" : "align";
  if (name == "split") o.max_cells_per_row = 2;
  o.auto_number = name == "align" || name == "alignat";
  o.keep_empty_single_row = true;
  o.add_jot = true;
  // Two column records per pair are made up front: a count no formula needs
  // (a 28-byte formula can ask for billions) fails before any is made.
  const std::uint64_t count = pair_count(args);
  if (count > kMaxAlignatPairs)
    return make_error("Too many math columns: " + std::to_string(count) + " (at most " +
                      std::to_string(kMaxAlignatPairs) + ")");
  MORVEL_TRY(ParseNode node, parse_array(ctx.parser, o, 0));
  auto& array = node.as<nodes::Array>();
  std::size_t widest = 0;
  for (auto& row : array.body) {
    for (std::size_t i = 1; i < row.size(); i += 2) {
      auto& s = row[i].as<nodes::Styling>();
      if (!s.body.empty())
        if (auto* g = s.body[0].get_if<nodes::OrdGroup>()) g->body.insert(g->body.begin(), empty_group(ctx.mode));
    }
    if (count > 0 && row.size() / 2 > count)
      return make_error("Too many math in a row: expected " + std::to_string(count) + ", but got " +
                        std::to_string(row.size() / 2));
    widest = std::max(widest, row.size());
  }
  const std::size_t n = count > 0 ? static_cast<std::size_t>(2 * count) : widest;
  std::vector<ArrayColumn> columns;
  for (std::size_t j = 0; j < n; ++j)
    columns.push_back(column(j % 2 == 0 ? "r" : "l", (j % 2 == 0 && j >= 2 && count == 0) ? 1.0 : 0.0, 0.0));
  array.columns = std::move(columns);
  array.column_spacing = count > 0 ? "alignat" : "align";
  return node;
}

Expected<ParseNode> gather_environment(EnvironmentContext& ctx, NodeList, OptArgs) {
  ArrayOptions o;
  o.columns = std::vector<ArrayColumn>{column("c")};
  o.column_spacing = "gather";
  o.keep_empty_single_row = true;
  o.auto_number = ctx.env_name == "gather";
  o.add_jot = true;
  return parse_array(ctx.parser, o, 0);
}

Expected<ParseNode> equation_environment(EnvironmentContext& ctx, NodeList, OptArgs) {
  ArrayOptions o;
  o.max_cells_per_row = 1;
  o.single_row = true;
  o.keep_empty_single_row = true;
  o.auto_number = ctx.env_name == "equation";
  return parse_array(ctx.parser, o, 0);
}

Expected<ParseNode> smallmatrix_environment(EnvironmentContext& ctx, NodeList, OptArgs) {
  ArrayOptions o;
  o.arraystretch = 0.5;
  MORVEL_TRY(ParseNode node, parse_array(ctx.parser, o, 2));
  node.as<nodes::Array>().column_spacing = "small";
  return node;
}

Expected<ParseNode> subarray_environment(EnvironmentContext& ctx, NodeList args, OptArgs) {
  MORVEL_TRY(std::vector<ArrayColumn> columns,
             read_column_spec(args[0], "Invalid column alignment for subarray", true));
  if (columns.size() > 1) return make_error("{subarray} can contain only one column");
  ArrayOptions o;
  o.arraystretch = 0.5;
  o.columns = std::move(columns);
  o.outer_margins = false;
  MORVEL_TRY(ParseNode node, parse_array(ctx.parser, o, 2));
  const auto& body = node.as<nodes::Array>().body;
  if (!body.empty() && body[0].size() >= 2) return make_error("{subarray} can contain only one column");
  return node;
}

std::vector<std::string>& registration_order() {
  static std::vector<std::string> names;
  return names;
}

EnvironmentRegistry build_environment_registry() {
  EnvironmentRegistry r;
  auto def = [&r](std::vector<std::string> names, EnvironmentHandler handler, std::size_t num_args) {
    for (auto& n : names) {
      registration_order().push_back(n);
      r[n] = EnvironmentSpec{num_args, handler};
    }
  };
  def({"array", "darray"}, array_environment, 1);
  def({"matrix", "pmatrix", "bmatrix", "Bmatrix", "vmatrix", "Vmatrix", "matrix*", "pmatrix*", "bmatrix*",
       "Bmatrix*", "vmatrix*", "Vmatrix*"},
      matrix_environment, 0);
  def({"cases", "dcases", "rcases", "drcases"}, cases_environment, 0);
  def({"align", "align*", "aligned", "split"}, align_environment, 0);
  def({"gathered", "gather", "gather*"}, gather_environment, 0);
  def({"equation", "equation*"}, equation_environment, 0);
  def({"smallmatrix"}, smallmatrix_environment, 0);
  def({"alignat", "alignat*", "alignedat"}, align_environment, 1);
  def({"subarray"}, subarray_environment, 1);
  def({"CD"}, cd_environment, 0);
  def({"prooftree"}, prooftree_environment, 0);
  return r;
}

}  // namespace

const EnvironmentRegistry& environment_registry() {
  static const EnvironmentRegistry registry = build_environment_registry();
  return registry;
}

const EnvironmentSpec* lookup_environment(std::string_view name) {
  const auto& r = environment_registry();
  auto it = r.find(std::string(name));
  return it == r.end() ? nullptr : &it->second;
}

std::vector<std::string> environment_names() {
  environment_registry();
  return registration_order();
}

}  // namespace morvel
