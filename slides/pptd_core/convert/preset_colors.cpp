#include "pptd_core/convert/colors.hpp"

#include <algorithm>
#include <utility>

namespace pptd::convert {
namespace {

// The file format's named colours, in byte order of the name.
constexpr std::pair<std::string_view, std::string_view> kPresetColors[] = {
    {"aliceBlue", "F0F8FF"},         {"antiqueWhite", "FAEBD7"},      {"aqua", "00FFFF"},
    {"aquamarine", "7FFFD4"},        {"azure", "F0FFFF"},             {"beige", "F5F5DC"},
    {"bisque", "FFE4C4"},            {"black", "000000"},             {"blanchedAlmond", "FFEBCD"},
    {"blue", "0000FF"},              {"blueViolet", "8A2BE2"},        {"brown", "A52A2A"},
    {"burlyWood", "DEB887"},         {"cadetBlue", "5F9EA0"},         {"chartreuse", "7FFF00"},
    {"chocolate", "D2691E"},         {"coral", "FF7F50"},             {"cornflowerBlue", "6495ED"},
    {"cornsilk", "FFF8DC"},          {"crimson", "DC143C"},           {"cyan", "00FFFF"},
    {"darkBlue", "00008B"},          {"darkCyan", "008B8B"},          {"darkGoldenrod", "B8860B"},
    {"darkGray", "A9A9A9"},          {"darkGreen", "006400"},         {"darkGrey", "A9A9A9"},
    {"darkKhaki", "BDB76B"},         {"darkMagenta", "8B008B"},       {"darkOliveGreen", "556B2F"},
    {"darkOrange", "FF8C00"},        {"darkOrchid", "9932CC"},        {"darkRed", "8B0000"},
    {"darkSalmon", "E9967A"},        {"darkSeaGreen", "8FBC8F"},      {"darkSlateBlue", "483D8B"},
    {"darkSlateGray", "2F4F4F"},     {"darkSlateGrey", "2F4F4F"},     {"darkTurquoise", "00CED1"},
    {"darkViolet", "9400D3"},        {"deepPink", "FF1493"},          {"deepSkyBlue", "00BFFF"},
    {"dimGray", "696969"},           {"dimGrey", "696969"},           {"dkBlue", "00008B"},
    {"dkCyan", "008B8B"},            {"dkGoldenrod", "B8860B"},       {"dkGray", "A9A9A9"},
    {"dkGreen", "006400"},           {"dkGrey", "A9A9A9"},            {"dkKhaki", "BDB76B"},
    {"dkMagenta", "8B008B"},         {"dkOliveGreen", "556B2F"},      {"dkOrange", "FF8C00"},
    {"dkOrchid", "9932CC"},          {"dkRed", "8B0000"},             {"dkSalmon", "E9967A"},
    {"dkSeaGreen", "8FBC8F"},        {"dkSlateBlue", "483D8B"},       {"dkSlateGray", "2F4F4F"},
    {"dkSlateGrey", "2F4F4F"},       {"dkTurquoise", "00CED1"},       {"dkViolet", "9400D3"},
    {"dodgerBlue", "1E90FF"},        {"firebrick", "B22222"},         {"floralWhite", "FFFAF0"},
    {"forestGreen", "228B22"},       {"fuchsia", "FF00FF"},           {"gainsboro", "DCDCDC"},
    {"ghostWhite", "F8F8FF"},        {"gold", "FFD700"},              {"goldenrod", "DAA520"},
    {"gray", "808080"},              {"green", "008000"},             {"greenYellow", "ADFF2F"},
    {"grey", "808080"},              {"honeydew", "F0FFF0"},          {"hotPink", "FF69B4"},
    {"indianRed", "CD5C5C"},         {"indigo", "4B0082"},            {"ivory", "FFFFF0"},
    {"khaki", "F0E68C"},             {"lavender", "E6E6FA"},          {"lavenderBlush", "FFF0F5"},
    {"lawnGreen", "7CFC00"},         {"lemonChiffon", "FFFACD"},      {"lightBlue", "ADD8E6"},
    {"lightCoral", "F08080"},        {"lightCyan", "E0FFFF"},         {"lightGoldenrodYellow", "FAFAD2"},
    {"lightGray", "D3D3D3"},         {"lightGreen", "90EE90"},        {"lightGrey", "D3D3D3"},
    {"lightPink", "FFB6C1"},         {"lightSalmon", "FFA07A"},       {"lightSeaGreen", "20B2AA"},
    {"lightSkyBlue", "87CEFA"},      {"lightSlateGray", "778899"},    {"lightSlateGrey", "778899"},
    {"lightSteelBlue", "B0C4DE"},    {"lightYellow", "FFFFE0"},       {"lime", "00FF00"},
    {"limeGreen", "32CD32"},         {"linen", "FAF0E6"},             {"ltBlue", "ADD8E6"},
    {"ltCoral", "F08080"},           {"ltCyan", "E0FFFF"},            {"ltGoldenrodYellow", "FAFAD2"},
    {"ltGray", "D3D3D3"},            {"ltGreen", "90EE90"},           {"ltGrey", "D3D3D3"},
    {"ltPink", "FFB6C1"},            {"ltSalmon", "FFA07A"},          {"ltSeaGreen", "20B2AA"},
    {"ltSkyBlue", "87CEFA"},         {"ltSlateGray", "778899"},       {"ltSlateGrey", "778899"},
    {"ltSteelBlue", "B0C4DE"},       {"ltYellow", "FFFFE0"},          {"magenta", "FF00FF"},
    {"maroon", "800000"},            {"medAquamarine", "66CDAA"},     {"medBlue", "0000CD"},
    {"medOrchid", "BA55D3"},         {"medPurple", "9370DB"},         {"medSeaGreen", "3CB371"},
    {"medSlateBlue", "7B68EE"},      {"medSpringGreen", "00FA9A"},    {"medTurquoise", "48D1CC"},
    {"medVioletRed", "C71585"},      {"mediumAquamarine", "66CDAA"},  {"mediumBlue", "0000CD"},
    {"mediumOrchid", "BA55D3"},      {"mediumPurple", "9370DB"},      {"mediumSeaGreen", "3CB371"},
    {"mediumSlateBlue", "7B68EE"},   {"mediumSpringGreen", "00FA9A"}, {"mediumTurquoise", "48D1CC"},
    {"mediumVioletRed", "C71585"},   {"midnightBlue", "191970"},      {"mintCream", "F5FFFA"},
    {"mistyRose", "FFE4E1"},         {"moccasin", "FFE4B5"},          {"navajoWhite", "FFDEAD"},
    {"navy", "000080"},              {"oldLace", "FDF5E6"},           {"olive", "808000"},
    {"oliveDrab", "6B8E23"},         {"orange", "FFA500"},            {"orangeRed", "FF4500"},
    {"orchid", "DA70D6"},            {"paleGoldenrod", "EEE8AA"},     {"paleGreen", "98FB98"},
    {"paleTurquoise", "AFEEEE"},     {"paleVioletRed", "DB7093"},     {"papayaWhip", "FFEFD5"},
    {"peachPuff", "FFDAB9"},         {"peru", "CD853F"},              {"pink", "FFC0CB"},
    {"plum", "DDA0DD"},              {"powderBlue", "B0E0E6"},        {"purple", "800080"},
    {"red", "FF0000"},               {"rosyBrown", "BC8F8F"},         {"royalBlue", "4169E1"},
    {"saddleBrown", "8B4513"},       {"salmon", "FA8072"},            {"sandyBrown", "F4A460"},
    {"seaGreen", "2E8B57"},          {"seaShell", "FFF5EE"},          {"sienna", "A0522D"},
    {"silver", "C0C0C0"},            {"skyBlue", "87CEEB"},           {"slateBlue", "6A5ACD"},
    {"slateGray", "708090"},         {"slateGrey", "708090"},         {"snow", "FFFAFA"},
    {"springGreen", "00FF7F"},       {"steelBlue", "4682B4"},         {"tan", "D2B48C"},
    {"teal", "008080"},              {"thistle", "D8BFD8"},           {"tomato", "FF6347"},
    {"turquoise", "40E0D0"},         {"violet", "EE82EE"},            {"wheat", "F5DEB3"},
    {"white", "FFFFFF"},             {"whiteSmoke", "F5F5F5"},        {"yellow", "FFFF00"},
    {"yellowGreen", "9ACD32"},
};

constexpr bool sorted_by_name() {
  for (std::size_t i = 1; i < std::size(kPresetColors); ++i)
    if (!(kPresetColors[i - 1].first < kPresetColors[i].first)) return false;
  return true;
}
static_assert(sorted_by_name());

}  // namespace

std::optional<std::string_view> preset_color_hex(std::string_view name) {
  const auto* end = std::end(kPresetColors);
  const auto* it = std::lower_bound(std::begin(kPresetColors), end, name,
                                    [](const auto& entry, std::string_view n) { return entry.first < n; });
  if (it == end || it->first != name) return std::nullopt;
  return it->second;
}

}  // namespace pptd::convert
