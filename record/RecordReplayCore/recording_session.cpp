#include "RecordReplayCore/recording_session.hpp"

#include "RecordReplayCore/json_codec.hpp"
#include "base/json_read.hpp"
#include "base/json_writer.hpp"

namespace rr {

void RecordingSession::start() {
  if (status == RecordingStatus::idle) status = RecordingStatus::recording;
}

void RecordingSession::pause() {
  if (status == RecordingStatus::recording) status = RecordingStatus::paused;
}

void RecordingSession::resume() {
  if (status == RecordingStatus::paused) status = RecordingStatus::recording;
}

void RecordingSession::stop() {
  if (status == RecordingStatus::recording || status == RecordingStatus::paused) {
    status = RecordingStatus::stopped;
  }
}

NormalizerDecision RecordingSession::append(const RecordedEvent& event, EventNormalizer& normalizer) {
  if (status != RecordingStatus::recording) return NormalizerDecision::dropped(kSessionNotRecording);
  auto decision = normalizer.ingest(event);
  events = normalizer.events();
  return decision;
}

base::Result<std::string> RecordingSession::encode() const {
  using base::json::Value;
  Value o = Value::object();
  o.set("status", rawValue(status));
  Value list = Value::array();
  for (const auto& e : events) list.push(toJson(e));
  o.set("events", std::move(list));
  o.set("startedAtMs", startedAtMs);
  return base::json::write(o);
}

base::Result<RecordingSession> RecordingSession::decode(std::string_view json) {
  auto parsed = base::json::parse(json);
  if (!parsed) return parsed.failure();
  base::json::ObjectReader r(*parsed);
  std::string status = r.reqString("status");
  int64_t started = r.reqInt("startedAtMs");
  if (!r.ok()) return r.failure();
  auto st = statusFromRawValue(status);
  if (!st) return base::fail("status: unknown status " + status);
  const auto* events = r.get("events");
  if (!events) return base::fail("events: required key is missing");
  if (!events->is_array()) return base::fail("events: expected an array");
  RecordingSession s(started);
  s.status = *st;
  for (std::size_t i = 0; i < events->size(); ++i) {
    auto e = fromJson<RecordedEvent>((*events)[i]);
    if (!e) return base::fail("events[" + std::to_string(i) + "]: " + e.error());
    s.events.push_back(std::move(*e));
  }
  return s;
}

}  // namespace rr
