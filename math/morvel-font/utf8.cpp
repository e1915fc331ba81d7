#include "morvel-font/utf8.hpp"

namespace morvel {

Utf8Char decode_utf8(std::string_view s) {
  Utf8Char out;
  if (s.empty()) return out;
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t len;
  std::uint32_t cp;
  std::uint32_t min;
  if (b0 < 0x80) {
    out.code_point = b0;
    out.length = 1;
    out.valid = true;
    return out;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    out.length = 1;
    return out;
  }
  if (s.size() < len) {
    out.length = s.size();
    return out;
  }
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) {
      out.length = i;
      return out;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  out.code_point = cp;
  out.length = len;
  out.valid = cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
  return out;
}

}  // namespace morvel
