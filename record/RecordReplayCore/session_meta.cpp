#include "RecordReplayCore/session_meta.hpp"

#include <utility>

#include "base/json_read.hpp"
#include "base/json_writer.hpp"
#include "base/time.hpp"

namespace rr {

SessionMeta SessionMeta::make(std::string id, int64_t startedAtMs,
                              std::optional<int64_t> endedAtMs,
                              std::optional<RecordingEndReason> endReason, std::string eventsPath,
                              std::optional<int64_t> suppressedEventCount,
                              std::optional<std::map<std::string, int64_t>> suppressedEventCounts,
                              std::optional<bool> taskOnly,
                              std::optional<int64_t> activeDurationMs) {
  SessionMeta m;
  m.id = std::move(id);
  m.startedAtMs = startedAtMs;
  m.endedAtMs = endedAtMs;
  m.endReason = endReason;
  m.eventsPath = std::move(eventsPath);
  m.suppressedEventCount = suppressedEventCount;
  m.suppressedEventCounts = std::move(suppressedEventCounts);
  m.taskOnly = taskOnly;
  m.activeDurationMs = activeDurationMs;
  return m;
}

std::string SessionMeta::startedAt() const { return base::formatIsoMs(startedAtMs); }

std::optional<std::string> SessionMeta::endedAt() const {
  if (!endedAtMs) return std::nullopt;
  return base::formatIsoMs(*endedAtMs);
}

int64_t SessionMeta::now() { return base::nowMs(); }

base::Result<std::string> SessionMeta::encode() const {
  using base::json::Value;
  Value o = Value::object();
  o.setOpt("eventCount", eventCount);
  o.set("id", id);
  o.set("startedAt", startedAt());
  o.setOpt("endedAt", endedAt());
  if (endReason) o.set("endReason", rawValue(*endReason));
  o.set("eventsPath", eventsPath);
  o.setOpt("taskOnly", taskOnly);
  o.setOpt("activeDurationMs", activeDurationMs);
  o.setOpt("suppressedEventCount", suppressedEventCount);
  if (suppressedEventCounts) {
    Value counts = Value::object();
    for (const auto& [reason, n] : *suppressedEventCounts) counts.set(reason, n);
    o.set("suppressedEventCounts", std::move(counts));
  }
  return base::json::write(o);
}

base::Result<SessionMeta> SessionMeta::decode(std::string_view json) {
  auto parsed = base::json::parse(json);
  if (!parsed) return parsed.failure();
  base::json::ObjectReader r(*parsed);
  SessionMeta m;
  m.eventCount = r.optInt("eventCount");
  m.id = r.reqString("id");
  // A time that does not parse is not an error: the start falls back to the epoch and
  // an end to absent.
  std::string started = r.reqString("startedAt");
  m.startedAtMs = base::parseIsoMs(started, base::IsoFraction::Required).value_or(0);
  if (auto ended = r.optString("endedAt")) {
    m.endedAtMs = base::parseIsoMs(*ended, base::IsoFraction::Required);
  }
  if (auto reason = r.optString("endReason")) {
    auto decoded = decodeEndReason(*reason);
    if (!decoded) {
      r.fail("endReason", decoded.error());
    } else {
      m.endReason = *decoded;
    }
  }
  m.eventsPath = r.reqString("eventsPath");
  m.taskOnly = r.optBool("taskOnly");
  m.activeDurationMs = r.optInt("activeDurationMs");
  m.suppressedEventCount = r.optInt("suppressedEventCount");
  if (const auto* counts = r.get("suppressedEventCounts")) {
    if (!counts->is_object()) {
      r.fail("suppressedEventCounts", "expected an object");
    } else {
      std::map<std::string, int64_t> out;
      for (auto it = counts->begin(); it != counts->end(); ++it) {
        auto n = base::json::asInt(it.value());
        if (!n) {
          r.fail("suppressedEventCounts." + it.key(), n.error());
          break;
        }
        out[it.key()] = *n;
      }
      m.suppressedEventCounts = std::move(out);
    }
  }
  if (!r.ok()) return r.failure();
  return m;
}

}  // namespace rr
