#pragma once
// The parser context of one formula and the parse entry.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "morvel-parser/function_registry.hpp"
#include "morvel-parser/macro_expander.hpp"

namespace morvel {

inline constexpr std::uint64_t kMaxDepth = 512;
inline constexpr const char* kRecursionLimit = "Recursion limit exceeded";

// Parses one formula into nodes, or the first error.
Expected<NodeList> parse_formula(std::string_view text);

class Parser {
 public:
  explicit Parser(std::string_view text);

  MacroExpander expander;
  std::optional<Token> lookahead;
  std::uint64_t depth = 0;
  std::uint64_t equation_counter = 0;
  std::int32_t open_left_groups = 0;
  Mode mode = Mode::math;

  Expected<Token> fetch();
  // Makes sure the look-ahead token is present, without copying it.
  Status ensure_lookahead();
  void consume() { lookahead.reset(); }
  Status consume_spaces();
  Status expect_token(std::string_view text, bool consume_it = true);
  void switch_mode(Mode new_mode);

  // Depth of nested expression parses, limited to 512.
  Status raise_depth();
  void lower_depth() { --depth; }

  Expected<NodeList> parse_expression(bool break_on_infix,
                                      const std::optional<std::string>& break_on_token_text);
  Expected<std::optional<Token>> scan_argument(bool optional);
  Expected<std::optional<ParseNode>> parse_argument_group(bool optional, std::optional<Mode> group_mode);
  // An argument's expression up to `close`, as a group spanning from `start` to it.
  Expected<std::optional<ParseNode>> parse_argument_body(std::uint64_t start, const char* close,
                                                         std::optional<Mode> group_mode);
  Expected<std::optional<ParseNode>> parse_group(const std::optional<std::string>& name,
                                                 const std::optional<std::string>& break_on_token_text);
  Expected<std::optional<ParseNode>> parse_function(const std::optional<std::string>& break_on_token_text,
                                                    const std::optional<std::string>& name);
  Expected<ParseNode> call_function(const std::string& func_name, NodeList args, OptArgs optional_args,
                                    std::optional<Token> token,
                                    std::optional<std::string> break_on_token_text);
  Expected<std::optional<Token>> parse_string_group(bool optional);
  Expected<std::optional<ParseNode>> parse_size_group(bool optional);
  // Reads "^" or "_" and its argument into `out`.
  Status handle_sup_subscript(const std::string& name, NodeBox& out);
  Expected<NodeList> subparse(TokenList tokens);
  Expected<ParseNode> parse_label_tokens(TokenList reading_order);

 private:
  // The functions on the recursive paths keep their frames small (deeply
  // nested formulas recurse through them hundreds of times); the parts that
  // build nodes live in helpers of their own.
  Status parse_atom_into(NodeList& body, const std::optional<std::string>& break_on_token_text, bool& stop);
  Status attach_scripts(NodeList& body, NodeBox base, bool& stop);
  Status read_primes(NodeBox& sup);
  Status read_unicode_scripts(bool is_sub, NodeBox& script);
  Expected<NodeList> finish_expression(NodeList body);
  Expected<std::optional<ParseNode>> parse_braced_group();
  Expected<std::optional<ParseNode>> make_group(NodeList body, SourceLocation loc, bool semisimple);
  Expected<std::optional<ParseNode>> parse_function_or_symbol(const std::optional<std::string>& name,
                                                              const std::optional<std::string>& break_on_token_text);
  Expected<std::optional<ParseNode>> parse_symbol_or_fail();
  Expected<std::optional<ParseNode>> parse_symbol(const Token& token);
  Status check_placement(const FunctionSpec& spec, const Token& func, const std::optional<std::string>& name);
  void symbol_if_no_function(Expected<std::optional<ParseNode>>& result);
  Status read_slot(const FunctionSpec& spec, const Token& func, std::size_t slot, bool optional, bool index_absent,
                   NodeList& args, OptArgs& optional_args);
  Status read_group_slot(bool optional, std::optional<Mode> group_mode, bool hbox, NodeList& args,
                         OptArgs& optional_args);
  Status read_primitive_slot(const Token& func, bool optional, NodeList& args, OptArgs& optional_args);
  Status read_string_slot(ArgType type, bool optional, NodeList& args, OptArgs& optional_args);
  Expected<std::optional<ParseNode>> call_and_wrap(const Token& func, NodeList args, OptArgs optional_args,
                                                   const std::optional<std::string>& break_on_token_text);
  void form_ligatures(NodeList& body);
  Expected<NodeList> handle_infix(NodeList body);

  // Guards the native stack against chains of commands whose arguments are
  // bare tokens (\sqrt\sqrt..., \global\global...), which no group limits.
  std::uint32_t function_nesting_ = 0;
};

// Unicode superscript and subscript characters: (text, is_subscript).
std::optional<std::pair<std::string, bool>> unicode_script(std::uint32_t cp);

// Splits "a, b, c[, d]" into n floats; nothing when it does not read.
std::optional<std::vector<float>> split_number_list(std::string_view text, std::size_t n);

// Trims Unicode white space from both ends.
std::string trim_unicode_space(std::string_view s);

// An accented letter typed as Unicode, as accent nodes, or nothing.
std::optional<ParseNode> unicode_accent_symbol(Mode mode, std::string_view text, SourceLocation loc);

}  // namespace morvel
