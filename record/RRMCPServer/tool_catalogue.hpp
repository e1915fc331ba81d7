#pragma once
// What the server says about itself: the initialize result and the tool catalogue.

#include <string_view>

#include "RRMCPServer/rpc.hpp"

namespace rr::mcp {

inline constexpr const char* kServerName = "vexa-record-replay";
inline constexpr const char* kServerVersion = "0.1.0-dev";

// The protocol version to answer with: the client's when it is one we speak.
std::string negotiatedProtocolVersion(const Json& params);

// What a protocol version defines of "elicitation/create": nothing before 2025-06-18,
// a form without "mode" in 2025-06-18, "mode" from 2025-11-25 on.
enum class ElicitationSupport { none, form, formWithMode };
ElicitationSupport elicitationInVersion(std::string_view version);
Json initializeResult(const Json& params, bool advertiseCaptureReadiness);
Json toolsListResult(bool taskBindingAvailable);

}  // namespace rr::mcp
