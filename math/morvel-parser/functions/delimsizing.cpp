// \big and its fifteen siblings.
#include <algorithm>
#include <array>

#include "morvel-parser/functions/handlers.hpp"

namespace morvel {

namespace {

constexpr std::array<std::string_view, 45> kDelimiters = {
    "(",          ")",          "[",         "]",         "<",           ">",          "/",
    ".",          "|",          "\\{",       "\\}",       "\\|",         "\\lt",       "\\gt",
    "\\vert",     "\\Vert",     "\\lceil",   "\\rceil",   "\\lvert",     "\\rvert",    "\\lVert",
    "\\rVert",    "\\lparen",   "\\rparen",  "\\lbrack",  "\\rbrack",    "\\lbrace",   "\\rbrace",
    "\\lfloor",   "\\rfloor",   "\\langle",  "\\rangle",  "\\lgroup",    "\\rgroup",   "\\uparrow",
    "\\Uparrow",  "\\backslash", "\\downarrow", "\\Downarrow", "\\lmoustache", "\\rmoustache",
    "\\updownarrow", "\\Updownarrow"};

struct BigSize {
  const char* name;
  std::uint8_t size;
  const char* mclass;
};

constexpr BigSize kBigSizes[] = {
    {"\\bigl", 1, "mopen"},  {"\\Bigl", 2, "mopen"},  {"\\biggl", 3, "mopen"},  {"\\Biggl", 4, "mopen"},
    {"\\bigr", 1, "mclose"}, {"\\Bigr", 2, "mclose"}, {"\\biggr", 3, "mclose"}, {"\\Biggr", 4, "mclose"},
    {"\\bigm", 1, "mrel"},   {"\\Bigm", 2, "mrel"},   {"\\biggm", 3, "mrel"},   {"\\Biggm", 4, "mrel"},
    {"\\big", 1, "mord"},    {"\\Big", 2, "mord"},    {"\\bigg", 3, "mord"},    {"\\Bigg", 4, "mord"},
};

}  // namespace

Expected<std::string> check_delimiter(const ParseNode& node) {
  if (const std::string* text = symbol_text(node)) return *text;
  return make_error("Invalid delimiter type '" + std::string(node_type_word(node)) + "'");
}

MORVEL_HANDLER(delimsizing_handler) {
  (void)opt;
  const std::string* text = symbol_text(args[0]);
  if (!text)
    return make_error("Invalid delimiter type '" + std::string(node_type_word(args[0])) + "' after '" +
                      ctx.func_name + "'");
  if (std::find(kDelimiters.begin(), kDelimiters.end(), *text) == kDelimiters.end())
    return make_error("Invalid delimiter '" + *text + "' after '" + ctx.func_name + "'");
  for (const auto& b : kBigSizes)
    if (ctx.func_name == b.name) return make_node(nodes::DelimSizing{*text, b.mclass, b.size}, ctx.parser.mode);
  return make_error("No function handler for " + ctx.func_name);
}

}  // namespace morvel
