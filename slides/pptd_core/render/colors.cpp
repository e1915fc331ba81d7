#include "pptd_core/render/colors.hpp"

#include <cstdint>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/fonts/white_space.hpp"

namespace pptd::render {
namespace {

std::optional<Color> parse_hex(std::string_view t) {
  if (t.size() != 7 && t.size() != 9) return std::nullopt;
  std::string_view digits = t.substr(1);
  // One leading plus sign is read as the number's sign, standing in for a digit.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  auto byte = [&](int shift) { return static_cast<float>((v >> shift) & 0xFF) / 255.0f; };
  if (t.size() == 7) return Color{byte(16), byte(8), byte(0), 1.0f};
  return Color{byte(24), byte(16), byte(8), byte(0)};
}

}  // namespace

std::optional<Color> parse_color(std::string_view text, const YamlValue* theme) {
  for (int depth = 0; depth < 6; ++depth) {
    std::string_view t = trim_white_space(text);
    if (t.empty()) return std::nullopt;
    if (t.front() == '#') return parse_hex(t);
    if (t.front() != '$' || !theme) return std::nullopt;
    const YamlValue* colors = yaml_get_mapping(*theme, "colors");
    if (!colors) return std::nullopt;
    const std::string* next = yaml_get_str(*colors, t.substr(1));
    if (!next) return std::nullopt;
    text = *next;
  }
  return std::nullopt;
}

}  // namespace pptd::render
