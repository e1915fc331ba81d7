#pragma once
// Unicode text rules shared by every family (ICU behind the header):
//   canonicallyEqual / optionalTextEqual: equality under canonical equivalence ("é" == "e" + U+0301);
//     no case folding, no trimming.
//   canonicalKey: a text's canonical decomposition (NFD) in UTF-8, for sets and maps whose
//     keys must match by canonical equivalence.
//   isWhiteSpace: the Unicode White_Space property (U+00A0, U+0085, U+2028, U+3000 ...).
//   trimWhiteSpace: strips White_Space scalars at both ends; isBlank: nothing else left.
//   isEmoji: shown as an emoji by default (Emoji_Presentation, or in the
//     emoji and pictograph blocks U+1F000..U+1FAFF), drawn from a colour face.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace base {

bool canonicallyEqual(std::string_view a, std::string_view b);
// Optional texts: absent equals only absent.
bool optionalTextEqual(const std::optional<std::string>& a, const std::optional<std::string>& b);
// Same, under the shared name; a template so plain texts never convert to it.
template <typename T>
  requires std::is_same_v<T, std::string>
bool canonicallyEqual(const std::optional<T>& a, const std::optional<T>& b) {
  return optionalTextEqual(a, b);
}
std::string canonicalKey(std::string_view s);
bool isWhiteSpace(char32_t c);
std::string trimWhiteSpace(std::string_view s);
bool isBlank(std::string_view s);
bool isEmoji(char32_t c);

}  // namespace base
