#pragma once
// Commands handled by code: the process-wide registry and the handler shape.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "morvel-parser/expected.hpp"

namespace morvel {

class Parser;

enum class ArgType : std::uint8_t {
  color = 0, size = 1, url = 2, math = 3, text = 4, hbox = 5, raw = 6, primitive = 7, plain = 8
};

struct FunctionContext {
  std::string func_name;
  Parser& parser;
  std::optional<Token> token;
  std::optional<std::string> break_on_token_text;
};

using OptArgs = std::vector<std::optional<ParseNode>>;
using FunctionHandler = Expected<ParseNode> (*)(FunctionContext& ctx, NodeList args, OptArgs opt_args);

struct FunctionSpec {
  std::string node_type;
  std::uint8_t num_args = 0;
  std::uint8_t num_optional_args = 0;
  std::optional<std::vector<ArgType>> arg_types;
  bool allowed_in_argument = false;
  bool allowed_in_text = false;
  bool allowed_in_math = false;
  bool infix = false;
  bool primitive = false;
  FunctionHandler handler = nullptr;
};

using FunctionRegistry = std::unordered_map<std::string, FunctionSpec>;

// Placement flags of a definition.
enum FunctionFlag : std::uint8_t {
  kArgument = 1, kText = 2, kMath = 4, kInfix = 8, kPrimitive = 16
};

void define_function(FunctionRegistry& registry, const std::vector<std::string>& names,
                     std::string node_type, std::uint8_t num_args, std::uint8_t num_optional_args,
                     std::optional<std::vector<ArgType>> arg_types, std::uint8_t flags,
                     FunctionHandler handler);

// Built once per process on first use; read-only afterwards.
const FunctionRegistry& function_registry();
const FunctionSpec* lookup_function(std::string_view name);

// Every registered name, in registration order.
std::vector<std::string> function_names();

}  // namespace morvel
