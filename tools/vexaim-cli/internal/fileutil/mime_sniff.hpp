#pragma once
// Content type of a file from its first bytes, by the WHATWG MIME sniffing rules
// for a resource of unknown type.

#include <string>
#include <string_view>

namespace vexaim::fileutil {

inline constexpr size_t kSniffLength = 512;

// Looks at no more than the first 512 bytes of `head`.
std::string sniffContentType(std::string_view head);

}  // namespace vexaim::fileutil
