#pragma once
// Whole-file reads and UTF-8 helpers shared by the package readers.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pptd {

// The file's bytes, or the system's error text.
base::Result<std::string> read_file_bytes(const std::string& path);

// The rest of an open file, read straight into a buffer of its size (a deck can be
// hundreds of megabytes); one that grows meanwhile, or has no size, grows the buffer.
// Past `max_bytes` it fails with EFBIG's text and code.
base::Result<std::string> read_open_file(int fd, std::uint64_t max_bytes = UINT64_MAX);

bool is_valid_utf8(std::string_view bytes);

// Bytes that are not UTF-8 become U+FFFD, one per maximal invalid sequence.
std::string utf8_lossy(std::string_view bytes);

// The text of an errno value as the system words it.
std::string system_error_text(int err);

}  // namespace pptd
