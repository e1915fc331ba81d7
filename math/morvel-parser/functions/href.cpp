// Links.
#include "morvel-parser/functions/handlers.hpp"

namespace morvel {

MORVEL_HANDLER(href_handler) {
  (void)opt;
  std::string url = args[0].as<nodes::Url>().url;
  return make_node(nodes::Href{std::move(url), node_as_list(std::move(args[1]))}, ctx.parser.mode);
}

MORVEL_HANDLER(url_handler) {
  (void)opt;
  const std::string url = args[0].as<nodes::Url>().url;
  const Mode mode = ctx.parser.mode;
  NodeList chars;
  for (std::size_t i = 0; i < url.size();) {
    const auto len = decode_utf8(url, i).second;
    chars.push_back(make_node(nodes::TextOrd{url.substr(i, len)}, Mode::text));
    i += len;
  }
  NodeList body;
  body.push_back(make_node(nodes::Text{std::move(chars), std::string("\\texttt")}, mode));
  return make_node(nodes::Href{url, std::move(body)}, mode);
}

}  // namespace morvel
