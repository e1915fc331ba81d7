#pragma once
// Addresses of fonts on the font CDN and the URL text encoding they need.

#include <string>
#include <string_view>

namespace pptd {

// Used when PPTD_PRESET_FONT_CDN_BASE_URL / PPTD_PRESET_FONT_CDN_PREFIX are unset or blank.
inline constexpr std::string_view kDefaultFontCdnBaseUrl = "https://fonts.vexa.ai";
inline constexpr std::string_view kDefaultFontCdnPrefix = "pptd/fonts";

// Download address of a registry value or substitution target.
std::string preset_font_url(std::string_view value);

std::string percent_encode_segment(std::string_view text);
std::string percent_decode(std::string_view text, bool plus_as_blank);
bool has_path_separator(std::string_view text);

}  // namespace pptd
