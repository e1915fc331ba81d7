#include "RRControlContract/notification.hpp"

#include <array>

#include "RRControlContract/contract_json.hpp"

namespace rr {

namespace {
constexpr std::array<std::string_view, 3> kStatuses = {"pending", "sent", "failed"};
}

std::string_view rawValue(RecordingNotificationStatus status) {
  return kStatuses[static_cast<std::size_t>(status)];
}

std::optional<RecordingNotificationStatus> notificationStatusFromRaw(std::string_view raw) {
  for (std::size_t i = 0; i < kStatuses.size(); ++i) {
    if (kStatuses[i] == raw) return static_cast<RecordingNotificationStatus>(i);
  }
  return std::nullopt;
}

std::string encodeNotificationStatus(RecordingNotificationStatus status) {
  std::string out;
  base::json::appendQuoted(out, rawValue(status));
  return out;
}

base::Result<RecordingNotificationStatus> notificationStatusFromJSON(const base::json::Json& value) {
  auto text = base::json::asString(value);
  if (!text) return text.failure();
  auto status = notificationStatusFromRaw(*text);
  if (!status) return base::fail("unknown notification state \"" + *text + "\"");
  return *status;
}

base::Result<RecordingNotificationStatus> decodeNotificationStatus(std::string_view json) {
  auto value = base::json::parse(json);
  if (!value) return value.failure();
  return notificationStatusFromJSON(*value);
}

base::json::Value RecordingNotificationTarget::toJSON() const {
  auto out = base::json::Value::object();
  out.set("runnerStatePath", runnerStatePath);
  out.set("agentId", agentId);
  out.set("conversationKey", conversationKey);
  out.set("workspacePath", workspacePath);
  out.setOpt("notificationLanguage", notificationLanguage);
  return out;
}

std::string RecordingNotificationTarget::encode() const {
  // Holds only texts, so writing cannot fail.
  return base::json::write(toJSON()).value();
}

base::Result<RecordingNotificationTarget> notificationTargetFromJSON(const base::json::Json& value) {
  base::json::ObjectReader r(value);
  RecordingNotificationTarget target;
  target.runnerStatePath = r.reqString("runnerStatePath");
  target.agentId = r.reqString("agentId");
  target.conversationKey = r.reqString("conversationKey");
  target.workspacePath = r.reqString("workspacePath");
  target.notificationLanguage = r.optString("notificationLanguage");
  if (!r.ok()) return base::fail("invalid notification target: " + r.error());
  return target;
}

base::Result<RecordingNotificationTarget> RecordingNotificationTarget::decode(
    std::string_view json) {
  auto value = base::json::parse(json);
  if (!value) return base::fail("invalid notification target: " + value.error());
  return notificationTargetFromJSON(*value);
}

}  // namespace rr
