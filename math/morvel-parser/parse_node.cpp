#include "morvel-parser/parse_node.hpp"

#include <array>

namespace morvel {

NodeBox::NodeBox(ParseNode&& node) : p_(std::make_unique<ParseNode>(std::move(node))) {}
NodeBox::NodeBox(const ParseNode& node) : p_(std::make_unique<ParseNode>(node)) {}
NodeBox::NodeBox(const NodeBox& other)
    : p_(other.p_ ? std::make_unique<ParseNode>(*other.p_) : nullptr) {}
NodeBox& NodeBox::operator=(const NodeBox& other) {
  if (this != &other) p_ = other.p_ ? std::make_unique<ParseNode>(*other.p_) : nullptr;
  return *this;
}
NodeBox::~NodeBox() = default;

namespace {

constexpr std::array<std::string_view, std::variant_size_v<NodeVariant>> kWords = {
    "atom",       "mathord",     "textord",     "op-token",        "accent-token",
    "spacing",    "ordgroup",    "supsub",      "genfrac",         "sqrt",
    "accent",     "accentUnder", "op",          "operatorname",    "font",
    "text",       "color",       "color-token", "size",            "styling",
    "sizing",     "delimsizing", "leftright",   "leftright-right", "middle",
    "overline",   "underline",   "rule",        "kern",            "phantom",
    "vphantom",   "smash",       "mclass",      "array",           "environment",
    "cr",         "infix",       "internal",    "verb",            "href",
    "url",        "raw",         "hbox",        "horizBrace",      "enclose",
    "lap",        "mathchoice",  "raisebox",    "vcenter",         "xArrow",
    "pmb",        "tag",         "nonumber",    "html",            "htmlmathml",
    "cdArrow",    "proofTree"};

}  // namespace

Mode node_mode(const ParseNode& node) { return node.mode; }

std::string_view node_type_word(const ParseNode& node) { return kWords[node.value.index()]; }

int node_variant_number(const ParseNode& node) {
  const auto i = static_cast<int>(node.value.index());
  return i <= 54 ? i : i + 3;
}

ParseNode copy_node(const ParseNode& node) { return node; }

void drop_parse_node(ParseNode&& node) { ParseNode released(std::move(node)); }

bool is_symbol_node(const ParseNode& node) { return symbol_text(node) != nullptr; }

const std::string* symbol_text(const ParseNode& node) {
  if (auto* n = node.get_if<nodes::Atom>()) return &n->text;
  if (auto* n = node.get_if<nodes::MathOrd>()) return &n->text;
  if (auto* n = node.get_if<nodes::TextOrd>()) return &n->text;
  if (auto* n = node.get_if<nodes::OpToken>()) return &n->text;
  if (auto* n = node.get_if<nodes::AccentToken>()) return &n->text;
  if (auto* n = node.get_if<nodes::Spacing>()) return &n->text;
  return nullptr;
}

NodeList node_as_list(ParseNode node) {
  if (auto* g = node.get_if<nodes::OrdGroup>()) return std::move(g->body);
  NodeList out;
  out.push_back(std::move(node));
  return out;
}

}  // namespace morvel
