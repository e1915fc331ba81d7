// \@char: a character by its decimal code point.
#include "morvel-parser/functions/handlers.hpp"

namespace morvel {

MORVEL_HANDLER(char_handler) {
  (void)opt;
  std::string text;
  for (const auto& element : node_as_list(std::move(args[0])))
    if (const std::string* t = symbol_text(element)) text += *t;
  std::string_view digits = text;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  std::uint64_t value = 0;
  bool ok = !digits.empty();
  for (char c : digits) {
    if (c < '0' || c > '9') {
      ok = false;
      break;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) {
      ok = false;
      break;
    }
  }
  if (!ok) return make_error("\\@char has non-numeric argument " + text);
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return make_error("\\@char with invalid code point " + std::to_string(value));
  std::string ch;
  append_utf8(ch, static_cast<std::uint32_t>(value));
  return make_node(nodes::TextOrd{std::move(ch)}, ctx.parser.mode);
}

}  // namespace morvel
