#include "RecordReplayCore/action_record.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "RecordReplayCore/event_json_parts.hpp"
#include "RecordReplayCore/raw_value_table.hpp"
#include "base/json_read.hpp"
#include "base/json_writer.hpp"
#include "base/number.hpp"

namespace rr {

namespace {

using base::json::Json;
using base::json::ObjectReader;

// Collects an object's members and writes them with keys in ascending byte order.
class SortedObject {
 public:
  void raw(std::string_view key, std::string text) { members_.emplace_back(key, std::move(text)); }
  void string(std::string_view key, std::string_view s) {
    std::string text;
    base::json::appendQuoted(text, s);
    raw(key, std::move(text));
  }
  void integer(std::string_view key, std::int64_t v) { raw(key, base::formatInt(v)); }
  void unsignedInteger(std::string_view key, std::uint64_t v) { raw(key, base::formatUInt(v)); }
  void boolean(std::string_view key, bool v) { raw(key, v ? "true" : "false"); }
  void strings(std::string_view key, const std::vector<std::string>& items) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) text += ',';
      base::json::appendQuoted(text, items[i]);
    }
    raw(key, text + "]");
  }

  // Optional fields are written only when present.
  void optString(std::string_view key, const std::optional<std::string>& v) {
    if (v) string(key, *v);
  }
  void optInteger(std::string_view key, const std::optional<std::int64_t>& v) {
    if (v) integer(key, *v);
  }
  void optBoolean(std::string_view key, const std::optional<bool>& v) {
    if (v) boolean(key, *v);
  }
  void optStrings(std::string_view key, const std::optional<std::vector<std::string>>& v) {
    if (v) strings(key, *v);
  }

  std::string finish() {
    std::sort(members_.begin(), members_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out = "{";
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (i) out += ',';
      base::json::appendQuoted(out, members_[i].first);
      out += ':';
      out += members_[i].second;
    }
    return out + "}";
  }

 private:
  std::vector<std::pair<std::string, std::string>> members_;
};

bool appendValue(std::string& out, const RecordedActionValue& v) {
  using C = RecordedActionValue::Case;
  switch (v.kind()) {
    case C::string: base::json::appendQuoted(out, *v.string()); return true;
    case C::number: {
      auto text = base::formatDouble(*v.number());
      if (!text) return false;
      out += *text;
      return true;
    }
    case C::boolean: out += *v.boolean() ? "true" : "false"; return true;
    case C::array: {
      out += '[';
      bool first = true;
      for (const auto& item : *v.array()) {
        if (!first) out += ',';
        first = false;
        if (!appendValue(out, item)) return false;
      }
      out += ']';
      return true;
    }
    case C::object: {
      // std::map already orders keys by bytes, ascending.
      out += '{';
      bool first = true;
      for (const auto& [key, item] : *v.object()) {
        if (!first) out += ',';
        first = false;
        base::json::appendQuoted(out, key);
        out += ':';
        if (!appendValue(out, item)) return false;
      }
      out += '}';
      return true;
    }
    case C::null: out += "null"; return true;
  }
  return false;
}

base::Result<std::uint64_t> asUInt64(const Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) return base::fail("number out of range");  // negative
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (std::trunc(d) != d) return base::fail("expected an integer, found a fractional number");
    if (!(d >= 0 && d < 18446744073709551616.0)) return base::fail("number out of range");
    return static_cast<std::uint64_t>(d);
  }
  return base::fail("expected an integer");
}

base::Result<RecordedActionValue> valueFromJSON(const Json& v) {
  if (v.is_null()) return RecordedActionValue(nullptr);
  if (v.is_boolean()) return RecordedActionValue(v.get<bool>());
  if (v.is_number()) {
    auto d = base::json::asDouble(v);
    if (!d) return d.failure();
    return RecordedActionValue(*d);
  }
  if (v.is_string()) return RecordedActionValue(v.get<std::string>());
  if (v.is_array()) {
    RecordedActionValue::Array items;
    items.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      auto item = valueFromJSON(v[i]);
      if (!item) return base::fail("[" + base::formatUInt(i) + "]: " + item.error());
      items.push_back(std::move(item).value());
    }
    return RecordedActionValue(std::move(items));
  }
  if (v.is_object()) {
    RecordedActionValue::Object members;
    for (const auto& [key, item] : v.items()) {
      auto value = valueFromJSON(item);
      if (!value) return base::fail(key + ": " + value.error());
      members.insert_or_assign(key, std::move(value).value());
    }
    return RecordedActionValue(std::move(members));
  }
  return base::fail("expected an object");
}

base::Result<RecordedAction::Parameters> parametersFromJSON(const Json& v) {
  if (!v.is_object()) return base::fail("expected an object");
  auto value = valueFromJSON(v);
  if (!value) return value.failure();
  return *value->object();
}

base::Result<RecordedActionClient> clientFromJSON(const Json& v) {
  ObjectReader r(v);
  RecordedActionClient c;
  c.id = r.reqString("id");
  c.transport = r.reqString("transport");
  c.name = r.optString("name");
  c.version = r.optString("version");
  if (!r.ok()) return r.failure();
  return c;
}

base::Result<RecordedActionTarget> targetFromJSON(const Json& v) {
  ObjectReader r(v);
  RecordedActionTarget t;
  t.app = r.optString("app");
  t.appName = r.optString("appName");
  t.windowID = r.optInt("windowID");
  t.windowTitle = r.optString("windowTitle");
  t.snapshotID = r.optString("snapshotID");
  t.elementIndex = r.optInt("elementIndex");
  t.role = r.optString("role");
  t.identifier = r.optString("identifier");
  t.name = r.optString("name");
  t.description = r.optString("description");
  t.placeholder = r.optString("placeholder");
  t.resolution = r.reqString("resolution");
  t.secureInput = r.reqBool("secureInput");
  t.url = r.optString("url");
  t.pid = r.optInt32("pid");
  if (!r.ok()) return r.failure();
  return t;
}

base::Result<RecordedActionOutcome> outcomeFromJSON(const Json& v) {
  ObjectReader r(v);
  RecordedActionOutcome o;
  o.ok = r.optBool("ok");
  o.verified = r.optBool("verified");
  o.effect = r.optString("effect");
  o.backend = r.optString("backend");
  o.error = r.optString("error");
  o.verificationRequired = r.optString("verificationRequired");
  o.cancelRequested = r.reqBool("cancelRequested");
  o.userIntervened = r.optBool("userIntervened");
  o.foregroundChanged = r.optBool("foregroundChanged");
  o.windowID = r.optInt("windowID");
  if (!r.ok()) return r.failure();
  return o;
}

base::Result<RecordedAction::Phase> phaseFromJSON(const Json& v) {
  return event_json::decodeRawValue(v, RecordedAction::phaseFromRaw, "phase");
}

base::Result<RecordedAction> actionFromJSON(const Json& v) {
  ObjectReader r(v);
  RecordedAction a;
  a.schemaVersion = r.reqInt("schemaVersion");
  a.recordingID = r.reqString("recordingID");
  a.sequence = r.req("sequence", asUInt64, std::uint64_t{0});
  a.timestampMs = r.reqInt("timestampMs");
  a.monotonicNs = r.req("monotonicNs", asUInt64, std::uint64_t{0});
  a.phase = r.req("phase", phaseFromJSON, RecordedAction::Phase::accepted);
  a.actionID = r.optString("actionID");
  a.client = r.optObject("client", clientFromJSON);
  a.tool = r.optString("tool");
  a.target = r.optObject("target", targetFromJSON);
  a.parameters = r.optObject("parameters", parametersFromJSON);
  a.omitted = r.optStringArray("omitted");
  a.outcome = r.optObject("outcome", outcomeFromJSON);
  a.unfinishedActionIDs = r.optStringArray("unfinishedActionIDs");
  a.unfinishedActionCount = r.optInt("unfinishedActionCount");
  a.droppedCount = r.optInt("droppedCount");
  if (!r.ok()) return r.failure();
  return a;
}

template <typename T, typename F>
base::Result<T> decodeText(std::string_view json, F fromJSON) {
  auto value = base::json::parse(json);
  if (!value) return value.failure();
  auto out = fromJSON(*value);
  if (!out) return base::fail("invalid action record: " + out.error());
  return out;
}

constexpr std::array<std::string_view, 5> kPhases = {"accepted", "started", "finished", "cutoff",
                                                     "gap"};

}  // namespace

base::Result<std::string> RecordedActionValue::encode() const {
  std::string out;
  if (!appendValue(out, *this)) return base::fail("action value holds a number that is not finite");
  return out;
}

base::Result<RecordedActionValue> RecordedActionValue::decode(std::string_view json) {
  return decodeText<RecordedActionValue>(json, valueFromJSON);
}

std::string RecordedActionClient::encode() const {
  SortedObject o;
  o.string("id", id);
  o.string("transport", transport);
  o.optString("name", name);
  o.optString("version", version);
  return o.finish();
}

base::Result<RecordedActionClient> RecordedActionClient::decode(std::string_view json) {
  return decodeText<RecordedActionClient>(json, clientFromJSON);
}

std::string RecordedActionTarget::encode() const {
  SortedObject o;
  o.optString("app", app);
  o.optString("appName", appName);
  o.optInteger("windowID", windowID);
  o.optString("windowTitle", windowTitle);
  o.optString("snapshotID", snapshotID);
  o.optInteger("elementIndex", elementIndex);
  o.optString("role", role);
  o.optString("identifier", identifier);
  o.optString("name", name);
  o.optString("description", description);
  o.optString("placeholder", placeholder);
  o.string("resolution", resolution);
  o.boolean("secureInput", secureInput);
  o.optString("url", url);
  if (pid) o.integer("pid", std::int64_t{*pid});
  return o.finish();
}

base::Result<RecordedActionTarget> RecordedActionTarget::decode(std::string_view json) {
  return decodeText<RecordedActionTarget>(json, targetFromJSON);
}

std::string RecordedActionOutcome::encode() const {
  SortedObject o;
  o.optBoolean("ok", ok);
  o.optBoolean("verified", verified);
  o.optString("effect", effect);
  o.optString("backend", backend);
  o.optString("error", error);
  o.optString("verificationRequired", verificationRequired);
  o.boolean("cancelRequested", cancelRequested);
  o.optBoolean("userIntervened", userIntervened);
  o.optBoolean("foregroundChanged", foregroundChanged);
  o.optInteger("windowID", windowID);
  return o.finish();
}

base::Result<RecordedActionOutcome> RecordedActionOutcome::decode(std::string_view json) {
  return decodeText<RecordedActionOutcome>(json, outcomeFromJSON);
}

std::string_view RecordedAction::rawValue(Phase phase) {
  return kPhases[static_cast<std::size_t>(phase)];
}

std::optional<RecordedAction::Phase> RecordedAction::phaseFromRaw(std::string_view raw) {
  return raw_table::indexedValueOf<Phase>(kPhases, raw);
}

RecordedAction::RecordedAction(std::string recordingID, std::uint64_t sequence,
                               std::int64_t timestampMs, std::uint64_t monotonicNs, Phase phase,
                               std::optional<std::string> actionID,
                               std::optional<RecordedActionClient> client,
                               std::optional<std::string> tool,
                               std::optional<RecordedActionTarget> target,
                               std::optional<Parameters> parameters,
                               std::optional<std::vector<std::string>> omitted,
                               std::optional<RecordedActionOutcome> outcome,
                               std::optional<std::vector<std::string>> unfinishedActionIDs,
                               std::optional<std::int64_t> unfinishedActionCount,
                               std::optional<std::int64_t> droppedCount)
    : recordingID(std::move(recordingID)),
      sequence(sequence),
      timestampMs(timestampMs),
      monotonicNs(monotonicNs),
      phase(phase),
      actionID(std::move(actionID)),
      client(std::move(client)),
      tool(std::move(tool)),
      target(std::move(target)),
      parameters(std::move(parameters)),
      omitted(std::move(omitted)),
      outcome(std::move(outcome)),
      unfinishedActionIDs(std::move(unfinishedActionIDs)),
      unfinishedActionCount(unfinishedActionCount),
      droppedCount(droppedCount) {}

base::Result<std::string> RecordedAction::encode() const {
  SortedObject o;
  o.integer("schemaVersion", schemaVersion);
  o.string("recordingID", recordingID);
  o.unsignedInteger("sequence", sequence);
  o.integer("timestampMs", timestampMs);
  o.unsignedInteger("monotonicNs", monotonicNs);
  o.string("phase", rawValue(phase));
  o.optString("actionID", actionID);
  if (client) o.raw("client", client->encode());
  o.optString("tool", tool);
  if (target) o.raw("target", target->encode());
  if (parameters) {
    std::string text;
    if (!appendValue(text, RecordedActionValue(*parameters))) {
      return base::fail("action record parameters hold a number that is not finite");
    }
    o.raw("parameters", std::move(text));
  }
  o.optStrings("omitted", omitted);
  if (outcome) o.raw("outcome", outcome->encode());
  o.optStrings("unfinishedActionIDs", unfinishedActionIDs);
  o.optInteger("unfinishedActionCount", unfinishedActionCount);
  o.optInteger("droppedCount", droppedCount);
  return o.finish();
}

base::Result<std::string> RecordedAction::encodeLine() const {
  auto text = encode();
  if (!text) return text;
  return *text + "\n";
}

base::Result<RecordedAction> RecordedAction::decode(std::string_view json) {
  return decodeText<RecordedAction>(json, actionFromJSON);
}

}  // namespace rr
