#include "RRMCPServer/rpc.hpp"

namespace rr::mcp {

std::optional<RPCID> RPCID::fromJSON(const Json& v) {
  if (v.is_null()) return RPCID{nullptr};
  if (v.is_string()) return RPCID{v.get<std::string>()};
  if (v.is_number_integer()) {
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return RPCID{v.get<std::int64_t>()};
  }
  return std::nullopt;  // arrays, objects, fractions, booleans
}

Json RPCID::toJSON() const {
  if (auto* i = std::get_if<std::int64_t>(&value)) return *i;
  if (auto* s = std::get_if<std::string>(&value)) return *s;
  return nullptr;
}

std::variant<RPCMessage, RPCProtocolError> parseRPCStrict(std::string_view line) {
  // Nesting past the shared bound is refused as unparsable.
  auto parsed = base::json::parse(line);
  if (!parsed || !(parsed->is_object() || parsed->is_array()))
    return RPCProtocolError{RPCID{nullptr}, RPCErrorCode::parseError, "Parse error"};
  Json doc = std::move(parsed).value();
  if (!doc.is_object()) return RPCProtocolError{RPCID{nullptr}, RPCErrorCode::invalidRequest, "Invalid Request"};
  std::optional<RPCID> id;
  if (auto it = doc.find("id"); it != doc.end()) id = RPCID::fromJSON(*it);
  const RPCID errorID = id.value_or(RPCID{nullptr});
  auto invalid = [&] { return RPCProtocolError{errorID, RPCErrorCode::invalidRequest, "Invalid Request"}; };
  auto jsonrpc = doc.find("jsonrpc");
  if (jsonrpc == doc.end() || !jsonrpc->is_string() || jsonrpc->get<std::string>() != "2.0") return invalid();
  auto method = doc.find("method");
  if (method == doc.end() || !method->is_string()) return invalid();
  RPCMessage message{id, method->get<std::string>(), Json::object()};
  if (auto params = doc.find("params"); params != doc.end()) {
    if (!params->is_object()) return invalid();
    message.params = std::move(*params);
  }
  return message;
}

std::string dumpJSON(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string rpcResult(const RPCID& id, const Json& result) {
  return dumpJSON(Json{{"jsonrpc", "2.0"}, {"id", id.toJSON()}, {"result", result}});
}

std::string rpcError(const RPCID& id, int code, std::string_view message) {
  return dumpJSON(Json{{"jsonrpc", "2.0"},
                       {"id", id.toJSON()},
                       {"error", Json{{"code", code}, {"message", std::string(message)}}}});
}

std::string mcpToolResult(const RPCID& id, const Json& payload, bool isError) {
  Json content = Json::array({Json{{"type", "text"}, {"text", dumpJSON(payload)}}});
  return rpcResult(id, Json{{"content", std::move(content)}, {"isError", isError}});
}

std::string mcpToolError(const RPCID& id, std::string_view message) {
  Json content = Json::array({Json{{"type", "text"}, {"text", std::string(message)}}});
  return rpcResult(id, Json{{"content", std::move(content)}, {"isError", true}});
}

std::string rpcRequest(const RPCID& id, std::string_view method, const Json& params) {
  return dumpJSON(Json{{"jsonrpc", "2.0"}, {"id", id.toJSON()}, {"method", std::string(method)}, {"params", params}});
}

}  // namespace rr::mcp
