#pragma once
// The one HTTP GET of the slides program: fonts from the CDN and remote images.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace pptd {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kMaxResponseMiB = 64;
inline constexpr std::size_t kMaxResponseBytes = kMaxResponseMiB * 1024 * 1024;
inline constexpr long kRequestTimeoutMs = 30'000;
inline constexpr long kMaxRedirects = 10;

// Opens and initialises the HTTP library ahead of the first request (a few tens of
// milliseconds), for a caller with a core to spare; requests do it themselves otherwise.
void prepare_http();

// GET through the process-wide agent; any status outside 200..299 is a failure.
base::Result<Bytes> http_get_bytes(std::string_view url,
                                   const std::optional<std::string>& user_agent = std::nullopt);

// http_get_bytes without a User-Agent, then the TrueType/OpenType signature test.
base::Result<Bytes> download_font_file(std::string_view url);

bool has_font_signature(const Bytes& bytes);

}  // namespace pptd
