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
  void consume() { lookahead.reset(); }
  Status consume_spaces();
  Status expect_token(std::string_view text, bool consume_it = true);
  void switch_mode(Mode new_mode);
  // Fetches and consumes single-space tokens (with expansion).
  Status skip_space_tokens();

  // Depth of nested expression parses, limited to 512.
  Status raise_depth();
  void lower_depth() { --depth; }

  Expected<NodeList> parse_expression(bool break_on_infix,
                                      const std::optional<std::string>& break_on_token_text);
  Expected<std::optional<Token>> scan_argument(bool optional);
  Expected<std::optional<ParseNode>> parse_argument_group(bool optional, std::optional<Mode> group_mode);
  Expected<std::optional<ParseNode>> parse_group(const std::optional<std::string>& name,
                                                 const std::optional<std::string>& break_on_token_text);
  Expected<std::optional<ParseNode>> parse_function(const std::optional<std::string>& break_on_token_text,
                                                    const std::optional<std::string>& name);
  Expected<ParseNode> call_function(const std::string& func_name, NodeList args, OptArgs optional_args,
                                    std::optional<Token> token,
                                    std::optional<std::string> break_on_token_text);
  Expected<std::optional<Token>> parse_string_group(bool optional);
  Expected<std::optional<ParseNode>> parse_size_group(bool optional);
  Expected<ParseNode> handle_sup_subscript(const std::string& name);
  Expected<NodeList> subparse(TokenList tokens);
  Expected<ParseNode> parse_label_tokens(TokenList reading_order);

 private:
  Expected<std::optional<ParseNode>> parse_atom(const std::optional<std::string>& break_on_token_text);
  Expected<std::optional<ParseNode>> parse_symbol(const Token& token);
  Expected<ParseNode> read_slot(const FunctionSpec& spec, const Token& func, std::size_t slot, bool optional,
                                bool index_absent, std::optional<ParseNode>& out_optional);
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
