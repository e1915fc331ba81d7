#pragma once
// What the server says about itself: the initialize result and the tool catalogue.

#include "RRMCPServer/rpc.hpp"

namespace rr::mcp {

inline constexpr const char* kServerName = "vexa-record-replay";
inline constexpr const char* kServerVersion = "0.1.0-dev";

// The protocol version to answer with: the client's when it is one we speak.
std::string negotiatedProtocolVersion(const Json& params);
Json initializeResult(const Json& params, bool advertiseCaptureReadiness);
Json toolsListResult(bool taskBindingAvailable);

}  // namespace rr::mcp
