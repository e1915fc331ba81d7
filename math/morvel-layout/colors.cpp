#include "morvel-layout/colors.hpp"

#include <string>

#include "base/number.hpp"
#include "morvel-parser/parser.hpp"

namespace morvel {

std::optional<Color> parse_hex_color(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  int d[8];
  if (text.size() > 8) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    d[i] = base::hexDigitValue(text[i]);
    if (d[i] < 0) return std::nullopt;
  }
  auto byte = [](int v) { return static_cast<float>(v) / 255.0f; };
  switch (text.size()) {
    case 3: return Color{byte(d[0] * 17), byte(d[1] * 17), byte(d[2] * 17), 1.0f};
    case 4: return Color{byte(d[0] * 17), byte(d[1] * 17), byte(d[2] * 17), byte(d[3] * 17)};
    case 6: return Color{byte(d[0] * 16 + d[1]), byte(d[2] * 16 + d[3]), byte(d[4] * 16 + d[5]), 1.0f};
    case 8:
      return Color{byte(d[0] * 16 + d[1]), byte(d[2] * 16 + d[3]), byte(d[4] * 16 + d[5]), byte(d[6] * 16 + d[7])};
    default: return std::nullopt;
  }
}

namespace {
std::optional<Color> model_color(std::string_view model, std::string_view values) {
  if (model == "HTML") return parse_hex_color(values);
  if (model == "gray") {
    auto v = split_number_list(values, 1);
    if (!v) return std::nullopt;
    return Color{(*v)[0], (*v)[0], (*v)[0], 1.0f};
  }
  if (model == "rgb") {
    auto v = split_number_list(values, 3);
    if (!v) return std::nullopt;
    return Color{(*v)[0], (*v)[1], (*v)[2], 1.0f};
  }
  if (model == "RGB") {
    auto v = split_number_list(values, 3);
    if (!v) return std::nullopt;
    return Color{(*v)[0] / 255.0f, (*v)[1] / 255.0f, (*v)[2] / 255.0f, 1.0f};
  }
  if (model == "cmyk") {
    auto v = split_number_list(values, 4);
    if (!v) return std::nullopt;
    const float c = (*v)[0], m = (*v)[1], y = (*v)[2], k = (*v)[3];
    return Color{(1 - c) * (1 - k), (1 - m) * (1 - k), (1 - y) * (1 - k), 1.0f};
  }
  return std::nullopt;
}
}  // namespace

std::optional<Color> parse_color_spec(std::string_view text) {
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close != std::string_view::npos) return model_color(text.substr(1, close - 1), text.substr(close + 1));
  }
  if (auto c = parse_hex_color(text)) return c;
  return named_color(text);
}

std::optional<Color> resolve_color(std::string_view text) {
  if (auto c = named_color(text)) return c;
  return parse_hex_color(text);
}

}  // namespace morvel
