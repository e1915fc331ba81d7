#include "RRControlContract/record_reply.hpp"

#include "RRControlContract/contract_json.hpp"

namespace rr {

RRRecordReply::RRRecordReply(bool ok, std::optional<std::string> error,
                             std::optional<std::string> sessionId,
                             std::optional<std::string> eventsPath,
                             std::optional<std::string> metadataPath,
                             std::optional<std::int64_t> startedAtMs,
                             std::optional<std::int64_t> endedAtMs,
                             std::optional<std::int64_t> observedAtMs,
                             std::optional<std::int64_t> eventCount,
                             std::optional<std::string> endReason, std::optional<bool> recording,
                             std::optional<bool> alreadyActive,
                             std::optional<std::int64_t> suppressedEventCount,
                             std::optional<std::string> warning,
                             std::optional<std::string> actionsPath,
                             std::optional<std::int64_t> actionCount,
                             std::optional<bool> taskOnly)
    : ok(ok),
      error(std::move(error)),
      sessionId(std::move(sessionId)),
      eventsPath(std::move(eventsPath)),
      metadataPath(std::move(metadataPath)),
      actionsPath(std::move(actionsPath)),
      actionCount(actionCount),
      taskOnly(taskOnly),
      startedAtMs(startedAtMs),
      endedAtMs(endedAtMs),
      observedAtMs(observedAtMs),
      eventCount(eventCount),
      endReason(std::move(endReason)),
      recording(recording),
      alreadyActive(alreadyActive),
      suppressedEventCount(suppressedEventCount),
      warning(std::move(warning)) {}

base::json::Value RRRecordReply::toJSON() const {
  auto out = base::json::Value::object();
  out.set("ok", ok);
  out.setOpt("error", error);
  out.setOpt("sessionId", sessionId);
  out.setOpt("eventsPath", eventsPath);
  out.setOpt("metadataPath", metadataPath);
  out.setOpt("actionsPath", actionsPath);
  out.setOpt("actionCount", actionCount);
  out.setOpt("taskOnly", taskOnly);
  out.setOpt("startedAtMs", startedAtMs);
  out.setOpt("endedAtMs", endedAtMs);
  out.setOpt("observedAtMs", observedAtMs);
  out.setOpt("eventCount", eventCount);
  out.setOpt("endReason", endReason);
  out.setOpt("recording", recording);
  out.setOpt("paused", paused);
  out.setOpt("activeDurationMs", activeDurationMs);
  out.setOpt("alreadyActive", alreadyActive);
  out.setOpt("suppressedEventCount", suppressedEventCount);
  out.setOpt("warning", warning);
  out.setOpt("generationOwner", generationOwner);
  if (completionNotification) {
    out.set("completionNotification", rawValue(*completionNotification));
  }
  out.setOpt("buttonNotificationEnabled", buttonNotificationEnabled);
  out.setOpt("alreadyDelivered", alreadyDelivered);
  out.setOpt("stopping", stopping);
  out.setOpt("presentationAction", presentationAction);
  return out;
}

std::string RRRecordReply::encode() const {
  // Only texts, integers and booleans: writing cannot fail.
  return base::json::write(toJSON()).value();
}

base::Result<RRRecordReply> recordReplyFromJSON(const base::json::Json& value) {
  base::json::ObjectReader r(value);
  RRRecordReply reply;
  reply.ok = r.reqBool("ok");
  reply.error = r.optString("error");
  reply.sessionId = r.optString("sessionId");
  reply.eventsPath = r.optString("eventsPath");
  reply.metadataPath = r.optString("metadataPath");
  reply.actionsPath = r.optString("actionsPath");
  reply.actionCount = r.optInt("actionCount");
  reply.taskOnly = r.optBool("taskOnly");
  reply.startedAtMs = r.optInt("startedAtMs");
  reply.endedAtMs = r.optInt("endedAtMs");
  reply.observedAtMs = r.optInt("observedAtMs");
  reply.eventCount = r.optInt("eventCount");
  reply.endReason = r.optString("endReason");
  reply.recording = r.optBool("recording");
  reply.paused = r.optBool("paused");
  reply.activeDurationMs = r.optInt("activeDurationMs");
  reply.alreadyActive = r.optBool("alreadyActive");
  reply.suppressedEventCount = r.optInt("suppressedEventCount");
  reply.warning = r.optString("warning");
  reply.generationOwner = r.optString("generationOwner");
  reply.completionNotification =
      r.opt("completionNotification",
            [](const base::json::Json& v) { return notificationStatusFromJSON(v); });
  reply.buttonNotificationEnabled = r.optBool("buttonNotificationEnabled");
  reply.alreadyDelivered = r.optBool("alreadyDelivered");
  reply.stopping = r.optBool("stopping");
  reply.presentationAction = r.optString("presentationAction");
  if (!r.ok()) return base::fail("invalid recording reply: " + r.error());
  return reply;
}

base::Result<RRRecordReply> RRRecordReply::decode(std::string_view json) {
  auto value = base::json::parse(json);
  if (!value) return base::fail("invalid recording reply: " + value.error());
  return recordReplyFromJSON(*value);
}

}  // namespace rr
