#include "RRDesktopBridge/desktop_recording_request.hpp"

#include "RRControlContract/contract_json.hpp"
#include "base/json_read.hpp"
#include "base/json_writer.hpp"

namespace rr {

base::Result<DesktopRecordingRequest> DesktopRecordingRequest::decode(std::string_view json) {
  auto parsed = base::json::parse(json);
  if (!parsed) return parsed.failure();
  base::json::ObjectReader r(*parsed);
  DesktopRecordingRequest q;
  q.command = r.reqString("command");
  q.recordingsPath = r.optString("recordingsPath");
  q.notificationTarget = r.optObject("notificationTarget", notificationTargetFromJSON);
  q.recordingStartedAt = r.optString("recordingStartedAt");
  q.expectedSessionID = r.optString("expectedSessionID");
  q.retainControlsAfterStop = r.optBool("retainControlsAfterStop");
  auto raw = r.optString("presentationFailure");
  if (!r.ok()) return r.failure();
  if (raw) {
    q.presentationFailure = failurePresentationFromRaw(*raw);
    if (!q.presentationFailure) return base::fail("presentationFailure: unknown value");
  }
  return q;
}

std::string DesktopRecordingRequest::encode() const {
  base::json::Value o = base::json::Value::object();
  o.set("command", command);
  o.setOpt("recordingsPath", recordingsPath);
  if (notificationTarget) o.set("notificationTarget", notificationTarget->toJSON());
  o.setOpt("recordingStartedAt", recordingStartedAt);
  o.setOpt("expectedSessionID", expectedSessionID);
  o.setOpt("retainControlsAfterStop", retainControlsAfterStop);
  if (presentationFailure) o.set("presentationFailure", std::string(rawValue(*presentationFailure)));
  auto text = base::json::write(o);
  return text ? *text : std::string();
}

}  // namespace rr
