#pragma once
// A stable, readable text form of node trees, for golden files and debugging.

#include <string>

#include "morvel-parser/parse_node.hpp"

namespace morvel {

struct DumpOptions {
  bool locations = false;
};

std::string dump_nodes(const NodeList& nodes, DumpOptions options = {});
std::string dump_node(const ParseNode& node, DumpOptions options = {});

}  // namespace morvel
