// Style and size switches, and math shifts inside text.
#include "morvel-parser/functions/handlers.hpp"

namespace morvel {

MORVEL_HANDLER(styling_handler) {
  (void)args, (void)opt;
  const std::string& n = ctx.func_name;
  const std::uint8_t style = n == "\\displaystyle" ? 0 : n == "\\textstyle" ? 1 : n == "\\scriptstyle" ? 2 : 3;
  Parser& p = ctx.parser;
  MORVEL_CHECK(p.raise_depth());
  MORVEL_TRY(NodeList body, p.parse_expression(true, ctx.break_on_token_text));
  p.lower_depth();
  return make_node(nodes::Styling{std::move(body), style}, p.mode);
}

MORVEL_HANDLER(sizing_handler) {
  (void)args, (void)opt;
  static constexpr const char* kSizes[] = {"\\tiny",  "\\sixptsize", "\\scriptsize", "\\footnotesize",
                                           "\\small", "\\normalsize", "\\large",     "\\Large",
                                           "\\LARGE", "\\huge",       "\\Huge"};
  std::uint8_t size = 6;
  for (std::uint8_t i = 0; i < 11; ++i)
    if (ctx.func_name == kSizes[i]) size = i + 1;
  Parser& p = ctx.parser;
  MORVEL_CHECK(p.raise_depth());
  MORVEL_TRY(NodeList body, p.parse_expression(false, ctx.break_on_token_text));
  p.lower_depth();
  return make_node(nodes::Sizing{std::move(body), size}, p.mode);
}

MORVEL_HANDLER(math_shift_handler) {
  (void)args, (void)opt;
  Parser& p = ctx.parser;
  const Mode outer = p.mode;
  p.switch_mode(Mode::math);
  const std::string close = ctx.func_name == "\\(" ? "\\)" : "$";
  MORVEL_CHECK(p.raise_depth());
  MORVEL_TRY(NodeList body, p.parse_expression(false, close));
  p.lower_depth();
  MORVEL_CHECK(p.expect_token(close, true));
  p.switch_mode(outer);
  return make_node(nodes::Styling{std::move(body), 1}, outer);
}

}  // namespace morvel
