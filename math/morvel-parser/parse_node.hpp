#pragma once
// The parse tree of one formula: a plain value that owns all its children.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "morvel-lexer/token.hpp"
#include "morvel-font/symbols.hpp"

namespace morvel {

struct ParseNode;
using NodeList = std::vector<ParseNode>;

// One owned child node, possibly absent; copying copies the whole subtree.
class NodeBox {
 public:
  NodeBox() = default;
  NodeBox(ParseNode&& node);
  NodeBox(const ParseNode& node);
  NodeBox(const NodeBox& other);
  NodeBox(NodeBox&&) noexcept = default;
  NodeBox& operator=(const NodeBox& other);
  NodeBox& operator=(NodeBox&&) noexcept = default;
  ~NodeBox();

  explicit operator bool() const { return static_cast<bool>(p_); }
  bool has_value() const { return static_cast<bool>(p_); }
  ParseNode& operator*() const { return *p_; }
  ParseNode* operator->() const { return p_.get(); }
  ParseNode* get() const { return p_.get(); }
  void reset() { p_.reset(); }

 private:
  std::unique_ptr<ParseNode> p_;
};

struct Measurement {
  double number = 0;
  std::string unit;
  bool operator==(const Measurement&) const = default;
};

struct ParseError {
  std::string message;
  std::optional<SourceLocation> loc;
};

struct ArrayColumn {
  std::optional<double> gap_before;
  std::optional<double> gap_after;
  std::optional<std::string> align;
  bool is_separator = false;
};

// Automatic number wanted (true) or not (false), or an explicit tag.
using RowTag = std::variant<bool, NodeList>;

struct ProofItem {
  NodeList conclusion;
  std::vector<ProofItem> premises;
  std::optional<NodeList> left_label;
  std::optional<NodeList> right_label;
  bool root_at_top = false;
  std::uint8_t line_style = 0;  // solid 0, dashed 1, none 2
};

namespace nodes {

struct Atom { std::string text; AtomGroup family{}; };
struct MathOrd { std::string text; };
struct TextOrd { std::string text; };
struct OpToken { std::string text; };
struct AccentToken { std::string text; };
struct Spacing { std::string text; };
struct OrdGroup { NodeList body; std::optional<bool> semisimple; };
struct SupSub { NodeBox base; NodeBox sup; NodeBox sub; };
struct GenFrac {
  NodeBox numer; NodeBox denom; bool has_bar_line = false; bool continued = false;
  std::optional<std::string> left_delim; std::optional<std::string> right_delim;
  std::optional<Measurement> bar_size;
};
struct Sqrt { NodeBox body; NodeBox index; };
struct Accent { std::string label; NodeBox base; bool is_stretchy = false; bool is_shifty = false; };
struct AccentUnder { std::string label; NodeBox base; bool is_stretchy = false; bool is_shifty = false; };
struct Op {
  std::optional<std::string> name; std::optional<NodeList> body; bool limits = false;
  bool symbol = false; std::optional<bool> always_handle_scripts; std::optional<bool> suppress_base_shift;
};
struct OperatorName { NodeList body; bool always_handle_scripts = false; bool limits = false; };
struct Font { std::string font; NodeBox body; };
struct Text { NodeList body; std::optional<std::string> font; };
struct Color { std::string color; NodeList body; };
struct ColorToken { std::string color; };
struct Size { Measurement value; bool is_blank = false; };
struct Styling { NodeList body; std::uint8_t style = 0; };
struct Sizing { NodeList body; std::uint8_t size = 6; };
struct DelimSizing { std::string delim; std::string mclass; std::uint8_t size = 1; };
struct LeftRight { NodeList body; std::string left; std::string right; std::optional<std::string> right_color; };
struct LeftRightRight { std::string delim; std::optional<std::string> color; };
struct Middle { std::string delim; };
struct Overline { NodeBox body; };
struct Underline { NodeBox body; };
struct Rule { Measurement width; Measurement height; std::optional<Measurement> shift; };
struct Kern { Measurement dimension; };
struct Phantom { NodeList body; };
struct VPhantom { NodeBox body; };
struct Smash { NodeBox body; bool smash_height = false; bool smash_depth = false; };
struct MClass { std::string mclass; NodeList body; bool is_character_box = false; };
struct Array {
  std::vector<NodeList> body;
  std::vector<std::optional<Measurement>> row_gaps;
  std::vector<std::vector<bool>> row_rules;  // true: dashed
  std::optional<std::vector<ArrayColumn>> columns;
  std::optional<std::string> column_spacing;
  std::optional<std::vector<RowTag>> tags;
  double arraystretch = 1.0;
  std::optional<bool> outer_margins;
  std::optional<bool> add_jot;
  std::optional<bool> commutative_diagram;
};
struct Environment { std::string name; NodeBox name_group; };
struct Cr { bool new_line = true; std::optional<Measurement> size; };
struct Infix { std::string replace_with; std::optional<Measurement> size; };
struct Internal {};
struct Verb { std::string body; bool star = false; };
struct Href { std::string href; NodeList body; };
struct Url { std::string url; };
struct Raw { std::string string; };
struct HBox { NodeList body; };
struct HorizBrace { std::string label; NodeBox base; bool is_over = false; };
struct Enclose {
  std::string label; std::optional<std::string> background_color;
  std::optional<std::string> border_color; NodeBox body;
};
struct Lap { std::string alignment; NodeBox body; };
struct MathChoice { NodeList display; NodeList text; NodeList script; NodeList scriptscript; };
struct RaiseBox { Measurement dy; NodeBox body; };
struct VCenter { NodeBox body; };
struct XArrow { std::string label; NodeBox body; NodeBox below; };
struct Pmb { std::string mclass; NodeList body; };
struct Tag { NodeList body; NodeList tag; };
struct NoNumber {};
struct Html { std::map<std::string, std::string> attributes; NodeList body; };
struct HtmlMathMl { NodeList html; NodeList mathml; };
struct CdArrow { std::string arrow_kind; NodeBox first_label; NodeBox second_label; };
struct ProofTree { ProofItem tree; };

}  // namespace nodes

// Declaration order is the variant numbering 0..54, 58, 59.
using NodeVariant = std::variant<
    nodes::Atom, nodes::MathOrd, nodes::TextOrd, nodes::OpToken, nodes::AccentToken,
    nodes::Spacing, nodes::OrdGroup, nodes::SupSub, nodes::GenFrac, nodes::Sqrt,
    nodes::Accent, nodes::AccentUnder, nodes::Op, nodes::OperatorName, nodes::Font,
    nodes::Text, nodes::Color, nodes::ColorToken, nodes::Size, nodes::Styling,
    nodes::Sizing, nodes::DelimSizing, nodes::LeftRight, nodes::LeftRightRight, nodes::Middle,
    nodes::Overline, nodes::Underline, nodes::Rule, nodes::Kern, nodes::Phantom,
    nodes::VPhantom, nodes::Smash, nodes::MClass, nodes::Array, nodes::Environment,
    nodes::Cr, nodes::Infix, nodes::Internal, nodes::Verb, nodes::Href,
    nodes::Url, nodes::Raw, nodes::HBox, nodes::HorizBrace, nodes::Enclose,
    nodes::Lap, nodes::MathChoice, nodes::RaiseBox, nodes::VCenter, nodes::XArrow,
    nodes::Pmb, nodes::Tag, nodes::NoNumber, nodes::Html, nodes::HtmlMathMl,
    nodes::CdArrow, nodes::ProofTree>;

struct ParseNode {
  NodeVariant value;
  Mode mode = Mode::math;
  std::optional<SourceLocation> loc;

  template <typename T>
  bool is() const { return std::holds_alternative<T>(value); }
  template <typename T>
  T& as() { return std::get<T>(value); }
  template <typename T>
  const T& as() const { return std::get<T>(value); }
  template <typename T>
  T* get_if() { return std::get_if<T>(&value); }
  template <typename T>
  const T* get_if() const { return std::get_if<T>(&value); }
};

template <typename T>
ParseNode make_node(T value, Mode mode, std::optional<SourceLocation> loc = std::nullopt) {
  return ParseNode{NodeVariant(std::move(value)), mode, loc};
}

Mode node_mode(const ParseNode& node);
std::string_view node_type_word(const ParseNode& node);
// The variant number of the node (0..54, 58, 59).
int node_variant_number(const ParseNode& node);
ParseNode copy_node(const ParseNode& node);
void drop_parse_node(ParseNode&& node);

// True for the six leaf variants that carry a symbol text.
bool is_symbol_node(const ParseNode& node);
// The text of a symbol leaf, or nullptr.
const std::string* symbol_text(const ParseNode& node);
// An ordgroup's body, or a list of the one node.
NodeList node_as_list(ParseNode node);

}  // namespace morvel
