#pragma once
// Unicode white space, as messages and specs are trimmed and collapsed.

#include <string>
#include <string_view>

namespace pptd {

bool is_unicode_space(char32_t cp);
// Removes Unicode white space at both ends.
std::string_view trim_unicode_space(std::string_view text);
// Every run of Unicode white space becomes one blank; both ends are trimmed.
std::string collapse_unicode_space(std::string_view text);

}  // namespace pptd
