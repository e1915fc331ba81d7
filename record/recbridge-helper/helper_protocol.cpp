#include "helper_protocol.hpp"

#include "base/json_read.hpp"
#include "base/json_writer.hpp"
#include "base/uuid.hpp"

namespace rr::helper {

std::optional<HelperRequest> decodeRequest(std::string_view line) {
  auto parsed = base::json::parse(line);
  if (!parsed || !parsed.value().is_object()) return std::nullopt;
  const auto& doc = parsed.value();
  auto id = doc.find("requestID");
  auto recording = doc.find("recording");
  if (id == doc.end() || !id->is_string() || recording == doc.end() || !recording->is_object()) return std::nullopt;
  HelperRequest request;
  request.requestID = id->get<std::string>();
  if (!base::Uuid::parse(request.requestID)) return std::nullopt;
  auto decoded = DesktopRecordingRequest::decode(recording->dump());
  if (!decoded) return std::nullopt;
  request.recording = std::move(decoded).value();
  if (auto a = doc.find("appearance"); a != doc.end() && !a->is_null()) {
    if (*a == "light")
      request.appearance = Appearance::light;
    else if (*a == "dark")
      request.appearance = Appearance::dark;
    else
      return std::nullopt;
  }
  return request;
}

std::optional<std::string> readyLine(int pid) {
  auto v = base::json::Value::object();
  v.set("kind", "ready");
  v.set("protocolVersion", 1);
  v.set("pid", pid);
  auto text = base::json::write(v);
  if (!text) return std::nullopt;
  return std::move(text).value();
}

std::optional<std::string> responseLine(const std::string& requestID, const RRRecordReply& reply) {
  auto v = base::json::Value::object();
  v.set("requestID", requestID);
  v.set("recording", reply.toJSON());
  auto text = base::json::write(v);
  if (!text) return std::nullopt;
  return std::move(text).value();
}

}  // namespace rr::helper
