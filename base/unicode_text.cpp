#include "base/unicode_text.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/utf.hpp"

namespace base {

namespace {

bool isAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

icu::UnicodeString nfd(std::string_view s) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString src = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  if (U_FAILURE(status)) return src;
  icu::UnicodeString out = n->normalize(src, status);
  return U_FAILURE(status) ? src : out;
}

}  // namespace

bool canonicallyEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (isAscii(a) && isAscii(b)) return false;  // ASCII is already in every normal form
  return nfd(a) == nfd(b);
}

bool optionalTextEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return !a && !b;
  return canonicallyEqual(*a, *b);
}

std::string canonicalKey(std::string_view s) {
  if (isAscii(s)) return std::string(s);
  std::string out;
  nfd(s).toUTF8String(out);
  return out;
}

bool isWhiteSpace(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

bool isEmoji(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_PRESENTATION) || (c >= 0x1F000 && c <= 0x1FAFF);
}

std::string trimWhiteSpace(std::string_view s) {
  std::vector<char32_t> cps = decodeUtf8(s);
  size_t b = 0, e = cps.size();
  while (b < e && isWhiteSpace(cps[b])) ++b;
  while (e > b && isWhiteSpace(cps[e - 1])) --e;
  if (b == 0 && e == cps.size() && isValidUtf8(s)) return std::string(s);
  std::string out;
  for (size_t i = b; i < e; ++i) appendUtf8(out, cps[i]);
  return out;
}

bool isBlank(std::string_view s) {
  for (char32_t c : decodeUtf8(s))
    if (!isWhiteSpace(c)) return false;
  return true;
}

}  // namespace base
