#include "morvel-types/color.hpp"

#include <string>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace morvel {
namespace {

struct NamedColor {
  std::string_view name;
  Color color;
};

// The half and three-quarter values are kept as these decimals, not as bytes/255.
constexpr NamedColor kNamedColors[] = {
    {"red", {1, 0, 0, 1}},
    {"lime", {0, 1, 0, 1}},
    {"blue", {0, 0, 1, 1}},
    {"navy", {0, 0, 0.502f, 1}},
    {"aqua", {0, 1, 1, 1}},
    {"cyan", {0, 1, 1, 1}},
    {"gray", {0.502f, 0.502f, 0.502f, 1}},
    {"grey", {0.502f, 0.502f, 0.502f, 1}},
    {"pink", {1, 0.753f, 0.796f, 1}},
    {"teal", {0, 0.502f, 0.502f, 1}},
    {"green", {0, 0.502f, 0, 1}},
    {"olive", {0.502f, 0.502f, 0, 1}},
    {"white", {1, 1, 1, 1}},
    {"black", {0, 0, 0, 1}},
    {"brown", {0.647f, 0.165f, 0.165f, 1}},
    {"maroon", {0.502f, 0, 0, 1}},
    {"silver", {0.753f, 0.753f, 0.753f, 1}},
    {"orange", {1, 0.647f, 0, 1}},
    {"yellow", {1, 1, 0, 1}},
    {"purple", {0.502f, 0, 0.502f, 1}},
    {"fuchsia", {1, 0, 1, 1}},
    {"magenta", {1, 0, 1, 1}},
    {"transparent", {0, 0, 0, 0}},
};

}  // namespace

std::optional<Color> named_color(std::string_view name) {
  // Full lower-casing: "RED" matches, and so does a name spelled with
  // characters such as KELVIN SIGN that lower-case to ASCII.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  u.toLower(icu::Locale::getRoot());
  std::string lower;
  u.toUTF8String(lower);
  for (const NamedColor& c : kNamedColors)
    if (c.name == lower) return c.color;
  return std::nullopt;
}

}  // namespace morvel
