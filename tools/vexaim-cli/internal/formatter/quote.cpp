#include "internal/formatter/quote.hpp"

#include <unicode/uchar.h>

#include <cstdio>

namespace vexaim {
namespace {

// Length of the UTF-8 sequence at text[i], or 0 when it is malformed; the
// code point goes to *decoded when asked for.
size_t utf8Length(std::string_view text, size_t i, unsigned* decoded = nullptr) {
  const auto b = static_cast<unsigned char>(text[i]);
  size_t n = 0;
  unsigned min = 0;
  unsigned cp = 0;
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) { n = 2; cp = b & 0x1F; min = 0x80; }
  else if ((b & 0xF0) == 0xE0) { n = 3; cp = b & 0x0F; min = 0x800; }
  else if ((b & 0xF8) == 0xF0) { n = 4; cp = b & 0x07; min = 0x10000; }
  else return 0;
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (decoded != nullptr) *decoded = cp;
  return n;
}

// Letters, marks, numbers, punctuation and symbols show as themselves inside
// quotes; invisible characters (format, separators, controls, private use,
// unassigned) are escaped so the quoted text shows what was really there.
bool printable(unsigned cp) {
  const auto mask = U_GET_GC_MASK(static_cast<UChar32>(cp));
  return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK)) != 0;
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      unsigned cp = 0;
      const size_t n = utf8Length(text, i, &cp);
      if (n == 0) {
        char buf[5];
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        out += buf;
        ++i;
      } else if (!printable(cp)) {
        char buf[11];
        if (cp < 0x10000) std::snprintf(buf, sizeof buf, "\\u%04x", cp);
        else std::snprintf(buf, sizeof buf, "\\U%08x", cp);
        out += buf;
        i += n;
      } else {
        out.append(text.substr(i, n));
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[5];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

bool needsLogQuoting(std::string_view text) {
  if (text.empty()) return true;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c <= ' ' || c == '=' || c == '"' || c == 0x7f) return true;
      ++i;
      continue;
    }
    const size_t n = utf8Length(text, i);
    if (n == 0) return true;
    // No-break and other wide spaces read as separators.
    const std::string_view seq = text.substr(i, n);
    if (seq == "\xC2\xA0" || seq == "\xC2\x85" || seq == "\xE3\x80\x80" ||
        (n == 3 && seq[0] == '\xE2' && seq[1] == '\x80' &&
         (static_cast<unsigned char>(seq[2]) <= 0x8A || seq[2] == '\xA8' || seq[2] == '\xA9' ||
          seq[2] == '\xAF')))
      return true;
    i += n;
  }
  return false;
}

}  // namespace vexaim
