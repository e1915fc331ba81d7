#pragma once
// The line protocol of recbridge-helper: the ready line, request lines and reply lines.

#include <optional>
#include <string>
#include <string_view>

#include "RRControlContract/record_reply.hpp"
#include "RRDesktopBridge/desktop_recording_request.hpp"

namespace rr::helper {

inline constexpr std::size_t kMaxInputLine = 8192;
inline constexpr std::size_t kMaxOutputLine = 65536;

enum class Appearance { light, dark };

struct HelperRequest {
  std::string requestID;  // echoed unchanged
  DesktopRecordingRequest recording;
  std::optional<Appearance> appearance;
};

// Nullopt for a line that is not a valid request (bad JSON, missing or ill-typed keys,
// an unknown appearance, a request id that is not a UUID).
std::optional<HelperRequest> decodeRequest(std::string_view line);
// Nullopt when the value cannot be encoded.
std::optional<std::string> readyLine(int pid);
std::optional<std::string> responseLine(const std::string& requestID, const RRRecordReply& reply);

}  // namespace rr::helper
