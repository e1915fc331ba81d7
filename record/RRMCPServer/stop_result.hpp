#pragma once
// The stop tool's answer: the stop payload, or the recording plugin's inline event index
// made by its `rr-events stop-result` script when the recording is to be distilled now.

#include <map>
#include <string>

#include "RRMCPServer/rpc.hpp"

namespace rr::mcp {

struct RecordingStopResult {
  // A complete MCP tool result for the payload; never fails.
  static Json make(const Json& payload, const std::map<std::string, std::string>& environment, double timeout);

  static constexpr std::size_t kOutputCap = 0x40000;
  static constexpr std::size_t kTextCap = 0xC000;
};

}  // namespace rr::mcp
