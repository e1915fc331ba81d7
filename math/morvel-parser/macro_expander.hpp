#pragma once
// The layer between lexer and parser: a token stack, a scoped macro namespace
// and the expansion step.

#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "morvel-lexer/lexer.hpp"
#include "morvel-parser/expected.hpp"

namespace morvel {

class MacroExpander;

// Token lists handed between expander operations are in stack order:
// the last element is read first.
using TokenList = std::vector<Token>;

using BuiltinMacro = Expected<TokenList> (*)(MacroExpander&);

struct MacroTokens {
  TokenList tokens;
  std::uint32_t num_args = 0;
};

struct MacroDefinition {
  // Text: lexed afresh at every expansion (a std::string_view is the text of
  // a built-in, kept in the program); Tokens: a stored list; Builtin: code.
  std::variant<std::string, MacroTokens, BuiltinMacro, std::string_view> value;

  // The expansion text of a text definition, or nullptr.
  std::optional<std::string_view> text() const {
    if (auto* s = std::get_if<std::string>(&value)) return std::string_view(*s);
    if (auto* v = std::get_if<std::string_view>(&value)) return *v;
    return std::nullopt;
  }
};

using MacroTable = std::unordered_map<std::string, MacroDefinition>;

// The macros of one parse: its own definitions over a shared, read-only base
// table (the built-ins), which a definition hides but never changes.
class MacroNamespace {
 public:
  const MacroDefinition* find(const std::string& name) const;
  void set_base(const MacroTable* base) { base_ = base; }
  void begin_group();
  void end_group();
  void define(const std::string& name, MacroDefinition def);
  // A global definition holds in every open group too: the pending undo
  // entries of enclosing groups are replaced by the new meaning.
  void define_global(const std::string& name, MacroDefinition def);
  std::size_t depth() const { return undo_scopes_.size(); }

 private:
  const MacroDefinition* find_own_or_base(const std::string& name) const;

  const MacroTable* base_ = nullptr;
  MacroTable current_;
  std::vector<std::unordered_map<std::string, std::optional<MacroDefinition>>> undo_scopes_;
};

struct ConsumedArg {
  TokenList tokens;  // stack order
  Token start;
  Token end;
};

inline constexpr std::uint64_t kMaxExpand = 1000;
// Expansions may also grow the input without bound (\edef\a{\a\a} doubles
// it each time); past this many produced tokens the parse stops like a loop.
inline constexpr std::uint64_t kMaxExpandedTokens = 100000;
inline constexpr const char* kTooManyExpansions =
    "Too many expansions: infinite loop or need to increase maxExpand setting";

class MacroExpander {
 public:
  MacroExpander(std::string input, CategoryList categories);

  Lexer& lexer() { return lexer_; }
  MacroNamespace& macros() { return namespace_; }
  Mode mode() const { return mode_; }
  void set_mode(Mode mode) { mode_ = mode; }
  std::uint64_t expansion_count() const { return expansion_count_; }

  const Token& future_token();
  Token pop_token();
  void push_token(Token token) { stack_.push_back(std::move(token)); }
  void push_tokens(const TokenList& tokens) { stack_.insert(stack_.end(), tokens.begin(), tokens.end()); }
  void consume_spaces();

  const MacroDefinition* find_macro(const std::string& name) const { return namespace_.find(name); }
  bool is_expandable(const std::string& name) const;
  void begin_macro_group() { namespace_.begin_group(); }
  void end_macro_group() { namespace_.end_group(); }
  void define_macro(const std::string& name, MacroDefinition def) { namespace_.define(name, std::move(def)); }
  void define_macro_global(const std::string& name, MacroDefinition def) {
    namespace_.define_global(name, std::move(def));
  }

  Expected<bool> expand_once();
  Expected<ConsumedArg> consume_arg(const std::optional<std::string>& delimiter = std::nullopt);
  Expected<std::vector<TokenList>> consume_args(std::size_t n);
  Expected<TokenList> expand_tokens(TokenList tokens);

 private:
  Status count_expansion();
  Status push_expansion(const TokenList& tokens);

  Lexer lexer_;
  TokenList stack_;
  MacroNamespace namespace_;
  std::uint64_t expansion_count_ = 0;
  std::uint64_t expanded_tokens_ = 0;
  Mode mode_ = Mode::math;
};

// Lexes a produced text (default categories) into stack order.
TokenList lex_to_stack(std::string_view text);

// Replaces "#k" and "##" placeholders of a body (stack order); nothing when
// the result would hold more than `limit` tokens.
std::optional<TokenList> substitute_args(const TokenList& body, const std::vector<TokenList>& args,
                                         std::size_t limit = SIZE_MAX);

// Argument count of a text macro: "#1", "#2", ... after removing "##".
std::uint32_t text_macro_arg_count(std::string_view text);

// Installs the built-in macros into a fresh expander: they are shared by every
// parse, built once per process.
void install_builtin_macros(MacroExpander& expander);
const MacroTable& builtin_macro_table();

}  // namespace morvel
