#pragma once
// \begin{name} ... \end{name}: the environment registry and the array reader.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "morvel-parser/parser.hpp"

namespace morvel {

struct EnvironmentContext {
  std::string env_name;
  Parser& parser;
  Mode mode;
};

using EnvironmentHandler = Expected<ParseNode> (*)(EnvironmentContext& ctx, NodeList args, OptArgs opt);

struct EnvironmentSpec {
  std::size_t num_args = 0;
  EnvironmentHandler handler = nullptr;
};

using EnvironmentRegistry = std::unordered_map<std::string, EnvironmentSpec>;

// Built once per process on first use; read-only afterwards.
const EnvironmentRegistry& environment_registry();
const EnvironmentSpec* lookup_environment(std::string_view name);
// Every registered name, in registration order.
std::vector<std::string> environment_names();

struct ArrayOptions {
  std::optional<double> arraystretch;
  std::optional<std::size_t> max_cells_per_row;
  std::optional<std::vector<ArrayColumn>> columns;
  std::optional<std::string> column_spacing;
  bool single_row = false;
  bool keep_empty_single_row = false;
  bool auto_number = false;
  std::optional<bool> outer_margins;
  std::optional<bool> add_jot;
};

Expected<ParseNode> parse_array(Parser& parser, const ArrayOptions& options, std::uint8_t style);

Expected<ParseNode> cd_environment(EnvironmentContext& ctx, NodeList args, OptArgs opt);
Expected<ParseNode> prooftree_environment(EnvironmentContext& ctx, NodeList args, OptArgs opt);

}  // namespace morvel
