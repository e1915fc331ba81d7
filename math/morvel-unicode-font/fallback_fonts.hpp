#pragma once
// The fonts math text falls back to for characters the KaTeX faces lack: an
// emoji font, a Unicode font (MORVEL_UNICODE_FONT, else found on the system)
// and a system Unicode font. Each is searched for once per process; the Unicode
// search reports on standard error with the prefix "[morvel-unicode-font] ".

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/fontdb/font_database.hpp"

namespace morvel {

using FontBytes = platform::fontdb::FontBytes;

struct FallbackFontData {
  FontBytes bytes;
  std::uint32_t face_index = 0;
};
// Absent: looked for and not found.
using FallbackFont = std::optional<FallbackFontData>;

inline constexpr std::string_view kUnicodeFontLogPrefix = "[morvel-unicode-font] ";
inline constexpr const char* kUnicodeFontVariable = "MORVEL_UNICODE_FONT";

// A path, or a path, "#" and a face index or (for collections) a family name.
FallbackFont load_font_spec(std::string_view spec);

FallbackFont emoji_font();
FallbackFont unicode_font();
FallbackFont system_unicode_font();

}  // namespace morvel
