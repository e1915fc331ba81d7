#pragma once
// The math font files held inside the program, found by exact file name.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace morvel {

struct EmbeddedFile {
  std::string_view name;  // e.g. "KaTeX_Main-Regular.ttf"
  std::span<const std::uint8_t> bytes;
};

// The bytes of the embedded file with exactly this name; nothing for any other.
std::optional<std::span<const std::uint8_t>> embedded_font_file(std::string_view name);

// Every embedded file: the 20 KaTeX fonts, "FONT_NOTICE.txt" and "OFL.txt".
std::span<const EmbeddedFile> embedded_font_files();

}  // namespace morvel
