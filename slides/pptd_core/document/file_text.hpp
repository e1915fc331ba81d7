#pragma once
// Whole-file reads and UTF-8 helpers shared by the package readers.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pptd {

// The file's bytes, or the system's error text.
base::Result<std::string> read_file_bytes(const std::string& path);

bool is_valid_utf8(std::string_view bytes);

// Bytes that are not UTF-8 become U+FFFD, one per maximal invalid sequence.
std::string utf8_lossy(std::string_view bytes);

// The text of an errno value as the system words it.
std::string system_error_text(int err);

}  // namespace pptd
