#pragma once
// UTF-8 / UTF-16 conversion and checks. Invalid input never fails: each ill-formed
// sequence becomes U+FFFD, so text from outside can always be carried on.
//   isValidUtf8, toUtf16, toUtf8 (from UTF-16), utf16Length, appendUtf8 (one scalar),
//   sanitizeUtf8 (ill-formed sequences replaced), decodeUtf8 (to scalars).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base {

bool isValidUtf8(std::string_view s);
std::string sanitizeUtf8(std::string_view s);
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);
std::vector<char32_t> decodeUtf8(std::string_view utf8);
void appendUtf8(std::string& out, char32_t scalar);
size_t utf16Length(std::string_view utf8);

}  // namespace base
