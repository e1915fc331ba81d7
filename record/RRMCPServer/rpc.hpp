#pragma once
// JSON-RPC 2.0 framing of the MCP server: request identifiers, strict parsing of one
// input line, and the reply lines. Pulls in nlohmann: for this module's .cpp files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json_read.hpp"

namespace rr::mcp {

using Json = base::json::Json;

// An integer, a text or null; the integer 1 and the text "1" differ.
struct RPCID {
  std::variant<std::int64_t, std::string, std::nullptr_t> value;

  static std::optional<RPCID> fromJSON(const Json& v);
  Json toJSON() const;
  friend bool operator==(const RPCID&, const RPCID&) = default;
};

struct RPCMessage {
  std::optional<RPCID> id;
  std::string method;
  Json params = Json::object();
};

struct RPCProtocolError {
  RPCID id{nullptr};
  int code = 0;
  std::string message;
};

namespace RPCErrorCode {
inline constexpr int parseError = -32700;
inline constexpr int invalidRequest = -32600;
inline constexpr int methodNotFound = -32601;
inline constexpr int invalidParams = -32602;
inline constexpr int internalError = -32603;
}  // namespace RPCErrorCode

std::variant<RPCMessage, RPCProtocolError> parseRPCStrict(std::string_view line);

// Compact JSON, slashes and non-ASCII written as they are; invalid UTF-8 as U+FFFD.
std::string dumpJSON(const Json& value);

std::string rpcResult(const RPCID& id, const Json& result);
std::string rpcError(const RPCID& id, int code, std::string_view message);
std::string mcpToolResult(const RPCID& id, const Json& payload, bool isError);
std::string mcpToolError(const RPCID& id, std::string_view message);
std::string rpcRequest(const RPCID& id, std::string_view method, const Json& params);

}  // namespace rr::mcp
