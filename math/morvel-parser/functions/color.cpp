// Colour commands; the colour texts arrive validated.
#include "morvel-parser/functions/handlers.hpp"

namespace morvel {

namespace {

std::string color_text(const ParseNode& color, const std::optional<ParseNode>& model) {
  std::string text = color.as<nodes::ColorToken>().color;
  if (model) {
    if (auto* raw = model->get_if<nodes::Raw>()) {
      const std::string m = trim_unicode_space(raw->string);
      if (!m.empty()) text = "[" + m + "]" + text;
    }
  }
  return text;
}

}  // namespace

MORVEL_HANDLER(textcolor_handler) {
  std::optional<ParseNode> model = opt.empty() ? std::nullopt : std::move(opt[0]);
  std::string color = color_text(args[0], model);
  return make_node(nodes::Color{std::move(color), node_as_list(std::move(args[1]))}, ctx.parser.mode);
}

MORVEL_HANDLER(color_handler) {
  std::optional<ParseNode> model = opt.empty() ? std::nullopt : std::move(opt[0]);
  std::string color = color_text(args[0], model);
  Parser& p = ctx.parser;
  MORVEL_CHECK(p.raise_depth());
  MORVEL_TRY(NodeList body, p.parse_expression(true, ctx.break_on_token_text));
  p.lower_depth();
  return make_node(nodes::Color{std::move(color), std::move(body)}, p.mode);
}

MORVEL_HANDLER(colorbox_handler) {
  (void)opt;
  nodes::Enclose e;
  e.label = "\\colorbox";
  e.background_color = args[0].as<nodes::ColorToken>().color;
  e.body = NodeBox(std::move(args[1]));
  return make_node(std::move(e), ctx.parser.mode);
}

MORVEL_HANDLER(fcolorbox_handler) {
  (void)opt;
  nodes::Enclose e;
  e.label = "\\fcolorbox";
  e.border_color = args[0].as<nodes::ColorToken>().color;
  e.background_color = args[1].as<nodes::ColorToken>().color;
  e.body = NodeBox(std::move(args[2]));
  return make_node(std::move(e), ctx.parser.mode);
}

}  // namespace morvel
